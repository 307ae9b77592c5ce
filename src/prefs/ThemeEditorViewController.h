#pragma once

// The theme editor's state: the name, the five colour wells, the palettes derived from the accent
// and the theme read back from the fields. It stores nothing: "Guardar" hands the theme to onSave.

#include "settings/AppTheme.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace sondrel {

class ThemeEditorViewController : public QObject {
    Q_OBJECT
public:
    // The wells by key, in display order with their labels.
    static inline const QStringList wellKeys{QStringLiteral("accent"), QStringLiteral("background"),
                                             QStringLiteral("surface"), QStringLiteral("primary"),
                                             QStringLiteral("secondary")};
    static inline const QString defaultAccentHex = QStringLiteral("#4F46E5");

    explicit ThemeEditorViewController(std::optional<AppTheme> editing, QObject* parent = nullptr);

    const std::optional<AppTheme>& editing() const { return m_editing; }
    std::function<void(const AppTheme&)> onSave;

    // `editing`, or the default new theme.
    AppTheme workingTheme() const;
    static AppTheme defaultNewTheme();
    static QString wellLabel(const QString& key);

    QString nameText() const { return m_name; }
    void setNameText(const QString& text) { m_name = text; }  // the preview follows at the next colour change
    QColor wellColor(const QString& key) const { return m_wells.value(key); }
    bool hasWell(const QString& key) const { return m_wells.contains(key); }
    void setWellColor(const QString& key, const QColor& color);  // a well's action: refreshes the preview
    // "#RRGGBB" of a well, "#000000" when there is none.
    QString wellHex(const QString& key) const;

    // The theme as the fields say: trimmed name (else "Mi tema"), the editing theme's id or a new
    // "custom_" + UUID, the wells' colours, no variants and no player colours.
    AppTheme themeFromFields() const;
    // The theme the preview swatch shows (updated by colour changes and palette generation).
    const AppTheme& previewTheme() const { return m_preview; }

    // Fills background, surface and both texts from the accent's hue and saturation.
    void generatePalette(bool dark);
    void generateLight() { generatePalette(false); }
    void generateDark() { generatePalette(true); }

    // "Guardar": hands the theme to onSave (when set); the sheet then closes either way.
    void save();

Q_SIGNALS:
    void wellsChanged();
    void previewChanged();

private:
    void refreshPreview();

    std::optional<AppTheme> m_editing;
    QString m_name;
    QMap<QString, QColor> m_wells;
    AppTheme m_preview;
};

}  // namespace sondrel
