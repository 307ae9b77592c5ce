#pragma once

// Text helpers of the icon editors: the emoji tests of the two editors (they differ on purpose), the
// last user-perceived character of a text, and the splitting of comma-separated name lists.

#include <QString>
#include <QStringList>

#include <optional>

namespace sondrel::emojiText {

// True when a scalar of the text has the Unicode Emoji property and lies at U+0080 or above: "#", "*"
// and the digits do not count, "©" and "®" do. The smart-playlist picker's test.
bool containsEmojiScalar(const QString& text);
// True when a scalar of the text has the Emoji property and lies at U+0100 or above, so that "©" and
// "®" are refused. The playlist editor's test.
bool isPlaylistEmoji(const QString& text);
// The last extended grapheme cluster (a flag, a skin-toned or joined emoji is one); nothing for "".
std::optional<QString> lastCharacter(const QString& text);
// Splits at every ",", trims spaces and tabs (not line breaks) from each piece, drops empty pieces.
QStringList splitCommaList(const QString& text);

}  // namespace sondrel::emojiText
