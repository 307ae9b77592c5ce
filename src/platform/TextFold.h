#pragma once

#include <QString>

namespace sondrel {

// Texts compared as a reader sees them: composed (NFC), so that "é" typed as one character and as "e" with
// a combining accent are the same text.
inline QString composedText(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// The composed text case-folded: for comparisons that ignore letter case.
inline QString foldedText(const QString& text) { return composedText(text).toCaseFolded(); }

}  // namespace sondrel
