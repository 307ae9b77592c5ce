#pragma once

#include "app/LibraryServices.h"
#include "library/LibraryManager.h"
#include "sync/CloudSyncManager.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

namespace sondrel::test {

// A fresh library store over isolated folders; the sync client and the store are rebuilt per test.
class LibraryTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        // Every store of the test is wired to the sync client as the application wires it.
        installLibraryServices();
    }
    void TearDown() override
    {
        LibraryManager::resetForTesting();
        CloudSyncManager::resetForTesting();
        IsolatedTest::TearDown();
    }

    LibraryManager& store() { return LibraryManager::shared(); }
    // Drops the store and loads a new one from disk.
    LibraryManager& reloaded()
    {
        LibraryManager::resetForTesting();
        return LibraryManager::shared();
    }

    QString libraryFile(const QString& name) const { return dataHome() + QStringLiteral("/Sondrel/") + name; }
    // The helpers that look at the files first wait for the store's writes in progress.
    QByteArray readLibraryFile(const QString& name) const
    {
        LibraryManager::waitForPendingSaves();
        QFile file(libraryFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool writeLibraryFile(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(dataHome() + QStringLiteral("/Sondrel"));
        QFile file(libraryFile(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    bool exists(const QString& name) const
    {
        LibraryManager::waitForPendingSaves();
        return QFile::exists(libraryFile(name));
    }

    static Track makeTrack(const QString& title, const QString& artist = QStringLiteral("Artista"))
    {
        Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.artist = artist;
        t.duration = 180;
        t.dateAdded = Date{700000000};
        return t;
    }
    static Playlist makePlaylist(const QString& name, QList<QUuid> ids = {})
    {
        Playlist p;
        p.id = QUuid::createUuid();
        p.name = name;
        p.trackIDs = std::move(ids);
        p.dateCreated = Date{700000000};
        p.dateModified = Date{700000000};
        p.symbolName = QStringLiteral("music.note.list");
        p.colorHex = QStringLiteral("#336699");
        return p;
    }
};

}  // namespace sondrel::test
