#pragma once

// The theme editor sheet: name, five colour wells, the light and dark palettes from the accent, a
// live swatch and "Cancelar" / "Guardar". It stores nothing itself.

#include "prefs/ThemeEditorViewController.h"

#include <QDialog>
#include <QMap>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace sondrel {

class ColorWell;
class ThemeSwatchView;

class ThemeEditorView : public QDialog {
    Q_OBJECT
public:
    explicit ThemeEditorView(std::optional<AppTheme> editing, QWidget* parent = nullptr);

    ThemeEditorViewController& controller() { return *m_controller; }
    QLineEdit* nameField() const { return m_nameField; }
    ColorWell* well(const QString& key) const { return m_wells.value(key); }
    ThemeSwatchView* preview() const { return m_preview; }
    QPushButton* lightButton() const { return m_light; }
    QPushButton* darkButton() const { return m_dark; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Opens the editor as a window-modal sheet of `parent`; `onSave` receives the finished theme.
    static ThemeEditorView* present(const std::optional<AppTheme>& editing,
                                    std::function<void(const AppTheme&)> onSave, QWidget* parent);

private:
    void showWells();
    void showPreview();

    ThemeEditorViewController* m_controller;
    QLineEdit* m_nameField;
    QMap<QString, ColorWell*> m_wells;
    QHBoxLayout* m_previewHolder;
    ThemeSwatchView* m_preview = nullptr;
    QPushButton* m_light;
    QPushButton* m_dark;
    QPushButton* m_cancel;
    QPushButton* m_save;
};

}  // namespace sondrel
