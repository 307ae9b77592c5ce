#pragma once

// The duplicate review sheet: one card per group with a radio button per copy, the suggested copy
// preselected; "Combinar" asks for confirmation, merges, closes and reports the number of removed copies.

#include "admin/DuplicatesReview.h"
#include "admin/widgets/LibraryAdminStyler.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QRadioButton;

namespace sondrel {

class DuplicatesReviewSheet : public QDialog {
    Q_OBJECT
public:
    DuplicatesReviewSheet(const QList<Track>& tracks, QWidget* parent = nullptr);

    std::function<void(qint64 removed)> onMerged;

    const DuplicatesReview& review() const { return m_review; }
    const QList<QRadioButton*>& radios() const { return m_radios; }
    QPushButton* mergeButton() const { return m_merge; }
    QPushButton* closeButton() const { return m_close; }

    void radioClicked(qsizetype tag);
    void mergeClicked();

private:
    QWidget* groupCard(const DuplicateGroup& group);

    DuplicatesReview m_review;
    LibraryAdminStyler m_styler;
    QList<QRadioButton*> m_radios;
    QPushButton* m_merge;
    QPushButton* m_close;
};

}  // namespace sondrel
