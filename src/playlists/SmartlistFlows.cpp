/*
 * Moves smart playlist criteria between the library and disk by way of dialogs. Export encodes
 * first, then asks for a path and writes; import asks for paths, then decodes and stores file by
 * file. Both routes report through presentSmartlistError(), and a cancelled panel ends either one
 * silently.
 */
#include "playlists/SmartlistFlows.h"

#include "library/LibraryManager.h"
#include "platform/AppPaths.h"
#include "platform/Dialogs.h"
#include "playlists/NewListLook.h"
#include "playlists/SmartlistFile.h"

#include <QCoreApplication>
#include <QFile>

namespace sondrel {

namespace {

QString smartlistFlowText(const char* key) { return QCoreApplication::translate("Smartlist", key); }

// Import accepts .json as well as .smartlist, while the export panel offers .smartlist alone.
QStringList nameFilters() { return {smartlistFlowText("Criterios de lista inteligente (*.smartlist *.json)")}; }

}  // namespace

void presentSmartlistError(const QString& text, QWidget* parent)
{
    Dialogs::shared().alert({Smartlist::failureMessage(), text, {smartlistFlowText("Aceptar")}, AlertStyle::warning}, parent);
}

void exportSmartlistFile(const SmartPlaylist& smartPlaylist, QWidget* parent)
{
    // Encoding comes before the save panel, so a list that can't be encoded raises its alert
    // before the user has picked a path.
    const std::optional<QByteArray> bytes = encodeSmartlist(smartPlaylist);
    if (!bytes) {
        presentSmartlistError(Smartlist::encodeFailureText(), parent);
        return;
    }
    FilePanelRequest request;
    request.title = smartlistFlowText("Exportar criterios");
    request.confirmTitle = smartlistFlowText("Exportar");
    request.proposedName = Smartlist::proposedFileName(smartPlaylist.name);
    request.nameFilters = {smartlistFlowText("Criterios de lista inteligente (*.smartlist)")};
    const std::optional<QString> path = Dialogs::shared().saveFile(request, parent);
    if (!path || path->isEmpty())
        return;
    QString error;
    if (!writeFileAtomically(*path, *bytes, &error, FileAccess::usual))
        presentSmartlistError(error, parent);
}

void importSmartlistFiles(QWidget* parent)
{
    FilePanelRequest request;
    request.title = smartlistFlowText("Importar criterios");
    request.confirmTitle = smartlistFlowText("Importar");
    request.nameFilters = nameFilters();
    request.allowsMultiple = true;
    const QStringList paths = Dialogs::shared().openFiles(request, parent);
    if (paths.isEmpty())
        return;

    qint64 failures = 0;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            ++failures;
            continue;
        }
        const QByteArray bytes = file.readAll();
        // readAll() returns whatever bytes it got, even after a read error, so the error state is
        // what tells a partial read from a whole file.
        if (file.error() != QFileDevice::NoError) {
            ++failures;
            continue;
        }
        // Drawn inside the loop, so each file gets its own random symbol and colour.
        const NewListLook look = NewListLook::random();
        const std::optional<SmartPlaylist> imported = decodeSmartlist(bytes, look.symbolName, look.colorHex);
        if (!imported) {
            ++failures;
            continue;
        }
        // Stamps the modification date, appends and saves before the next file is read.
        LibraryManager::shared().addSmartPlaylist(*imported);
    }
    // With five files, one unopenable and one undecodable, three are added and a single alert
    // reports 2.
    if (failures > 0)
        presentSmartlistError(Smartlist::importFailureText(failures), parent);
}

}  // namespace sondrel
