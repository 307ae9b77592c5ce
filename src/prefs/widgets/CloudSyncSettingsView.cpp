/*
 * Builds the form shown in the scroll area from the sections the controller lists, each in a
 * rounded box with an optional header and footer. A state change sets a due flag, and the next
 * turn of the event loop throws the whole form away and builds a new one from the controller's
 * current answers. Progress reports take a shorter path: they write into the existing progress
 * label and bar, and rebuild just when one of these must appear or go. The lookups for content,
 * buttons and texts carry out a due rebuild first, so they answer for the current state. Widget
 * pointers got from the form last only until the next rebuild.
 */
#include "prefs/widgets/CloudSyncSettingsView.h"

#include "platform/widgets/Icons.h"
#include "settings/ThemeColors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {
// The label's text lighter, as far as it still reads on the pane.
QColor secondaryColor(const QWidget* widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // The 60% opacity is the wish; readableOn gets it together with the pane's background and the
    // contrast to keep.
    color.setAlphaF(0.6f);
    return readableOn(color, widget->palette().color(QPalette::Window), kTextContrast);
}

// A pixelSize of 0 keeps the font the label already has. Callers may pass a null parent, as hbox
// and group take the label over later.
QLabel* label(const QString& text, QWidget* parent, bool secondary = false, int pixelSize = 0)
{
    auto* l = new QLabel(text, parent);
    if (pixelSize > 0) {
        QFont font = l->font();
        font.setPixelSize(pixelSize);
        l->setFont(font);
    }
    if (secondary) {
        QPalette palette = l->palette();
        // Only WindowText is replaced, and a role set explicitly stays set when the label is moved
        // to another parent.
        palette.setColor(QPalette::WindowText, secondaryColor(l));
        l->setPalette(palette);
    }
    return l;
}

// A label with a leading symbol in one colour ("Sincronizado" with its check).
QWidget* symbolLabel(const QString& text, const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    Icons::apply(icon, symbol, 14, SymbolWeight::regular, color);
    layout->addWidget(icon);
    auto* title = new QLabel(text, row);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, color);
    title->setPalette(palette);
    layout->addWidget(title);
    return row;
}

QProgressBar* spinner(QWidget* parent)
{
    auto* busy = new QProgressBar(parent);
    // An empty range makes QProgressBar show its endless busy animation instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(16, 16);
    return busy;
}

// Puts widgets in a line and becomes their parent, so they can be made without one. With
// stretchAfterFirst the free space falls behind the first item: {label, number} puts the label at
// the left edge and the number at the right. Otherwise the space goes after the last item and all
// stay packed to the left.
QWidget* hbox(QWidget* parent, const QList<QWidget*>& items, bool stretchAfterFirst = false, int spacing = 8)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setParent(row);
        layout->addWidget(items[i]);
        if (stretchAfterFirst && i == 0)
            layout->addStretch(1);
    }
    if (!stretchAfterFirst)
        layout->addStretch(1);
    return row;
}

constexpr QColor kGreen{0x28, 0xA7, 0x45};
constexpr QColor kRed{0xD7, 0x2C, 0x2C};
}  // namespace

// The view ends up owning its controller either way: without one it makes its own as a child, and
// one passed in is reparented to it below. The caller must not delete it.
CloudSyncSettingsView::CloudSyncSettingsView(CloudSyncSettingsController* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller ? controller : new CloudSyncSettingsController(nullptr, this))
    , m_scroll(new QScrollArea(this))
{
    if (controller)
        controller->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_controller, &CloudSyncSettingsController::changed, this, &CloudSyncSettingsView::redrawSoon);
    // A pass reports its progress after every batch: the form is not built again for each report.
    connect(m_controller, &CloudSyncSettingsController::progressChanged, this, &CloudSyncSettingsView::showProgress);
    // The first build is made at once rather than queued, so m_content is set before anyone can
    // call the lookups, which use it without a null check.
    redraw();
}

void CloudSyncSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // This runs for each show event, not just the first, so formShown can be called many times
    // during the life of one view.
    m_controller->formShown();
}

// Frames the rows of one section and takes ownership of them. The holder is made inside m_content,
// so redraw must have created the new content before calling this. An empty header or footer
// leaves out its label.
QWidget* CloudSyncSettingsView::group(const QString& header, const QString& footer, const QList<QWidget*>& rows)
{
    auto* holder = new QWidget(m_content);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        QLabel* title = label(header, holder, true, 11);
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        layout->addWidget(title);
    }
    auto* box = new QFrame(holder);
    // The name limits the style sheet below to this frame. A rule without the selector would pass
    // down to the widgets inside and give each of them a border too.
    box->setObjectName(QStringLiteral("cloudGroup"));
    QColor fill = palette().color(QPalette::Base);
    QColor line = secondaryColor(this);
    line.setAlphaF(0.25f);
    // HexArgb is needed to carry the line's 25% opacity into the style sheet; the default colour
    // name has no alpha.
    box->setStyleSheet(QStringLiteral("#cloudGroup { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(fill.name(QColor::HexArgb), line.name(QColor::HexArgb)));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 10, 12, 10);
    inner->setSpacing(8);
    for (QWidget* row : rows) {
        row->setParent(box);
        inner->addWidget(row);
    }
    layout->addWidget(box);
    if (!footer.isEmpty()) {
        QLabel* note = label(footer, holder, true, 11);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    return holder;
}

QWidget* CloudSyncSettingsView::problemRow(const QString& reason, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("switchProblem"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    Icons::apply(icon, QStringLiteral("exclamationmark.triangle.fill"), 14, SymbolWeight::regular, kRed);
    // Aligned to the top, the symbol stays beside the first line when the reason wraps over
    // several.
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* text = label(reason, row);
    text->setWordWrap(true);
    // The reason can be selected with the mouse, for copying an error message.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    return row;
}

// Builds the right-hand side of the status row from one snapshot of the status, so its lines agree
// with each other. While syncing it also records the progress label and bar in m_progressText and
// m_progressBar, which showProgress later writes to. Either stays null if the status has no such
// value.
QWidget* CloudSyncSettingsView::statusColumn(QWidget* parent)
{
    const CloudSyncSettingsController::StatusDetail detail = m_controller->statusDetail();
    using Kind = CloudSyncSettingsController::StatusDetail::Kind;
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(detail.kind == Kind::syncing ? 4 : 2);
    switch (detail.kind) {
    case Kind::syncing: {
        auto* row = hbox(column, {spinner(nullptr), label(detail.title, nullptr, true)});
        layout->addWidget(row, 0, Qt::AlignRight);
        if (detail.progressText) {
            QLabel* text = label(*detail.progressText, column, true, 11);
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            // The fixed-width font replaces the one set by label(), size included, so the 11
            // pixels are given again.
            font.setPixelSize(11);
            text->setFont(font);
            layout->addWidget(text, 0, Qt::AlignRight);
            m_progressText = text;
        }
        if (detail.progressFraction) {
            auto* bar = new QProgressBar(column);
            // The bar counts in thousandths and the fraction is cut, not rounded: 0.4375 becomes
            // 437. showProgress must use the same scale.
            bar->setRange(0, 1000);
            bar->setValue(int(*detail.progressFraction * 1000));
            bar->setTextVisible(false);
            bar->setFixedSize(140, 8);
            layout->addWidget(bar, 0, Qt::AlignRight);
            m_progressBar = bar;
        }
        break;
    }
    case Kind::error:
    case Kind::synced: {
        // Success and failure share one layout; only the colour depends on the kind, while title,
        // symbol and lines come from the controller.
        layout->addWidget(symbolLabel(detail.title, detail.symbol, detail.kind == Kind::error ? kRed : kGreen, column),
                          0, Qt::AlignRight);
        for (const QString& line : detail.lines) {
            QLabel* text = label(line, column, true, 11);
            text->setAlignment(Qt::AlignRight);
            text->setWordWrap(true);
            layout->addWidget(text, 0, Qt::AlignRight);
        }
        break;
    }
    case Kind::never:
        layout->addWidget(label(detail.title, column, true), 0, Qt::AlignRight);
        break;
    }
    return column;
}

void CloudSyncSettingsView::showProgress()
{
    const CloudSyncSettingsController::StatusDetail detail = m_controller->statusDetail();
    using Kind = CloudSyncSettingsController::StatusDetail::Kind;
    if (m_redrawDue)
        return;  // the redraw shows it
    if (!m_controller->sections().contains(CloudSyncSettingsController::Section::status) || detail.kind != Kind::syncing)
        return;  // no column shows the progress now
    // Compares which values the status has with which widgets were built. If the fraction turns up
    // after a build without it, true differs from false and the form is rebuilt to gain a bar.
    // Past this check a non-null widget means its value is present, so the dereferences below need
    // no test of their own.
    if (bool(detail.progressText) != bool(m_progressText) ||
        bool(detail.progressFraction) != bool(m_progressBar)) {
        redraw();
        return;
    }
    if (m_progressText)
        m_progressText->setText(*detail.progressText);
    if (m_progressBar)
        m_progressBar->setValue(int(*detail.progressFraction * 1000));
}

void CloudSyncSettingsView::redrawSoon()
{
    if (m_redrawDue)
        return;
    m_redrawDue = true;
    // With the view as context the call is dropped if the view is destroyed first. If a lookup
    // settles the redraw earlier, the timer still fires but finds the flag cleared and does
    // nothing.
    QTimer::singleShot(0, this, &CloudSyncSettingsView::settle);
}

void CloudSyncSettingsView::settle()
{
    if (m_redrawDue)
        redraw();
}

QWidget* CloudSyncSettingsView::content()
{
    // The rebuild may replace m_content, so it has to come before the pointer is read.
    settle();
    return m_content;
}

QCheckBox* CloudSyncSettingsView::syncSwitch()
{
    settle();
    return m_switch;
}

// Replaces the whole form. It may be called straight from a click on one of the form's own
// buttons, so the old widgets must outlive this call.
void CloudSyncSettingsView::redraw()
{
    // Cleared first, since this build covers any request still waiting in the timer.
    m_redrawDue = false;
    // Both point into the form about to go. They stay null unless statusColumn creates new ones,
    // which is how showProgress knows what is on screen.
    m_progressText = nullptr;
    m_progressBar = nullptr;
    if (m_content) {
        m_content->hide();
        // Deletion waits for the event loop because the clicked button may still be sending its
        // signal. Taking the widget out of the scroll area matters as well: setWidget deletes at
        // once whatever widget the area still holds.
        m_content->deleteLater();
        m_scroll->takeWidget();
    }
    m_content = new QWidget();
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(24, 22, 24, 24);
    stack->setSpacing(18);
    using Section = CloudSyncSettingsController::Section;
    for (Section section : m_controller->sections()) {
        // The rows are gathered without a parent, and group adopts them at the end of each pass.
        QList<QWidget*> rows;
        switch (section) {
        case Section::toggle: {
            m_switch = new QCheckBox(CloudSyncSettingsController::switchTitle());
            m_switch->setChecked(m_controller->isEnabled());
            // The clicked signal comes from the user and not from setChecked, so putting the box
            // back in the handler doesn't start it again.
            connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
                // The switch shows the client's state: unchanged while a question about the switch is open,
                // on only once the client has switched sync on.
                m_switch->setChecked(m_controller->isEnabled());
                m_controller->setSyncEnabled(on);
                // The member is read again rather than captured, so if the form was rebuilt during
                // the call, the new box gets the state.
                if (m_switch)
                    m_switch->setChecked(m_controller->isEnabled());
            });
            rows << m_switch;
            if (const auto problem = m_controller->switchProblem())
                rows << problemRow(*problem, nullptr);
            break;
        }
        case Section::diagnostics: {
            for (const auto& count : m_controller->countRows()) {
                QLabel* number = label(count.number, nullptr, true);
                number->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
                // The name stands at the left edge and the number at the right.
                rows << hbox(nullptr, {label(count.label, nullptr), number}, true);
            }
            // Adds a button that unfolds a list, or nothing when the list is empty. The unfolded
            // state is kept in the view's own flag, passed by reference, so it survives the
            // rebuild that each click causes.
            const auto disclosure = [&](const QString& title, const QStringList& entries, bool& open) {
                if (entries.isEmpty())
                    return;
                auto* toggle = new QToolButton();
                toggle->setText(title);
                toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                toggle->setAutoRaise(true);
                // Points to a member of the view, so it stays valid in the handler after this
                // lambda and the current build are over.
                bool* flag = &open;
                connect(toggle, &QToolButton::clicked, this, [this, flag] {
                    *flag = !*flag;
                    redraw();
                });
                rows << toggle;
                // A closed list contributes just its button; its entries are not created at all.
                if (open)
                    for (const QString& entry : entries) {
                        QLabel* line = label(entry, nullptr, true, 11);
                        line->setWordWrap(true);
                        line->setContentsMargins(18, 0, 0, 0);
                        rows << line;
                    }
            };
            disclosure(tr("Listas con diferencias"), m_controller->playlistDiffs(), m_diffsOpen);
            disclosure(tr("Ejemplos sin emparejar"), m_controller->samples(), m_samplesOpen);
            disclosure(tr("Registros ilegibles en la nube"), m_controller->unreadableRecords(), m_unreadableOpen);
            break;
        }
        case Section::republish: {
            auto* button = new QPushButton(m_controller->republishTitle());
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("text-align: left;"));
            using State = CloudSyncSettingsController::RepublishState;
            // The state picks the look: done adds a green check mark, working sets a spinner
            // before the button, and any other state leaves it plain.
            if (m_controller->republishState() == State::done) {
                Icons::apply(button, QStringLiteral("checkmark.circle.fill"), 14, SymbolWeight::regular, kGreen);
                QPalette palette = button->palette();
                palette.setColor(QPalette::ButtonText, kGreen);
                button->setPalette(palette);
            }
            connect(button, &QPushButton::clicked, m_controller, &CloudSyncSettingsController::republish);
            if (m_controller->republishState() == State::working)
                rows << hbox(nullptr, {spinner(nullptr), button});
            else
                rows << button;
            break;
        }
        case Section::counters: {
            auto* discard = new QPushButton(tr("Descartar las reproducciones de este dispositivo…"));
            auto* repair = new QPushButton(tr("Recuperar contadores del respaldo…"));
            for (QPushButton* b : {discard, repair}) {
                b->setFlat(true);
                b->setStyleSheet(QStringLiteral("text-align: left;"));
            }
            // Clicks go directly to the controller; the view keeps no state of its own for these
            // actions.
            connect(discard, &QPushButton::clicked, m_controller, &CloudSyncSettingsController::askDiscard);
            connect(repair, &QPushButton::clicked, m_controller, &CloudSyncSettingsController::askRepair);
            rows << discard << repair;
            break;
        }
        case Section::reset: {
            auto* reset = new QPushButton(tr("Restablecer la nube…"));
            reset->setFlat(true);
            // Full selectors are used here because the disabled button needs a colour of its own;
            // a bare property would keep it red in both states.
            reset->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; } QPushButton:disabled "
                                                "{ color: %2; }")
                                     .arg(kRed.name(), secondaryColor(this).name(QColor::HexArgb)));
            // Read once per build, so a later change to the answer reaches the button only through
            // another redraw.
            reset->setEnabled(m_controller->canReset());
            connect(reset, &QPushButton::clicked, m_controller, &CloudSyncSettingsController::askReset);
            rows << reset;
            break;
        }
        case Section::status: {
            // The caption stays left and the status column goes right. This is where the progress
            // pointers cleared above may be set again.
            rows << hbox(nullptr, {label(tr("Estado"), nullptr), statusColumn(nullptr)}, true);
            auto* now = new QPushButton(tr("Sincronizar ahora"));
            now->setFlat(true);
            now->setStyleSheet(QStringLiteral("text-align: left;"));
            now->setEnabled(m_controller->canSyncNow());
            connect(now, &QPushButton::clicked, m_controller, &CloudSyncSettingsController::syncNow);
            rows << now;
            break;
        }
        case Section::reason: {
            QLabel* reason = label(m_controller->reasonText(), nullptr, true);
            reason->setWordWrap(true);
            rows << reason;
            break;
        }
        }
        stack->addWidget(group(CloudSyncSettingsController::header(section),
                               CloudSyncSettingsController::footer(section), rows));
    }
    // Takes up the spare height, so a short form stays at the top instead of spreading its groups.
    stack->addStretch(1);
    m_scroll->setWidget(m_content);
    // A widget given to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    m_content->show();
}

QAbstractButton* CloudSyncSettingsView::button(const QString& text)
{
    settle();
    // Searches all levels of the current form and returns the first exact match, check box and
    // list toggles included. The text must be the one on screen, in the language shown.
    for (QAbstractButton* b : m_content->findChildren<QAbstractButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QStringList CloudSyncSettingsView::texts()
{
    settle();
    QStringList list;
    // The search visits each widget before its children, and siblings in the order they were given
    // their parent. The creation order in group (header, box, footer) therefore decides the order
    // of the result.
    const QList<QWidget*> widgets = m_content->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        // Labels with empty text add nothing to the list.
        if (auto* l = qobject_cast<QLabel*>(widget); l && !l->text().isEmpty())
            list << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(widget))
            list << b->text();
    }
    return list;
}

}  // namespace sondrel
