/*
 * Holds the editable copy of a theme as a name and a map of colour wells, and builds a theme from
 * them on demand. Colour changes and generated palettes go into the wells first, then the preview
 * is rebuilt from the wells and announced. Saving builds the theme anew from the same fields, so
 * it also picks up a name typed since the last preview.
 */
#include "prefs/ThemeEditorViewController.h"

#include "settings/ThemeColors.h"

#include <QUuid>

namespace sondrel {

namespace {
// Spaces and tabs at both ends (line breaks stay).
QString trimBlanks(const QString& text)
{
    // Only the ends are trimmed, and a line break stops the trimming: a tab, "Mar", a space and a
    // line break become "Mar", the space and the line break.
    const auto isBlank = [](QChar c) { return c.category() == QChar::Separator_Space || c == QLatin1Char('\t'); };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}
}  // namespace

ThemeEditorViewController::ThemeEditorViewController(std::optional<AppTheme> editing, QObject* parent)
    : QObject(parent), m_editing(std::move(editing))
{
    const AppTheme theme = workingTheme();
    m_name = theme.name;
    // A theme may have no accent of its own; its well then starts at the default, and a save
    // writes that colour out as the theme's accent.
    m_wells[QStringLiteral("accent")] = hexColor(theme.accentHex.value_or(defaultAccentHex));
    m_wells[QStringLiteral("background")] = hexColor(theme.backgroundHex);
    m_wells[QStringLiteral("surface")] = hexColor(theme.surfaceHex);
    m_wells[QStringLiteral("primary")] = hexColor(theme.primaryTextHex);
    m_wells[QStringLiteral("secondary")] = hexColor(theme.secondaryTextHex);
    // Until the first colour change the preview is the given theme itself, with everything it
    // carries beyond the name and wells.
    m_preview = theme;
}

AppTheme ThemeEditorViewController::defaultNewTheme()
{
    AppTheme theme;
    // This id never reaches a saved theme: without an edited theme, themeFromFields makes a fresh
    // one.
    theme.id = QStringLiteral("custom_new");
    theme.name = tr("Mi tema");
    theme.accentHex = defaultAccentHex;
    theme.backgroundHex = QStringLiteral("#FAFAF8");
    theme.surfaceHex = QStringLiteral("#EFEFEB");
    theme.primaryTextHex = QStringLiteral("#111212");
    theme.secondaryTextHex = QStringLiteral("#5A5F5A");
    return theme;
}

AppTheme ThemeEditorViewController::workingTheme() const { return m_editing ? *m_editing : defaultNewTheme(); }

QString ThemeEditorViewController::wellLabel(const QString& key)
{
    if (key == QLatin1String("accent"))
        return tr("Acento");
    if (key == QLatin1String("background"))
        return tr("Fondo");
    if (key == QLatin1String("surface"))
        return tr("Superficie");
    if (key == QLatin1String("primary"))
        return tr("Texto");
    // Any key not matched above gets this label, not only "secondary".
    return tr("Texto secundario");
}

void ThemeEditorViewController::setWellColor(const QString& key, const QColor& color)
{
    // Unknown keys are dropped, so the map keeps exactly the wells made in the constructor.
    // wellsChanged is not emitted here, only by generatePalette.
    if (!m_wells.contains(key))
        return;
    m_wells[key] = color;
    refreshPreview();
}

QString ThemeEditorViewController::wellHex(const QString& key) const
{
    return m_wells.contains(key) ? hexFromColor(m_wells.value(key)) : QStringLiteral("#000000");
}

AppTheme ThemeEditorViewController::themeFromFields() const
{
    AppTheme theme;
    const QString name = trimBlanks(m_name);
    theme.name = name.isEmpty() ? tr("Mi tema") : name;
    // For a new theme each call makes another UUID, so the preview's id differs from the saved one
    // and two saves give two ids. An edited theme keeps its id, which lets the receiver recognise
    // it.
    theme.id = m_editing ? m_editing->id
                         : QStringLiteral("custom_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    theme.accentHex = wellHex(QStringLiteral("accent"));
    theme.backgroundHex = wellHex(QStringLiteral("background"));
    theme.surfaceHex = wellHex(QStringLiteral("surface"));
    theme.primaryTextHex = wellHex(QStringLiteral("primary"));
    theme.secondaryTextHex = wellHex(QStringLiteral("secondary"));
    return theme;
}

void ThemeEditorViewController::generatePalette(bool dark)
{
    if (!m_wells.contains(QStringLiteral("accent")))
        return;
    // The accent well is read but not overwritten, so switching between light and dark starts from
    // the same accent each time.
    const DerivedPalette palette = paletteFromAccent(dark, m_wells.value(QStringLiteral("accent")));
    const std::pair<const char*, QColor> colours[] = {{"background", palette.background},
                                                      {"surface", palette.surface},
                                                      {"primary", palette.primaryText},
                                                      {"secondary", palette.secondaryText}};
    for (const auto& [key, colour] : colours)
        if (m_wells.contains(QLatin1String(key)))
            m_wells[QLatin1String(key)] = colour;
    // At this point the wells are new but previewTheme() is still the old one; a slot that needs
    // the new preview must wait for previewChanged.
    Q_EMIT wellsChanged();
    refreshPreview();
}

void ThemeEditorViewController::refreshPreview()
{
    m_preview = themeFromFields();
    Q_EMIT previewChanged();
}

void ThemeEditorViewController::save()
{
    // The copy keeps the function alive if it replaces onSave or destroys this controller.
    if (const auto callback = onSave)
        callback(themeFromFields());
}

}  // namespace sondrel
