#pragma once

// Finding the audio files an import is given: files named directly, and the files under folders, scanned
// depth first.

#include <QString>
#include <QStringList>

class QThreadPool;

namespace sondrel::ImportScan {

inline const QString kUnreadableWarning = QStringLiteral(": no se pudo leer");

// The last part of a path, after cleaning it.
QString fileName(const QString& path);

// Whether an import takes files with this lower-case extension.
bool isSupported(const QString& lowerExtension);

// The collected audio files, each with the canonical path that tells it apart when the scan knew it at once
// (a regular file listed in a folder whose canonical path is known); empty otherwise.
struct Collected {
    QStringList paths;
    QStringList identities;

    void append(const QString& path, const QString& identity = {})
    {
        paths.append(path);
        identities.append(identity);
    }
};

// Appends `path`, a file with a supported extension, when it is a regular file once its links are
// resolved. A FIFO, socket or device would block or never end, and a link that leads nowhere (or in a
// loop) cannot be read: each adds a warning and a console line. A path that is gone is passed over.
void admitFile(const QString& path, Collected& collected, QStringList& warnings);

// The collected files without repeats: a file named twice (directly and inside a folder, through a link,
// or by another spelling of its path) is kept at its first place only.
QStringList withoutRepeats(const Collected& collected);

// The audio files under `folder`, depth first, each folder's entries by name as a file manager shows them
// (naturalOrder), hidden entries skipped, and the warnings of the scan. Each depth's folders are listed at once on
// `listing`'s workers. Blocking; any thread but one of `listing`'s.
struct FolderScan {
    Collected collected;
    QStringList warnings;
};
FolderScan scanFolder(const QString& folder, QThreadPool* listing);

}  // namespace sondrel::ImportScan
