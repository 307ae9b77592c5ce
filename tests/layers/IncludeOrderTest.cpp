// The folders of src/ form layers; a file may include its own folder and folders of lower layers only.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <vector>

namespace {

// Lowest first. Folders of one layer do not include each other; a folder's subfolders belong to it.
const std::vector<QStringList> kLayers = {
    {QStringLiteral("platform")},
    {QStringLiteral("settings")},
    {QStringLiteral("library")},
    {QStringLiteral("artwork"), QStringLiteral("playback"), QStringLiteral("sync")},
    {QStringLiteral("shell"), QStringLiteral("trackedit")},
    {QStringLiteral("playlists"), QStringLiteral("stats")},
    {QStringLiteral("views"), QStringLiteral("admin")},
    {QStringLiteral("prefs")},
    {QStringLiteral("app")},
};

// Gives the position in kLayers, so a larger number means a higher layer: "platform" is 0 and
// "app" is 8. A folder that is not listed gives -1, which callers must check before comparing.
int layerOf(const QString& folder)
{
    for (size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i].contains(folder))
            return int(i);
    return -1;
}

// "file:line: includes folder/…" for every include that does not run down; files directly in `root` (the
// executable's entry point) stand above every layer.
QStringList includesRunningUp(const QString& root)
{
    // Matches only quoted includes with a folder and captures just the first one:
    // "views/library/Row.h" gives views. Angle brackets and names without a folder are ignored.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([A-Za-z_]+)/)"));
    QStringList found;
    QDirIterator files(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const qsizetype slash = relative.indexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        // A file directly in the root gets 9, one above "app", so it may include each of the
        // layers.
        const int from = folder.isEmpty() ? int(kLayers.size()) : layerOf(folder);
        // Reported instead of skipped, so a new folder under the root has to be given a place in
        // kLayers.
        if (from < 0) {
            found << relative + QStringLiteral(": folder \"") + folder + QStringLiteral("\" has no layer");
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << relative + QStringLiteral(": unreadable");
            continue;
        }
        int line = 0;
        while (!file.atEnd()) {
            ++line;
            const auto match = include.match(QString::fromUtf8(file.readLine()));
            if (!match.hasMatch())
                continue;
            const QString target = match.captured(1);
            const int to = layerOf(target);
            // A folder's own includes must leave here, because their layer is equal and the next
            // check would report them. Targets outside the layers are not judged.
            if (to < 0 || target == folder)
                continue;
            // Equality counts as well: "playback" and "artwork" are both layer 3 and may not
            // include each other.
            if (to >= from)
                found << QStringLiteral("%1:%2: includes %3/").arg(relative).arg(line).arg(target);
        }
    }
    // Directory iteration has no guaranteed order; sorting gives a stable list to compare.
    found.sort();
    return found;
}

void write(const QString& path, const QByteArray& text)
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

TEST(IncludeOrder, EveryIncludeOfTheSourcesRunsDown)
{
    const QStringList up = includesRunningUp(QStringLiteral(SONDREL_SOURCE_DIR "/src"));
    EXPECT_TRUE(up.isEmpty()) << up.join(QLatin1Char('\n')).toStdString();
}

TEST(IncludeOrder, FindsIncludesThatRunUpOrSideways)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    write(r + "/library/Track.cpp", "#include \"library/Track.h\"\n#include \"platform/Json.h\"\n#include <QString>\n");
    write(r + "/library/LibraryManager.cpp", "// one\n#include \"sync/CloudSyncManager.h\"\n");
    // This file belongs to "views", layer 6, despite its "library" subfolder: including "app" (8)
    // runs up, including "shell" (4) is allowed.
    write(r + "/views/library/Row.cpp", "#include \"app/ShellStyle.h\"\n#include \"shell/Style.h\"\n");
    write(r + "/playback/Player.cpp", "#include \"artwork/ArtworkCache.h\"\n");
    // Blanks around the # must not hide an include. This one runs down, so it is not expected
    // below.
    write(r + "/app/widgets/Main.cpp", "  #  include \"views/library/Row.h\"\n");
    write(r + "/main.cpp", "#include \"app/AppDelegate.h\"\n");
    write(r + "/extra/Thing.cpp", "\n");
    const QStringList expected = {
        QStringLiteral("extra/Thing.cpp: folder \"extra\" has no layer"),
        QStringLiteral("library/LibraryManager.cpp:2: includes sync/"),
        QStringLiteral("playback/Player.cpp:1: includes artwork/"),
        QStringLiteral("views/library/Row.cpp:1: includes app/"),
    };
    EXPECT_EQ(includesRunningUp(r), expected);
}
