/*
 * Turns a label style into a font and a text colour, and keeps a list of styled labels so they can
 * be styled again later. A style is first looked up as a weight, a size and a primary or secondary
 * colour, then written to the label's font and palette. Restyling repeats that same step for the
 * whole list, so a label looks the same whether it was just added or restyled.
 */
#include "admin/widgets/LibraryAdminStyler.h"

#include "admin/widgets/LibraryAdminLabel.h"
#include "settings/Fonts.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"


namespace sondrel {

namespace {
// The theme is read at each call, which is why a restyle picks up new colours; the fixed pair
// serves when there is no theme manager.
QColor textColor(bool primary)
{
    if (const ThemeManager* store = ThemeManager::shared()) {
        const AppTheme theme = store->currentTheme();
        return hexColor(primary ? theme.primaryTextHex : theme.secondaryTextHex);
    }
    return hexColor(primary ? QStringLiteral("#33402C") : QStringLiteral("#5E6B52"));
}

struct StyleSpec {
    bool bold;
    double size;
    bool primary;
};

StyleSpec specOf(LibraryAdminLabelStyle style)
{
    switch (style) {
    case LibraryAdminLabelStyle::sheetTitle: return {true, 17, true};
    case LibraryAdminLabelStyle::heading: return {true, 14, true};
    case LibraryAdminLabelStyle::title: return {false, 14, true};
    case LibraryAdminLabelStyle::value: return {false, 14, false};
    case LibraryAdminLabelStyle::header: return {true, 12, false};
    case LibraryAdminLabelStyle::footer: return {false, 11, false};
    case LibraryAdminLabelStyle::status: return {false, 12, false};
    case LibraryAdminLabelStyle::mono: return {false, 12, false};
    }
    return {false, 12, false};
}
}  // namespace

void applyLabelStyle(LibraryAdminLabelStyle style, QLabel* label)
{
    if (!label)
        return;
    const StyleSpec spec = specOf(style);
    QFont font;
    if (style == LibraryAdminLabelStyle::mono) {
        font = monospacedDigitFont(spec.size);
    } else {
        font = ShellStyle::font(spec.bold, spec.size);
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor(spec.primary));
    label->setPalette(palette);
}

LibraryAdminLabel* LibraryAdminStyler::makeLabel(const QString& text, LibraryAdminLabelStyle style, bool wraps,
                                                 QWidget* parent)
{
    auto* label = new LibraryAdminLabel(text, parent);
    label->setWraps(wraps);
    add(label, style);
    return label;
}

void LibraryAdminStyler::add(QLabel* label, LibraryAdminLabelStyle style)
{
    // The list holds a QPointer: once a label is destroyed its entry reads null and
    // applyLabelStyle skips it. The entry itself stays, so count() still includes it.
    m_items.append({label, style});
    applyLabelStyle(style, label);
}

void LibraryAdminStyler::restyle()
{
    for (const auto& [label, style] : std::as_const(m_items))
        applyLabelStyle(style, label.data());
}

}  // namespace sondrel
