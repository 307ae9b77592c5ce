#pragma once

// What the duplicate review sheet holds and does: the groups of the library as they were when it opened,
// the copy chosen in each group, the radio entries, the confirmation and the merge.

#include "admin/DuplicateGroups.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

class QWidget;

namespace sondrel {

class LibraryManager;

class DuplicatesReview {
    Q_DECLARE_TR_FUNCTIONS(DuplicatesReview)
public:
    struct Radio {
        QString key;  // the group's key (of its first track)
        QUuid id;     // the track
    };

    explicit DuplicatesReview(const QList<Track>& tracks);

    const QList<DuplicateGroup>& groups() const { return m_groups; }
    // One entry per radio button, numbered across every group in group order (the buttons' tags).
    const QList<Radio>& radios() const { return m_radios; }
    // The chosen copy of a group, else its suggested one.
    QUuid keptID(const DuplicateGroup& group) const;
    bool isOn(qsizetype radio) const;

    // Chooses the radio's track for its group; a tag outside the list is ignored.
    void radioClicked(qsizetype tag);

    // Sum over the groups of (size − 1).
    qint64 copiesToRemove() const;
    QString confirmationMessage() const;

    // Asks for confirmation; when given, merges and returns the number of removed copies.
    std::optional<qint64> merge(LibraryManager& library, QWidget* parent = nullptr);


private:
    QList<DuplicateGroup> m_groups;
    QList<Radio> m_radios;
    QHash<QString, QUuid> m_keepSelection;
};

}  // namespace sondrel
