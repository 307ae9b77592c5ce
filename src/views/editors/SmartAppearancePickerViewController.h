#pragma once

// The content of the smart-playlist editor's appearance pop-up: a preview, a dice for a random icon
// and colour, an emoji field, the symbol grid (7 per row), a colour well and the 18 named colours.
// Every change applies at once and is reported through onChange; there is nothing to confirm.

#include <QList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

namespace sondrel {

class ColorWell;
class SmartIconBadgeView;

class SmartAppearancePickerViewController : public QWidget {
    Q_OBJECT
public:
    SmartAppearancePickerViewController(const QString& symbol, const QString& colorHex, QWidget* parent = nullptr);

    std::function<void(const QString& symbol, const QString& colorHex)> onChange;

    QString symbol() const { return m_symbol; }
    QString colorHex() const { return m_colorHex; }
    SmartIconBadgeView* preview() const { return m_preview; }
    QLineEdit* emojiField() const { return m_emojiField; }
    ColorWell* well() const { return m_well; }
    const QList<QToolButton*>& symbolButtons() const { return m_symbolButtons; }
    const QList<QToolButton*>& swatchButtons() const { return m_swatchButtons; }

    // Actions of the controls.
    void symbolClicked(QToolButton* button);
    void swatchClicked(QToolButton* button);
    void colorWellChanged(const QColor& color);
    void randomize();
    void openEmojiPalette();
    void emojiTextChanged();
    // Refreshes every control from the symbol and colour.
    void syncSelection();

private:
    void buildView();
    void report();

    QString m_symbol;
    QString m_colorHex;
    SmartIconBadgeView* m_preview = nullptr;
    QLineEdit* m_emojiField = nullptr;
    ColorWell* m_well = nullptr;
    QList<QToolButton*> m_symbolButtons;
    QList<QToolButton*> m_swatchButtons;
};

}  // namespace sondrel
