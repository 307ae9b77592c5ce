/*
 * Turns the form held by a pane controller into a scrolling column of widgets, one for each row.
 * The first show asks the controller to rebuild, and each rebuilt signal replaces the column while
 * keeping the scroll position. Controls write straight back through their row's functions, and the
 * handlers share ownership of the form, so an old control still finds its row after a newer form
 * has arrived.
 */
#include "prefs/widgets/PrefPaneView.h"

#include "views/editors/ColorWell.h"
#include "prefs/widgets/ThemeGalleryCellView.h"
#include "settings/ThemeColors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace sondrel {

namespace {
// Sliders work in whole steps, so a row's range is divided into this many.
constexpr int kSliderResolution = 1000;

// The label's text lighter, as far as it still reads on the pane.
QColor secondaryLabelColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return readableOn(color, widget->palette().color(QPalette::Window), kTextContrast);
}

QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    // Caps the line length, so on a wide window a note wraps instead of running across the pane.
    label->setMaximumWidth(512);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryLabelColor(label));
    label->setPalette(palette);
    return label;
}

int sliderPosition(const PrefRow& row, double value)
{
    // Written as a negated comparison so that equal, reversed or NaN bounds all give 0 and never
    // reach the division. Otherwise a range of 0.5 to 2.0 puts 1.25 at (0.75 / 1.5) * 1000 = 500.
    if (!(row.maximum > row.minimum))
        return 0;
    return int(std::lround((value - row.minimum) / (row.maximum - row.minimum) * kSliderResolution));
}

double sliderValueAt(const PrefRow& row, int position)
{
    // The inverse of sliderPosition: for 0.5 to 2.0, position 333 gives 0.5 + 1.5 * 333 / 1000 =
    // 0.9995. The product is a double before the division, so no fraction is lost to integer
    // arithmetic.
    return row.minimum + (row.maximum - row.minimum) * position / kSliderResolution;
}
}  // namespace

PrefPaneView::PrefPaneView(PrefPaneViewController* pane, QWidget* parent)
    : QWidget(parent), m_pane(pane), m_scroll(new QScrollArea(this))
{
    // The view takes over the controller, which must not be null.
    pane->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_pane, &PrefPaneViewController::rebuilt, this, &PrefPaneView::showRows);
}

void PrefPaneView::showEvent(QShowEvent* event)
{
    // Loading comes before the base handler, so a pane that is never shown never builds its rows.
    ensureLoaded();
    QWidget::showEvent(event);
}

void PrefPaneView::ensureLoaded()
{
    if (m_loaded)
        return;
    // Set before the rebuild, so a nested call returns at once. The widgets are not made here but
    // in showRows, when the controller signals rebuilt.
    m_loaded = true;
    m_pane->rebuild();
}

void PrefPaneView::showRows()
{
    // The old rows may be in the middle of their own signal: they go with the event loop.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // These pointers belong to the old content and must not outlive it.
    m_rowWidgets.clear();
    // Keeps the form on screen alive, and the rows below are all built from this same one.
    m_shown = m_pane->form();
    m_content = new QWidget();
    m_content->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(24, 22, 24, 24);
    stack->setSpacing(10);
    for (qsizetype i = 0; i < m_shown->rows().size(); ++i) {
        QWidget* row = makeRow(m_shown, i, m_content);
        // Added for each row without exception, so an index in m_rowWidgets matches the same index
        // in the form's rows.
        m_rowWidgets << row;
        // Notes wrap within the column (at most 512 wide); other rows keep their natural width.
        const bool wraps = m_shown->rows()[i].kind == PrefRow::Kind::note;
        // Without an alignment the note gets the column's full width to wrap in; left alignment
        // keeps the others at their preferred size.
        stack->addWidget(row, 0, wraps ? Qt::Alignment() : Qt::AlignLeft);
    }
    stack->addStretch(1);
    // Read before the swap, because setWidget moves the scroll bars back to 0.
    const int scroll = m_scroll->verticalScrollBar()->value();
    m_scroll->takeWidget();  // the old rows are already on their way out
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->show();
    // A rebuild keeps the place in the pane (a click on a card far down stays in view).
    m_content->adjustSize();
    m_scroll->verticalScrollBar()->setValue(scroll);
    // A value beyond the bar's current range is cut to it, and the range may still be too small
    // until the new layout has settled, so the position is set again on the next turn. With the
    // content as context, the call is dropped if that content is deleted first.
    QTimer::singleShot(0, m_content, [bar = QPointer<QScrollBar>(m_scroll->verticalScrollBar()), scroll] {
        if (bar)
            bar->setValue(scroll);
    });
}

QWidget* PrefPaneView::labeledRow(const QString& label, QWidget* control, QWidget* parent, int labelWidth)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* text = new QLabel(label + QLatin1Char(':'), row);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The fixed width lines up the controls of different rows. The control may come without a
    // parent, as the row adopts it.
    text->setFixedWidth(labelWidth);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

QWidget* PrefPaneView::makeRow(const std::shared_ptr<const PrefForm>& rows, qsizetype index, QWidget* parent)
{
    // This reference serves the building only; the handlers run later and go through rowOf.
    const PrefRow& row = rows->rows().at(index);
    // Each control keeps the form alive and reaches its row through it.
    const auto rowOf = [rows, index]() -> const PrefRow& { return rows->rows().at(index); };
    switch (row.kind) {
    case PrefRow::Kind::spacer: {
        auto* spacer = new QWidget(parent);
        // With the column's spacing of 10 on both sides, the gap between the neighbouring rows
        // comes to 26 pixels.
        spacer->setFixedHeight(6);
        return spacer;
    }
    case PrefRow::Kind::section: {
        auto* label = new QLabel(row.text, parent);
        QFont font = label->font();
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        return label;
    }
    case PrefRow::Kind::note:
        return noteLabel(row.text, parent);
    case PrefRow::Kind::toggle: {
        auto* box = new QCheckBox(row.text, parent);
        // The state is set before connecting, so showing it doesn't write it back to the
        // preference.
        box->setChecked(row.isOn());
        QObject::connect(box, &QCheckBox::toggled, box, [rowOf](bool on) { rowOf().setOn(on); });
        return box;
    }
    case PrefRow::Kind::popup: {
        auto* popup = new QComboBox();
        popup->addItems(row.optionTitles);
        popup->setCurrentIndex(row.selectedIndex());
        // Unlike currentIndexChanged, activated is sent only for a choice by the user.
        QObject::connect(popup, &QComboBox::activated, popup, [rowOf](int i) { rowOf().choose(i); });
        return labeledRow(row.text, popup, parent);
    }
    case PrefRow::Kind::slider: {
        auto* holder = new QWidget();
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* slider = new QSlider(Qt::Horizontal, holder);
        slider->setFixedWidth(200);
        slider->setRange(0, kSliderResolution);
        const double initial = row.sliderValue();
        // Also placed before connecting, so the initial position doesn't count as a change.
        slider->setValue(sliderPosition(row, initial));
        auto* value = new QLabel(row.valueText(initial), holder);
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(12);
        value->setFont(font);
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText, secondaryLabelColor(value));
        value->setPalette(palette);
        layout->addWidget(slider);
        layout->addWidget(value);
        QObject::connect(slider, &QSlider::valueChanged, slider, [rowOf, slider, value](int position) {
            const PrefRow& current = rowOf();
            // The row decides the value that really applies. Over 0 to 10, position 437 means
            // 4.37; if slide returns 4.5, the handle moves to 450 and the label shows the text for
            // 4.5.
            const double snapped = current.slide(sliderValueAt(current, position));
            // Without the blocker, moving the handle to the snapped position would call this
            // handler again.
            const QSignalBlocker blocker(slider);
            slider->setValue(sliderPosition(current, snapped));
            value->setText(current.valueText(snapped));
        });
        return labeledRow(row.text, holder, parent);
    }
    case PrefRow::Kind::colorWell: {
        auto* well = new ColorWell();
        well->setColor(hexColor(row.initialHex));
        QObject::connect(well, &ColorWell::colorPicked, well, [rowOf](const QColor& c) { rowOf().pickColor(c); });
        return labeledRow(row.text, well, parent);
    }
    case PrefRow::Kind::cards: {
        auto* holder = new QWidget(parent);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // Cards of different heights line up at their top edges.
        for (const ThemeCardModel& card : row.cards)
            layout->addWidget(new ThemeGalleryCellView(card, holder), 0, Qt::AlignTop);
        return holder;
    }
    case PrefRow::Kind::button: {
        auto* button = new QPushButton(row.text, parent);
        QObject::connect(button, &QPushButton::clicked, button, [rowOf] { rowOf().press(); });
        return button;
    }
    }
    // Reached only by a kind the switch doesn't handle; the empty widget keeps one widget per row.
    return new QWidget(parent);
}

}  // namespace sondrel
