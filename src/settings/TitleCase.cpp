/*
 * Turns a title into its display form with one switch over the style. The two capitalising styles
 * share a helper, applied to the whole text or to each word.
 */
#include "settings/TitleCase.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace sondrel {

namespace {

// The first user-perceived character upper-cased, the rest lower-cased.
QString capitalized(const QString& text)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = finder.toNextBoundary();
    if (end <= 0)
        end = text.size();
    // The cut falls on a grapheme boundary, so a letter keeps its combining marks; the offset
    // counts UTF-16 units, not characters.
    return text.first(end).toUpper() + text.sliced(end).toLower();
}

}  // namespace

QString applyTitleCase(TitleCaseStyle style, const QString& text)
{
    switch (style) {
    case TitleCaseStyle::asIs:
        return text;
    case TitleCaseStyle::titleCase: {
        // Runs of spaces collapse and outer ones vanish: "  two  words " becomes "Two Words".
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QStringList out;
        out.reserve(words.size());
        for (const QString& word : words)
            out.append(capitalized(word));
        return out.join(QLatin1Char(' '));
    }
    case TitleCaseStyle::sentence:
        return capitalized(text);
    case TitleCaseStyle::allUpper:
        return text.toUpper();
    case TitleCaseStyle::allLower:
        return text.toLower();
    }
    return text;
}

}  // namespace sondrel
