/*
 * Captures the duplicate groups at construction, flattens them into numbered radio entries, and
 * records clicks as a map from group key to track id. keptID and isOn share one rule, the clicked
 * copy or else the suggested one, so the radios shown as on match what merge passes along. Nothing
 * in the library changes until merge has its confirmation.
 */
#include "admin/DuplicatesReview.h"

#include "admin/LibraryAdminStats.h"
#include "platform/Dialogs.h"

namespace sondrel {

DuplicatesReview::DuplicatesReview(const QList<Track>& tracks) : m_groups(duplicateGroups(tracks))
{
    // duplicateGroups returns only groups of two or more, which first() relies on. Groups of 2 and
    // 3 tracks get tags 0 to 1 and 2 to 4.
    for (const DuplicateGroup& group : std::as_const(m_groups)) {
        const QString key = duplicateKey(group.first());
        for (const Track& track : group)
            m_radios.append(Radio{key, track.id});
    }
}

QUuid DuplicatesReview::keptID(const DuplicateGroup& group) const
{
    if (group.isEmpty())
        return {};
    const auto chosen = m_keepSelection.constFind(duplicateKey(group.first()));
    return chosen != m_keepSelection.constEnd() ? *chosen : defaultKeptTrackID(group);
}

bool DuplicatesReview::isOn(qsizetype radio) const
{
    if (radio < 0 || radio >= m_radios.size())
        return false;
    const Radio& entry = m_radios[radio];
    const auto chosen = m_keepSelection.constFind(entry.key);
    if (chosen != m_keepSelection.constEnd())
        return *chosen == entry.id;
    // No click yet for this group: finds it by key and compares the entry with the suggested copy.
    for (const DuplicateGroup& group : m_groups)
        if (duplicateKey(group.first()) == entry.key)
            return defaultKeptTrackID(group) == entry.id;
    return false;
}

void DuplicatesReview::radioClicked(qsizetype tag)
{
    if (tag < 0 || tag >= m_radios.size())
        return;
    // Inserting replaces the group's earlier choice, so one track per key stays selected.
    m_keepSelection.insert(m_radios[tag].key, m_radios[tag].id);
}

qint64 DuplicatesReview::copiesToRemove() const
{
    qint64 count = 0;
    for (const DuplicateGroup& group : m_groups)
        count += group.size() - 1;
    return count;
}

QString DuplicatesReview::confirmationMessage() const
{
    return tr("Se van a eliminar %1 copias, conservando la marcada en cada grupo. Las listas que tenían alguna copia "
              "eliminada van a quedar con la que se conserva.")
        .arg(copiesToRemove());
}

std::optional<qint64> DuplicatesReview::merge(LibraryManager& library, QWidget* parent)
{
    // No value means that nothing was merged, either for lack of groups or because the user
    // declined.
    if (m_groups.isEmpty())
        return std::nullopt;
    if (!Dialogs::shared().confirm(tr("¿Combinar duplicados?"), confirmationMessage(), tr("Combinar"), tr("Cancelar"),
                                   AlertStyle::warning, parent))
        return std::nullopt;
    // Every group gets an explicit entry, clicked or suggested. The returned count can be lower
    // than copiesToRemove, since mergeDuplicates skips a group whose kept track has left the
    // library.
    QHash<QString, QUuid> kept;
    for (const DuplicateGroup& group : std::as_const(m_groups))
        kept.insert(duplicateKey(group.first()), keptID(group));
    return mergeDuplicates(library, m_groups, kept).removed;
}

}  // namespace sondrel
