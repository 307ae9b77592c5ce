#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace sondrel::test {

// A test with its own XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR and XDG_CACHE_HOME under a fresh temporary
// folder; the user-defaults store is reloaded from there, so each test starts with nothing stored.
class IsolatedTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dataHome() const;    // $XDG_DATA_HOME
    QString tempPath(const QString& name) const;  // a path inside the test's temporary folder

    QTemporaryDir m_root;
};

// Points the XDG variables at folders under `root` and reloads the user-defaults store.
void isolateXdg(const QString& root);

// The environment for this test program started again by a test to run one case: without the shard variables, so the
// child runs the case it is given whichever shard started it.
QProcessEnvironment childTestEnvironment();

// Makes a server or helper the test starts with `process` end with the test program: killed when the program
// ends in any way (a crash included), so that it holds no output the test runner waits on.
void endsWithTheTest(QProcess& process);

// The offscreen platform with one screen of `size` (free to windows all of it), described in a file written
// into `folder`: the value for QT_QPA_PLATFORM.
QByteArray offscreenPlatformWithScreen(const QString& folder, int width, int height);

// Processes events until `done` is true or the time-out passes. Returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Processes events for the given time (for negative checks: "nothing happened meanwhile").
void processEventsFor(int milliseconds);
// Kills a process a test left running and waits for it to end.
void endIfRunning(QProcess& process);

// A mapping of this process as /proc/self/smaps tells it.
struct FileMapping {
    QString file;         // the mapped file's path ("… (deleted)" once it has no name)
    long residentKb = 0;  // of the whole mapping, in this process's memory now
};

// The file mapping that holds `data`; nothing when `data` lies in anonymous memory (the heap) or in no mapping.
std::optional<FileMapping> fileMappingAt(const void* data);

}  // namespace sondrel::test
