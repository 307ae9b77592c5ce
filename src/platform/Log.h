#pragma once

#include <QString>

#include <functional>

namespace sondrel {

// Console lines with an emoji prefix telling their kind. Text from outside (tags, paths, answers)
// passes through escapeControl() so that it cannot forge lines or terminal sequences.
namespace Log {
void line(const QString& text);                  // as is
void info(const QString& text);                  // "ℹ️ "
void warning(const QString& text);               // "⚠️ "
void error(const QString& text);                 // "❌ "
QString escapeControl(const QString& text);      // control characters as \n, \t, \u001B …
void setSilentForTesting(bool silent);
// Hands every line to `sink` instead of the console (an empty function restores the console).
void setSinkForTesting(std::function<void(const QString&)> sink);
}

}  // namespace sondrel
