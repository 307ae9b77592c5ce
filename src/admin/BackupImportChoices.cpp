/*
 * Keeps the user's choices for one backup as two sets of list IDs plus three public flags, and
 * turns them into the selection for a restore. Both sets start full, and the setters and toggles
 * add or remove only IDs found in the backup. The button titles and the selection are computed
 * from the current sets on each call, so nothing has to be refreshed after a change.
 */
#include "admin/BackupImportChoices.h"

namespace sondrel {

namespace {
template <typename List>
QSet<QUuid> idsOf(const List& lists)
{
    // Lists sharing an ID collapse into one entry, so this can be smaller than the number of
    // lists.
    QSet<QUuid> ids;
    for (const auto& list : lists)
        ids.insert(list.id);
    return ids;
}

template <typename List>
void select(QSet<QUuid>& set, const List& lists, qsizetype index, bool on)
{
    if (index < 0 || index >= lists.size())
        return;
    // Selection goes by ID, not position: lists with the same ID are switched together.
    if (on)
        set.insert(lists[index].id);
    else
        set.remove(lists[index].id);
}

QString toggleTitle(const QSet<QUuid>& selected, const QSet<QUuid>& all)
{
    // Comparing sizes is enough because the selected IDs are a subset of all. With no lists at
    // all, 0 equals 0 and the title is "Ninguna".
    return selected.size() == all.size() ? BackupImportChoices::tr("Ninguna") : BackupImportChoices::tr("Todas");
}
}  // namespace

BackupImportChoices::BackupImportChoices(const LibraryBackup& backup)
    : m_backup(backup), m_playlists(idsOf(backup.playlists)), m_smart(idsOf(backup.smartPlaylists))
{
}

void BackupImportChoices::setPlaylistSelected(qsizetype index, bool on) { select(m_playlists, m_backup.playlists, index, on); }
void BackupImportChoices::setSmartSelected(qsizetype index, bool on) { select(m_smart, m_backup.smartPlaylists, index, on); }

void BackupImportChoices::toggleAllPlaylists()
{
    const QSet<QUuid> all = idsOf(m_backup.playlists);
    // With three distinct lists, two selected become three, and three become none.
    m_playlists = m_playlists.size() < all.size() ? all : QSet<QUuid>();
}

void BackupImportChoices::toggleAllSmart()
{
    const QSet<QUuid> all = idsOf(m_backup.smartPlaylists);
    m_smart = m_smart.size() < all.size() ? all : QSet<QUuid>();
}

QString BackupImportChoices::playlistsToggleTitle() const { return toggleTitle(m_playlists, idsOf(m_backup.playlists)); }
QString BackupImportChoices::smartToggleTitle() const { return toggleTitle(m_smart, idsOf(m_backup.smartPlaylists)); }

BackupSelection BackupImportChoices::selection() const
{
    BackupSelection s;
    s.includePlaylists = !m_playlists.isEmpty();
    s.includeSmartPlaylists = !m_smart.isEmpty();
    s.includeTrackMeta = includeTrackMeta;
    // Artwork is restored only along with track metadata. The user's own artwork flag is left
    // unchanged, so it counts again once metadata is switched back on.
    s.includeArtwork = includeTrackMeta && includeArtwork;
    s.includeUserSettings = includeUserSettings;
    s.selectedPlaylistIDs = m_playlists;
    s.selectedSmartIDs = m_smart;
    return s;
}

QString BackupImportChoices::resultText(const RestoreOutcome& outcome, bool settingsSelected)
{
    QString text;
    // The first match wins: when lists were added, only their count is reported, even if other
    // data changed too. The final branch returns at once, so the note on settings below never
    // follows it.
    if (outcome.listsAdded == 1)
        text = tr("1 lista importada.");
    else if (outcome.listsAdded > 1)
        text = tr("%1 listas importadas.").arg(outcome.listsAdded);
    else if (outcome.changedAnything())
        text = tr("Metadatos y ajustes restaurados.");
    else
        return tr("No se restauró nada: ningún dato del backup coincide con la biblioteca.");
    // Two lists added and five settings written give "2 listas importadas." followed by this
    // sentence.
    if (settingsSelected && outcome.settingsWritten > 0)
        text += QLatin1Char(' ') + tr("La apariencia y las preferencias restauradas se aplican al volver a abrir la app.");
    return text;
}

}  // namespace sondrel
