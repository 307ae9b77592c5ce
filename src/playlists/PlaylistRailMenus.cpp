/*
 * Builds menus as lists of item descriptions and carries out no command itself. In a context menu
 * the kind of the source decides which items appear, and each command item holds the source's key
 * so its receiver knows which list is meant. The new-list menu is fixed and its items carry no
 * key.
 */
#include "playlists/PlaylistRailMenus.h"

#include <QCoreApplication>

namespace sondrel::playlistRailMenus {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("PlaylistRail", text); }
}  // namespace

QList<MenuSpec> contextMenu(const LibrarySource& source)
{
    const bool smart = source.kind == LibrarySource::Kind::smart;
    const bool playlist = source.kind == LibrarySource::Kind::playlist;
    const QString key = source.key();
    QList<MenuSpec> items;
    items << MenuSpec::item(tr("Agregar a la cola"), QStringLiteral("queue"), key);
    // A source of any other kind gets just the queue and delete items.
    if (smart || playlist)
        items << MenuSpec::item(tr("Editar…"), QStringLiteral("edit"), key);
    if (playlist) {
        items << MenuSpec::item(tr("Renombrar…"), QStringLiteral("rename"), key);
        items << MenuSpec::item(tr("Exportar como M3U…"), QStringLiteral("export"), key);
    }
    // Shares the command "export" with the M3U item, so the receiver has to tell them apart by the
    // kind of list.
    if (smart)
        items << MenuSpec::item(tr("Exportar criterios…"), QStringLiteral("export"), key);
    items << MenuSpec::separator();
    items << MenuSpec::item(tr("Eliminar lista…"), QStringLiteral("delete"), key);
    return items;
}

QList<MenuSpec> newListMenu()
{
    return {
        MenuSpec::item(tr("Nueva lista inteligente…"), QStringLiteral("newSmart")).withSymbol(QStringLiteral("wand.and.stars"), 14),
        MenuSpec::item(tr("Lista por duración…"), QStringLiteral("newDuration")).withSymbol(QStringLiteral("clock"), 14),
        MenuSpec::separator(),
        MenuSpec::item(tr("Importar criterios…"), QStringLiteral("importCriteria"))
            .withSymbol(QStringLiteral("square.and.arrow.down"), 14),
    };
}

}  // namespace sondrel::playlistRailMenus
