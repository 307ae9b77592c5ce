#pragma once

// Smart-playlist criteria files (".smartlist"): one JSON object holding a list's name, rules, match mode,
// limit and sort order. Identity, look and dates never travel: an import is always a new list.

#include "library/SmartPlaylist.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sondrel {

// The file's bytes: pretty-printed with sorted keys, 2-space indent, " : " and "\/" for "/".
// Nothing when a text cannot be written as UTF-8 (a lone surrogate).
std::optional<QByteArray> encodeSmartlist(const SmartPlaylist& smartPlaylist);

// A new smart playlist (new identity, the given look, dates now) from a criteria file's bytes; nothing when
// the bytes are not a criteria file. Odd values of single members are read leniently.
std::optional<SmartPlaylist> decodeSmartlist(const QByteArray& bytes, const QString& symbolName,
                                             const QString& colorHex);

// One rule object; nothing when its "type" is missing or is not one of the stored rule texts.
std::optional<SmartRule> decodeSmartlistRule(const json::Value& object);

namespace Smartlist {
inline const QString extension = QStringLiteral("smartlist");
// The name with "/" and ":" replaced by "-", trimmed, "Lista" when empty, then ".smartlist".
QString proposedFileName(const QString& name);
// The alerts' texts.
QString failureMessage();                     // "No se pudo completar la operación"
QString encodeFailureText();                  // "No se pudieron exportar los criterios."
QString importFailureText(qint64 failures);  // one file / N files "no tienen el formato…"
}  // namespace Smartlist

}  // namespace sondrel
