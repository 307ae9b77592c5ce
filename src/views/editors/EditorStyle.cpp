/*
 * Supplies colours, fonts and small helpers that give the editor sheets one look. The getters ask
 * the shared ThemeManager at each call and fall back to fixed values without one, so nothing here
 * remembers a theme. applyThemeAppearance, styleLabel and setMenuArrowColor write the colours of
 * that moment into a widget's palette and must be called again after a theme change. They build on
 * setRoleColor, which derives the disabled shade through mixed.
 */
#include "views/editors/EditorStyle.h"

#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

namespace sondrel::editorStyle {

QFont font(bool bold, double size)
{
    if (ThemeManager* settings = ThemeManager::shared())
        return settings->font(bold, size);
    return themeFont(bold, FontChoice::avenirNext, size);
}

QColor primaryText()
{
    if (ThemeManager* settings = ThemeManager::shared())
        return hexColor(settings->currentTheme().primaryTextHex);
    return hexColor(QStringLiteral("#33402C"));
}

QColor secondaryText()
{
    if (ThemeManager* settings = ThemeManager::shared())
        return hexColor(settings->currentTheme().secondaryTextHex);
    return hexColor(QStringLiteral("#5E6B52"));
}

QColor accent()
{
    // The accent is asked of the manager itself, not of the current theme as the other colours
    // are.
    if (ThemeManager* settings = ThemeManager::shared())
        return hexColor(settings->accentHex());
    return hexColor(QStringLiteral("#6A8A4F"));
}

QColor background()
{
    if (ThemeManager* settings = ThemeManager::shared())
        return hexColor(settings->currentTheme().backgroundHex);
    return hexColor(QStringLiteral("#EEF0E5"));
}

// Without a manager the answer is light, which suits the light fallback colours above.
bool isDark()
{
    ThemeManager* settings = ThemeManager::shared();
    return settings && settings->currentTheme().isDark();
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the alpha the colour had; it does not multiply it.
    color.setAlphaF(float(alpha));
    return color;
}

// Mixes each channel in a straight line, alpha included. Black with white at 0.5 gives 0 * 0.5 + 1
// * 0.5 = 0.5, a middle grey. The fraction is not clamped, so callers keep it between 0 and 1.
QColor mixed(const QColor& color, const QColor& other, double fraction)
{
    // Both go to RGB first, so that colours given in another model, such as HSV, mix by the same
    // channels.
    const QColor a = color.toRgb(), b = other.toRgb();
    const auto mix = [fraction](float x, float y) { return float(double(x) * (1 - fraction) + double(y) * fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

void setRoleColor(QPalette& palette, QPalette::ColorRole role, const QColor& color, const QColor& behind)
{
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    // Half way to what lies behind it: a disabled control reads as disabled.
    palette.setColor(QPalette::Disabled, role, mixed(color, behind, 0.5));
}

void applyThemeAppearance(QWidget* view)
{
    const bool dark = isDark();
    const QColor window = background();
    const QColor base = dark ? QColor(0x2B, 0x2B, 0x2B) : QColor(Qt::white);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xF6, 0xF6, 0xF6);
    QPalette palette = view->palette();
    // Without a colour group, setColor fills active, inactive and disabled alike: these four roles
    // do not fade.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(0x35, 0x35, 0x35) : QColor(0xF4, 0xF4, 0xF4));
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::Highlight, accent());
    // Base is set before its disabled colour is read back below. White on a window of 238, 240,
    // 229 gives a disabled field of about 247, 248, 242, and disabled text then fades towards
    // that.
    setRoleColor(palette, QPalette::Base, base, window);
    // Texts fade towards the disabled field's own background.
    const QColor disabledBase = palette.color(QPalette::Disabled, QPalette::Base);
    setRoleColor(palette, QPalette::WindowText, primaryText(), window);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    setRoleColor(palette, QPalette::Text, text, disabledBase);
    // A placeholder reads on the field and stands apart from what is typed there.
    setRoleColor(palette, QPalette::PlaceholderText,
                 placeholderColor(dark ? QColor(0x99, 0x99, 0x99) : QColor(0x80, 0x80, 0x80), text, base), disabledBase);
    setRoleColor(palette, QPalette::ButtonText, dark ? QColor(Qt::white) : QColor(Qt::black), button);
    view->setPalette(palette);
    // A child widget paints its Window colour only with this on.
    view->setAutoFillBackground(true);
}

void styleLabel(QLabel* label, double size, bool bold, bool secondary)
{
    label->setFont(font(bold, size));
    QPalette palette = label->palette();
    // The disabled shade is computed against the theme's background, so the label is expected to
    // lie directly on it.
    setRoleColor(palette, QPalette::WindowText, secondary ? secondaryText() : primaryText(), background());
    label->setPalette(palette);
}

void setMenuArrowColor(QToolButton* button, const QPalette& sheet)
{
    // Only this role is the button's own; the others still follow the sheet.
    QPalette palette;
    setRoleColor(palette, QPalette::WindowText, sheet.color(QPalette::ButtonText), sheet.color(QPalette::Button));
    button->setPalette(palette);
}

QWidget* sheetButtonRow(QPushButton* cancel, QPushButton* confirm, int width, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addStretch();
    // Escape clicks the button, so it runs whatever the caller connected to it.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // An auto-default button would take over Return while it has the focus; without it Return
    // stays with confirm.
    cancel->setAutoDefault(false);
    confirm->setDefault(true);
    layout->addWidget(cancel, 0, Qt::AlignVCenter);
    layout->addWidget(confirm, 0, Qt::AlignVCenter);
    row->setFixedWidth(width);
    return row;
}

// Looks at direct children only and counts a QDialog of whatever kind. A hidden one does not
// count, so a sheet that has closed but is not yet deleted does not block the next. No presenter
// gives false.
bool isPresenting(QWidget* presenter)
{
    if (!presenter)
        return false;
    const QList<QDialog*> dialogs = presenter->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return std::any_of(dialogs.cbegin(), dialogs.cend(), [](QDialog* dialog) { return dialog->isVisible(); });
}

}  // namespace sondrel::editorStyle
