/*
 * Shows the groups held by m_review as cards of radio buttons and leaves each decision about which
 * copy is kept to m_review. The constructor builds the cards in group order, and groupCard numbers
 * the radios across all cards, so a radio's position in m_radios is also the tag that m_review
 * understands. A click goes to m_review first, and then the radios are redrawn from its answers.
 * Merging closes the sheet only when m_review returns a count, which is then passed to onMerged.
 */
#include "admin/widgets/DuplicatesReviewSheet.h"

#include "admin/widgets/LibraryAdminCard.h"
#include "admin/widgets/LibraryAdminLabel.h"
#include "admin/widgets/LibraryAdminLayout.h"
#include "library/LibraryManager.h"
#include "platform/NotificationCenter.h"
#include "shell/widgets/ThemedView.h"

#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace sondrel {

using Style = LibraryAdminLabelStyle;

DuplicatesReviewSheet::DuplicatesReviewSheet(const QList<Track>& tracks, QWidget* parent)
    : QDialog(parent)
    , m_review(tracks)
    , m_merge(new QPushButton(tr("Combinar")))
    , m_close(new QPushButton(tr("Cerrar")))
{
    setWindowTitle(tr("Duplicados"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 560);

    QVBoxLayout* page = nullptr;
    QScrollArea* scroll = makeScrollPage(page);
    page->setSpacing(12);
    page->addWidget(m_styler.makeLabel(tr("Duplicados"), Style::sheetTitle, false));
    const bool hasGroups = !m_review.groups().isEmpty();
    if (hasGroups) {
        page->addWidget(
            m_styler.makeLabel(tr("Elegí la copia que querés conservar en cada grupo."), Style::footer, true));
        for (const DuplicateGroup& group : m_review.groups())
            page->addWidget(groupCard(group));
    } else {
        page->addWidget(m_styler.makeLabel(tr("No se encontraron canciones duplicadas."), Style::value, false));
    }

    m_close->setAutoDefault(false);
    m_close->setShortcut(QKeySequence(Qt::Key_Escape));
    // Without groups the merge button is disabled and is not the default either, so Enter cannot
    // trigger it.
    m_merge->setEnabled(hasGroups);
    m_merge->setAutoDefault(false);
    m_merge->setDefault(hasGroups);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_merge, &QPushButton::clicked, this, &DuplicatesReviewSheet::mergeClicked);
    finishSheet(this, scroll, {m_close, m_merge}, m_styler);
}

QWidget* DuplicatesReviewSheet::groupCard(const DuplicateGroup& group)
{
    auto* card = new LibraryAdminCard();
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(6);
    LibraryAdminLabel* header = m_styler.makeLabel(
        group.first().title + QStringLiteral(" — ") + group.first().artist, Style::heading, false);
    header->setElideMode(Qt::ElideRight);
    stack->addWidget(header);
    for (const Track& track : group) {
        // The tag runs on from card to card: groups of 2 and 3 copies get tags 0 to 1 and 2 to 4.
        const qsizetype tag = m_radios.size();
        auto* radio = new QRadioButton(duplicateRowText(track));
        // Qt would otherwise group radios of the same parent and refuse to uncheck the checked
        // one, getting in the way of setChecked(false) in radioClicked.
        radio->setAutoExclusive(false);
        radio->setChecked(m_review.isOn(tag));
        radio->setProperty("tag", qlonglong(tag));
        // clicked is not emitted by setChecked, so the refresh in radioClicked cannot call itself
        // again.
        connect(radio, &QRadioButton::clicked, this, [this, tag] { radioClicked(tag); });
        m_radios.append(radio);
        stack->addWidget(radio);
    }
    return card;
}

void DuplicatesReviewSheet::radioClicked(qsizetype tag)
{
    m_review.radioClicked(tag);
    for (qsizetype i = 0; i < m_radios.size(); ++i)
        m_radios[i]->setChecked(m_review.isOn(i));
}

void DuplicatesReviewSheet::mergeClicked()
{
    const std::optional<qint64> removed = m_review.merge(LibraryManager::shared(), this);
    // No value means no merge to report: the sheet stays open with its choices intact.
    if (!removed)
        return;
    const auto merged = onMerged;
    close();
    if (merged)
        merged(*removed);
}

}  // namespace sondrel
