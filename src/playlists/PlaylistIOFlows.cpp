/*
 * Joins the file panels, the alerts and the shared library to the M3U conversion. An import picks
 * a file, reads it whole, matches it against the library's tracks and shows the outcome; the
 * library changes only after the user confirms, and is saved straight afterwards. An export takes
 * the playlist and its tracks from the library, asks for a destination and writes the text there.
 * Failures to read, recognise or write a file end in an alert.
 */
#include "playlists/PlaylistIOFlows.h"

#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "playlists/PlaylistIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace sondrel::PlaylistIO {

namespace {

QString flowText(const char* key) { return QCoreApplication::translate("PlaylistIO", key); }

// The file's name without its last extension (a name that only begins with "." keeps it).
QString fallbackName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace

void showAlert(const QString& message, const QString& informative, QWidget* parent)
{
    Dialogs::shared().alert({message, informative, {QStringLiteral("OK")}, AlertStyle::warning}, parent);
}

void importM3U(QWidget* parent)
{
    FilePanelRequest request;
    request.title = flowText("Importar .m3u");
    request.confirmTitle = flowText("Importar");
    request.nameFilters = {flowText("Listas M3U (*.m3u *.m3u8)")};
    const QStringList paths = Dialogs::shared().openFiles(request, parent);
    // An empty list means there is no file to import, so the flow ends without an alert.
    if (paths.isEmpty() || paths.first().isEmpty())
        return;
    importM3UFile(paths.first(), parent);
}

void importM3UFile(const QString& path, QWidget* parent)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // Both tests are needed: the file may fail to open, or open and then fail during the read.
    // They must come before close(), after which isOpen() would be false.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        showAlert(flowText("Error al importar"), flowText("No se pudo leer el archivo."), parent);
        return;
    }
    file.close();

    LibraryManager& library = LibraryManager::shared();
    const std::optional<ParseResult> result = parseM3U(bytes, library.tracks(), fallbackName(path));
    if (!result) {
        showAlert(flowText("Error al importar"), flowText("El archivo no es un .m3u válido."), parent);
        return;
    }

    const bool found = !result->tracks.isEmpty();
    // The order matters: the answer is compared with 0 below, the position of "Importar".
    const QStringList buttons = found ? QStringList{flowText("Importar"), flowText("Cancelar")} : QStringList{QStringLiteral("OK")};
    // Found songs make it a question; none found, a warning that nothing will be made.
    const AlertStyle style = found ? AlertStyle::question : AlertStyle::warning;
    const int answer = Dialogs::shared().alert({result->name, resultText(*result), buttons, style}, parent);
    // Checked separately from the answer because the lone "OK" button of the other case must not
    // lead to an import.
    if (!found || answer != 0)
        return;
    Playlist playlist = importedPlaylist(*result);
    // The playlist is moved into the library's list, so the local one must not be used after this.
    library.modifyPlaylists([&](QList<Playlist>& playlists) { playlists.append(std::move(playlist)); });
    library.save();
}

void exportM3U(const Playlist& playlist, QWidget* parent)
{
    LibraryManager& library = LibraryManager::shared();
    // The caller's copy may be out of date, so the stored playlist with the same id is preferred;
    // the copy serves when none is stored.
    const qsizetype stored = library.indexOfPlaylist(playlist.id);
    const Playlist current = stored >= 0 ? library.playlists()[stored] : playlist;
    QList<Track> tracks = library.tracksForPlaylist(current);
    // Sorts the local list alone, so the file follows the title order while the library's own
    // order is untouched.
    if (current.sortByTitle)
        sortTracksByTitle(tracks);

    FilePanelRequest request;
    request.title = flowText("Exportar .m3u");
    request.confirmTitle = flowText("Exportar");
    request.proposedName = sanitizedFileName(current.name) + QStringLiteral(".m3u");
    request.nameFilters = {flowText("Listas M3U (*.m3u)")};
    // Playlist and tracks were copied before the panel opens, so changes made while it is up do
    // not reach the file.
    const std::optional<QString> path = Dialogs::shared().saveFile(request, parent);
    if (!path || path->isEmpty())
        return;
    QString error;
    if (!writeFileAtomically(*path, m3uText(current, tracks).toUtf8(), &error, FileAccess::usual))
        showAlert(flowText("Error al exportar"), error, parent);
}

}  // namespace sondrel::PlaylistIO
