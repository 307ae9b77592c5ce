/*
 * Runs the same sync tests against each cloud backend and builds small pieces of data for them.
 * SetUp creates the backend, opens an observer connection, clears the sync zone and then sets
 * connect, which tests hand to their devices so that these share one database. cloudRecord reads
 * through the observer, so it shows what reached the cloud rather than what a device believes.
 */
#pragma once

// Devices syncing through one cloud database, in memory and on PostgreSQL: the fixture of the typed suites
// that run over both backends.

#include "CloudBackends.h"
#include "SyncDevice.h"

#include <QBuffer>
#include <QImage>

namespace sondrel::test {

template <typename Backend>
class SyncOverBackend : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        m_backend = std::make_unique<Backend>();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so the null
        // observer is not used.
        ASSERT_TRUE(m_backend->ready()) << m_backend->error().toStdString();
        m_observer = m_backend->connect(QStringLiteral("observer"));
        // The outcome is not checked, so a zone that does not exist yet does not stop the test.
        auto gone = await(m_observer->deleteZone(CloudSyncManager::zoneName));
        Q_UNUSED(gone);
        connect = [this](const QString& id) { return std::shared_ptr<CloudDatabase>(m_backend->connect(id)); };
    }

    // The record as the cloud holds it now.
    std::optional<CloudRecord> cloudRecord(const QString& name)
    {
        std::optional<QByteArray> token;
        std::optional<CloudRecord> found;
        // Replays the zone's changes from the beginning, page by page, with later ones replacing
        // earlier ones. A record on page 1 that is deleted on page 2 ends as nullopt; so does a
        // failed fetch.
        for (;;) {
            auto page = await(m_observer->fetchChanges(CloudSyncManager::zoneName, token));
            if (!page.ok())
                return std::nullopt;
            for (const CloudRecord& r : page->records) {
                if (r.name == name)
                    found = r;
            }
            for (const CloudDeletion& d : page->deletions) {
                if (d.name == name)
                    found.reset();
            }
            token = page->token;
            if (!page->moreComing)
                return found;
        }
    }

    // Declared before the observer so that it is destroyed after it.
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<CloudDatabase> m_observer;
    std::function<std::shared_ptr<CloudDatabase>(const QString&)> connect;
};

using SyncBackends = ::testing::Types<InMemoryBackend, PostgresBackend>;
class SyncBackendNames {
public:
    template <typename T>
    static std::string GetName(int) { return T::name; }
};

inline QByteArray pngOfSize(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives the first match, or -1, which callers must rule out before indexing.
inline qsizetype indexByTitle(const QList<Track>& tracks, const QString& title)
{
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (tracks[i].title == title)
            return i;
    }
    return -1;
}

// Keeps the members' order and any duplicates.
inline Playlist makePlaylist(const QString& name, const QList<Track>& members)
{
    Playlist p;
    p.id = QUuid::createUuid();
    p.name = name;
    for (const Track& t : members)
        p.trackIDs.append(t.id);
    p.dateCreated = Date::now();
    p.dateModified = p.dateCreated;
    p.symbolName = QStringLiteral("music.note.list");
    p.colorHex = QStringLiteral("#112233");
    return p;
}


}  // namespace sondrel::test
