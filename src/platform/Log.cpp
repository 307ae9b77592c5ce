/*
 * Each line goes through one mutex-guarded function that picks its destination: the sink if one is
 * set, nothing when silenced, otherwise stdout as UTF-8.
 */
#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace sondrel::Log {

namespace {
bool& silent()
{
    // Built on first use, so code running during static initialisation can already log.
    static bool value = false;
    return value;
}

std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> value;
    return value;
}
}  // namespace

// Any thread may write a line; lines never interleave.
void line(const QString& text)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // A sink receives lines even when silenced. It runs with the non-recursive mutex held, so it
    // must not log anything itself.
    if (sink()) {
        sink()(text);
        return;
    }
    if (silent())
        return;
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stdout, "%s\n", bytes.constData());
    std::fflush(stdout);
}

void info(const QString& text) { line(QStringLiteral("ℹ️ ") + text); }
void warning(const QString& text) { line(QStringLiteral("⚠️ ") + text); }
void error(const QString& text) { line(QStringLiteral("❌ ") + text); }

QString escapeControl(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // U+009B, for instance, gives 9b, padded to 009b, then upper-cased to 009B. Backslashes
        // pass unchanged, so the result cannot be decoded back unambiguously.
        if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + QString::number(uint(u), 16).rightJustified(4, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

void setSilentForTesting(bool value) { silent() = value; }

void setSinkForTesting(std::function<void(const QString&)> value) { sink() = std::move(value); }

}  // namespace sondrel::Log
