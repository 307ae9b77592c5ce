#pragma once

#include <QString>

#include <optional>

namespace sondrel {

// A restore's mark in the application-support folder while its writes are under way: put there before the first
// write, taken away once the last one has landed. A restore cut short by a crash or a kill leaves it behind, and the
// next launch tells the user which backup it was; restoring the same backup again completes it, since a restore
// only merges.
class UnfinishedRestore {
public:
    static inline const QString fileName = QStringLiteral("restore-unfinished");

    // Puts the mark naming the backup (its path; may be empty). False, with a console line, when it could not be
    // written; the restore goes on all the same.
    static bool mark(const QString& backupPath);
    // Takes the mark away.
    static void clear();
    // Whether a mark is there.
    static bool isMarked();
    // The mark a run left, taken away: the backup's path (empty when it was not named); nothing without one.
    static std::optional<QString> take();

    // What the next launch tells, for the backup at `backupPath` (may be empty).
    static QString message(const QString& backupPath);
    static QString informativeText();
};

}  // namespace sondrel
