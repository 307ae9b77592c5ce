#pragma once

// The application's folders for a benchmark.

#include <QDir>
#include <QFile>
#include <QString>

namespace sondrel::bench {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at folders of those names under `base` (the runtime one
// under `runtimeBase` when given), made and kept to their owner as a session's are.
inline void useFolders(const QString& base, const QString& runtimeBase = QString())
{
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const bool runtime = qstrcmp(variable, "XDG_RUNTIME_DIR") == 0 && !runtimeBase.isEmpty();
        const QString path = (runtime ? runtimeBase : base) + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, path.toUtf8());
    }
}

}  // namespace sondrel::bench
