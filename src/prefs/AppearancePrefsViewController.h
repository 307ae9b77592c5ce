#pragma once

// "Temas": the colour theme from a gallery grouped by character, the variant of a built-in theme,
// custom themes (made and changed in the theme editor) and automatic light and dark switching.

#include "prefs/PrefPaneViewController.h"
#include "settings/AppTheme.h"

#include <functional>
#include <optional>

namespace sondrel {

class AppearancePrefsViewController : public PrefPaneViewController {
    Q_OBJECT
public:
    using PrefPaneViewController::PrefPaneViewController;

    struct GalleryGroup {
        QString title;
        QList<AppTheme> themes;
        bool editable = false;
    };

    QString title() const override;
    QString symbolName() const override { return QStringLiteral("paintpalette"); }
    double preferredHeight() const override { return 560; }

    // The themes of the automatic choices: the catalogue, then the custom themes as stored.
    static QList<AppTheme> allThemes(const ThemeManager* store);
    // "Básico", "Vibrante", "Estrambótico" (catalogue order, light first) and "Personalizados" (stored
    // order), empty groups included.
    static QList<GalleryGroup> galleryGroups(const ThemeManager* store);

    // Shows the theme editor for a theme (none: a new one); the editor hands the finished theme to
    // `onSave`. Installed by the window; without it nothing opens.
    std::function<void(const std::optional<AppTheme>& editing, std::function<void(const AppTheme&)> onSave)>
        presentEditor;

    void selectTheme(const AppTheme& theme);
    void selectVariant(const AppTheme& theme, const QString& variantID);
    void editTheme(const AppTheme& theme);
    void createTheme();
    void saveTheme(const AppTheme& theme);
    void deleteTheme(const AppTheme& theme);
    void accentChanged(const QString& hex);

protected:
    void build(PrefForm& form) override;

private:
    void buildGallery(PrefForm& form);
    void addGallerySection(const QString& title, const QList<AppTheme>& themes, PrefForm& form, bool editable);
    void openEditor(const std::optional<AppTheme>& editing);
};

}  // namespace sondrel
