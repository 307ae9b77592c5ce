/*
 * Turns a job's state into a bar position, a counter and a status line. The constructor lays out
 * the widgets once, and render overwrites their values on each call without changing visibility.
 */
#include "admin/widgets/LibraryAdminProgress.h"

#include "admin/widgets/LibraryAdminLabel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sondrel {

LibraryAdminProgress::LibraryAdminProgress(QWidget* parent)
    : QWidget(parent), m_bar(new QProgressBar(this)), m_count(new LibraryAdminLabel()), m_status(new LibraryAdminLabel())
{
    m_bar->setRange(0, barSteps);
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(8);
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // A long status loses its middle, so its beginning and end stay readable.
    m_status->setElideMode(Qt::ElideMiddle);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_bar, 1, Qt::AlignVCenter);
    row->addWidget(m_count, 0, Qt::AlignVCenter);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addLayout(row);
    stack->addWidget(m_status);
    // An explicitly hidden child stays hidden when its parent is shown, so the owner has to show
    // it.
    hide();
}

void LibraryAdminProgress::render(const LibraryAdminFetchState& state)
{
    // std::clamp would let NaN through, and a NaN has no meaningful rounding to int, so non-finite
    // progress becomes 0. A progress of 0.4567 gives step 457 of 1000.
    const double fraction = std::isfinite(state.progress) ? std::clamp(state.progress, 0.0, 1.0) : 0.0;
    m_bar->setValue(int(std::lround(fraction * barSteps)));
    m_count->setText(QString::number(state.done) + QLatin1Char('/') + QString::number(state.total));
    m_status->setText(state.status);
    m_status->update();
}

}  // namespace sondrel
