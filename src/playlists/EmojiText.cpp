/*
 * Tests text for emoji, cuts out its last user-perceived character through ICU and splits comma
 * lists. The two emoji tests share one scan and differ only in the lowest code point they accept.
 */
#include "playlists/EmojiText.h"

#include "platform/TextTrim.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace sondrel::emojiText {

namespace {

bool hasEmojiScalarFrom(const QString& text, char32_t lowest)
{
    // Many emoji are surrogate pairs in UTF-16, so the property lookup needs whole code points.
    for (const char32_t scalar : text.toUcs4())
        if (scalar >= lowest && u_hasBinaryProperty(UChar32(scalar), UCHAR_EMOJI))
            return true;
    return false;
}

}  // namespace

bool containsEmojiScalar(const QString& text) { return hasEmojiScalarFrom(text, 0x80); }

bool isPlaylistEmoji(const QString& text) { return hasEmojiScalarFrom(text, 0x100); }

std::optional<QString> lastCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const icu::UnicodeString unicode(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator this falls back to the last code point: two units for a surrogate
    // pair, else one.
    if (U_FAILURE(status) || !breaks)
        return text.right(text.back().isLowSurrogate() && text.size() > 1 ? 2 : 1);
    breaks->setText(unicode);
    // Offsets are UTF-16 units, as in QString: "a" plus a flag has end 5 and start 1, so the
    // flag's 4 units are returned.
    const int32_t end = breaks->last();
    const int32_t start = breaks->previous();
    if (start == icu::BreakIterator::DONE)
        return text;
    return text.mid(start, end - start);
}

QStringList splitCommaList(const QString& text)
{
    QStringList pieces;
    // Pieces are views into text, copied only when kept: "a, ,b" gives "a" and "b".
    for (const QStringView piece : QStringView(text).split(QLatin1Char(','))) {
        const QStringView trimmed = trimSpacesAndTabs(piece);
        if (!trimmed.isEmpty())
            pieces.append(trimmed.toString());
    }
    return pieces;
}

}  // namespace sondrel::emojiText
