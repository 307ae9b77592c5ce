#pragma once

// The stored copies of imported files (the "Music" folder of the application-support folder): the
// space they use and their deletion. Only plain file names are ever used; a name that could reach
// outside the folder is refused.

#include <QList>
#include <QString>
#include <QStringList>

namespace sondrel {

class LibraryManager;
struct Track;

class StoredCopies {
public:
    // The distinct stored-copy names of the tracks, in track order, plain names only.
    static QStringList names(const QList<Track>& tracks);
    // Names the tracks carry that are not plain file names (never touched).
    static QStringList refusedNames(const QList<Track>& tracks);

    // "512 KB", "1.0 MB", "1.00 GB" for the sum of the files' sizes (a point as decimal separator). A file
    // that cannot be measured counts 0. Touches the file system: never call it on the main thread.
    static QString spaceUsedText(const QString& folder, const QStringList& names);
    static QString formatSize(qint64 bytes);

    // Tracks that play from their stored copy and have no other file to fall back to: they are left with no
    // playable file once the copies are deleted.
    static qint64 tracksLeftWithoutFile(const QList<Track>& tracks);

    struct Deletion {
        qint64 removed = 0;  // files removed
        qint64 failed = 0;   // files that could not be removed; their tracks keep their link
        QStringList refused; // names that are not plain file names (nothing is removed for them)
    };
    // Removes each distinct stored copy once, then clears the stored-copy name of every track whose file is
    // gone (removed now or missing before) or refused; a track whose file could not be removed keeps its
    // name. One change of the tracks, one save.
    static Deletion deleteAll(LibraryManager& library);
};

}  // namespace sondrel
