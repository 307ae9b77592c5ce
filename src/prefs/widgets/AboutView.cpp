/*
 * Builds the about page as one scrolling column: shield with dice, name field, member line, quote
 * card, app row and link. The controller holds the seed, the name and the quotes; clicks go to it,
 * and its signals bring the new state back into the widgets. The constructor only arranges
 * widgets, while fonts and colours come from applyTheme, which runs once at the end and again on
 * each theme change. The typed name is handed over when editing finishes and when the page is
 * hidden.
 */
#include "prefs/widgets/AboutView.h"

#include "platform/NotificationCenter.h"
#include "platform/widgets/Icons.h"
#include "playback/NowPlayingCache.h"
#include "prefs/AboutViewController.h"
#include "prefs/widgets/AboutPageDotsView.h"
#include "prefs/widgets/AboutShieldView.h"
#include "settings/ThemeColors.h"
#include "shell/ShellStyle.h"
#include "stats/widgets/AchStyle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {
QFont italic(QFont font, bool on = true)
{
    font.setItalic(on);
    return font;
}

// Changes one role in a copy of the widget's palette, so its other roles stay as they are.
void setColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The "#AARRGGBB" form keeps the alpha, which Qt style sheets understand: alpha 20 of 255 starts
// the text with "#14".
QString css(const QColor& color) { return color.name(QColor::HexArgb); }

// The button shows only an icon, set later by applyTheme, so the tip doubles as the name that
// screen readers announce.
QToolButton* chevronButton(const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(28, 24);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}
}  // namespace

// The shield takes its seed from the controller, so m_controller must be declared before m_shield
// in the class: members are initialised in declaration order. The widgets made here without a
// parent get one below, when they are placed.
AboutView::AboutView(QWidget* parent)
    : ThemedView(Role::background, parent)
    , m_controller(new AboutViewController(this))
    , m_scroll(new QScrollArea(this))
    , m_shield(new AboutShieldView(m_controller->shieldSeed()))
    , m_dice(new QPushButton(QStringLiteral("🎲")))
    , m_nameField(new QLineEdit())
    , m_memberLabel(new QLabel())
    , m_iconView(new QLabel())
    , m_appNameLabel(new QLabel(QStringLiteral("Sondrel")))
    , m_versionLabel(new QLabel(AboutViewController::versionLine()))
    , m_link(new QPushButton())
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the document leave their backgrounds unfilled, so the
    // view's own background shows through.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* document = new QWidget();
    document->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(document);
    stack->setContentsMargins(0, 20, 0, 22);
    stack->setSpacing(0);

    // Shield row: the shield centred, the dice just past its right edge.
    auto* shieldRow = new QWidget(document);
    // The row has no layout; its children are placed by hand. With the shield 144 wide it starts
    // at (520 - 144) / 2 = 188.
    shieldRow->setFixedSize(520, m_shield->height());
    m_shield->setParent(shieldRow);
    m_shield->move((520 - m_shield->width()) / 2, 0);
    m_dice->setParent(shieldRow);
    QFont diceFont = m_dice->font();
    diceFont.setPixelSize(22);
    m_dice->setFont(diceFont);
    m_dice->setFlat(true);
    m_dice->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_dice->setToolTip(tr("Nuevo escudo"));
    m_dice->setAccessibleName(tr("Nuevo escudo"));
    // The dice needs its final size before the move, which uses its height to centre it.
    m_dice->adjustSize();
    // QRect::right() is the last pixel inside, hence the + 1. The shield ends at 332 and the dice
    // starts at 328, overlapping the shield's empty 12-pixel margin by 4. Added later, the dice
    // lies on top and gets the clicks there.
    m_dice->move(m_shield->geometry().right() + 1 - 4, (shieldRow->height() - m_dice->height()) / 2);
    connect(m_dice, &QPushButton::clicked, m_controller, &AboutViewController::reloadShield);
    // The dice does not touch the shield directly: the controller changes the seed and its signal
    // updates the drawing.
    connect(m_controller, &AboutViewController::shieldSeedChanged, this,
            [this] { m_shield->setSeed(m_controller->shieldSeed()); });
    // A click on the shield starts editing the name, with the old one selected so that typing
    // replaces it.
    connect(m_shield, &AboutShieldView::clicked, this, [this] {
        m_nameField->setFocus(Qt::MouseFocusReason);
        m_nameField->selectAll();
    });
    stack->addWidget(shieldRow, 0, Qt::AlignHCenter);
    stack->addSpacing(4);

    m_nameField->setParent(document);
    m_nameField->setFixedWidth(300);
    m_nameField->setText(AboutViewController::storedName());
    m_nameField->setAlignment(Qt::AlignCenter);
    m_nameField->setFrame(false);
    m_nameField->setPlaceholderText(tr("Tu nombre"));
    // Connected after the stored name is set. Qt emits editingFinished on Return and when the
    // field loses focus.
    connect(m_nameField, &QLineEdit::editingFinished, this,
            [this] { m_controller->commitName(m_nameField->text()); });
    // Follows each keystroke, since the font depends on whether the field is empty.
    connect(m_nameField, &QLineEdit::textChanged, this, &AboutView::updateNameFont);
    stack->addWidget(m_nameField, 0, Qt::AlignHCenter);
    stack->addSpacing(2);

    m_memberLabel->setParent(document);
    m_memberLabel->setText(m_controller->memberLine());
    m_memberLabel->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_memberLabel, 0, Qt::AlignHCenter);
    stack->addSpacing(22);

    stack->addWidget(buildCard(document), 0, Qt::AlignHCenter);
    stack->addSpacing(18);

    auto* appRow = new QWidget(document);
    auto* appLayout = new QHBoxLayout(appRow);
    appLayout->setContentsMargins(0, 0, 0, 0);
    appLayout->setSpacing(12);
    // Without a window icon the application icon from the cache is used instead.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = NowPlayingCache::applicationIcon();
    m_iconView->setPixmap(icon.pixmap(48, 48));
    m_iconView->setFixedSize(48, 48);
    m_iconView->setScaledContents(true);
    appLayout->addWidget(m_iconView, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(2);
    names->addWidget(m_appNameLabel);
    names->addWidget(m_versionLabel);
    appLayout->addLayout(names);
    stack->addWidget(appRow, 0, Qt::AlignHCenter);
    stack->addSpacing(18);

    m_link->setParent(document);
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QPushButton::clicked, this, [] { QDesktopServices::openUrl(AboutViewController::makerSiteURL); });
    stack->addWidget(m_link, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    // Handed over once the column is complete; the scroll area then owns the document and, through
    // it, the widgets inside.
    m_scroll->setWidget(document);
    connect(m_controller, &AboutViewController::quoteChanged, this, &AboutView::showQuote);
    NotificationCenter::shared().observe(Notifications::themeDidChange, this, [this](const QVariant&) {
        applyTheme();
        update();
    });
    // The signals report only later changes, so the first quote and the first styling are applied
    // by hand. Both need the labels that buildCard creates and must stay after it.
    showQuote();
    applyTheme();
}

// Creates the card and stores its parts in members that showQuote and applyTheme use without a
// null check, so it must run before either of them.
QWidget* AboutView::buildCard(QWidget* parent)
{
    m_card = new QWidget(parent);
    // The style sheet in applyTheme selects the card by this name, which keeps its background and
    // rounded corners off the labels inside. Renaming one without the other loses the card's look.
    m_card->setObjectName(QStringLiteral("quoteCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setFixedWidth(440);
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->setSpacing(10);

    m_quoteMark = new QLabel(m_card);
    layout->addWidget(m_quoteMark);
    layout->addSpacing(2);
    m_quoteLabel = new QLabel(m_card);
    m_quoteLabel->setWordWrap(true);
    m_quoteLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The card's 440 less the two side margins of 18; the navigation row uses the same width.
    m_quoteLabel->setFixedWidth(404);
    // Short quotes keep this height, so the buttons below do not jump from page to page; a longer
    // quote can still grow the card.
    m_quoteLabel->setMinimumHeight(84);
    m_quoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_quoteLabel);

    auto* authorRow = new QHBoxLayout();
    authorRow->setSpacing(6);
    m_authorRule = new QWidget(m_card);
    m_authorRule->setFixedSize(20, 1);
    m_authorRule->setAttribute(Qt::WA_StyledBackground);
    authorRow->addWidget(m_authorRule, 0, Qt::AlignVCenter);
    m_authorLabel = new QLabel(m_card);
    authorRow->addWidget(m_authorLabel, 1, Qt::AlignVCenter);
    layout->addLayout(authorRow);
    m_includedLabel = new QLabel(m_card);
    layout->addWidget(m_includedLabel);

    auto* navigation = new QWidget(m_card);
    navigation->setFixedWidth(404);
    auto* navLayout = new QHBoxLayout(navigation);
    navLayout->setContentsMargins(0, 0, 0, 0);
    m_previous = chevronButton(tr("Cita anterior"), navigation);
    m_next = chevronButton(tr("Cita siguiente"), navigation);
    m_dots = new AboutPageDotsView(navigation);
    // The number of dots is fixed here, not read from the controller: only indexes 0 to 4 light a
    // dot.
    m_dots->setCount(5);
    navLayout->addWidget(m_previous);
    navLayout->addStretch(1);
    navLayout->addWidget(m_dots, 0, Qt::AlignVCenter);
    navLayout->addStretch(1);
    navLayout->addWidget(m_next);
    layout->addWidget(navigation);
    // The buttons only tell the controller; the texts and the dots follow through quoteChanged and
    // showQuote.
    connect(m_previous, &QToolButton::clicked, m_controller, &AboutViewController::previousQuote);
    connect(m_next, &QToolButton::clicked, m_controller, &AboutViewController::nextQuote);
    return m_card;
}

// Refreshes the three texts and the dot together, so they all describe the same quote.
void AboutView::showQuote()
{
    m_quoteLabel->setText(m_controller->quotationText());
    m_authorLabel->setText(m_controller->authorLine());
    m_includedLabel->setText(m_controller->releaseLine());
    m_dots->setIndex(m_controller->quoteIndex());
}

// Sets every font and colour of the page again from the current theme. It can be repeated at will,
// because it replaces values and creates no widgets.
void AboutView::applyTheme()
{
    const QColor primary = achstyle::primaryText();
    const QColor secondary = achstyle::secondaryText();
    const QColor faint = achstyle::withAlpha(secondary, 0.65);
    // The faint lines and the link as far as they still read on what is behind them: the window, or the quote card.
    const QColor background = ShellStyle::background();
    // The card is a translucent tint, so its visible colour depends on the window behind it;
    // contrast is measured against the mix. The 0.08 must match the card's style sheet below.
    const QColor card = composited(achstyle::withAlpha(secondary, 0.08), background);
    const auto readable = [](const QColor& color, const QColor& behind) { return readableOn(color, behind, kTextContrast); };

    // The name's font comes from the same style helpers, so it is renewed here as well as on
    // typing.
    updateNameFont();
    m_nameField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                   .arg(css(primary)));
    // The placeholder reads on the window and stands apart from a name typed in the primary colour.
    setColor(m_nameField, QPalette::PlaceholderText, placeholderColor(secondary, primary, background));
    m_memberLabel->setFont(italic(achstyle::font(false, 11)));
    // The member line, the version and the link lie on the window, so they are measured against
    // background; the release line lies on the card.
    achstyle::setTextColor(m_memberLabel, readable(faint, background));

    m_card->setStyleSheet(QStringLiteral("#quoteCard { background: %1; border-radius: 16px; }")
                              .arg(css(achstyle::withAlpha(secondary, 0.08))));
    // The mark's faint colour is mixed with the card first and then held to the symbol contrast,
    // not the text contrast used for the labels.
    Icons::apply(m_quoteMark, QStringLiteral("quote.opening"), 18, SymbolWeight::regular,
                 readableOn(composited(faint, card), card, kSymbolContrast));
    m_quoteLabel->setFont(italic(achstyle::font(false, 13)));
    achstyle::setTextColor(m_quoteLabel, primary);
    m_authorRule->setStyleSheet(QStringLiteral("background: %1;").arg(css(achstyle::withAlpha(secondary, 0.4))));
    m_authorLabel->setFont(achstyle::font(false, 11));
    achstyle::setTextColor(m_authorLabel, secondary);
    m_includedLabel->setFont(achstyle::font(false, 10));
    achstyle::setTextColor(m_includedLabel, readable(faint, card));
    Icons::apply(m_previous, QStringLiteral("chevron.left"), 12, SymbolWeight::bold, secondary);
    Icons::apply(m_next, QStringLiteral("chevron.right"), 12, SymbolWeight::bold, secondary);
    m_dots->setColor(secondary);

    m_appNameLabel->setFont(achstyle::font(true, 17));
    achstyle::setTextColor(m_appNameLabel, secondary);
    m_versionLabel->setFont(achstyle::font(false, 11));
    achstyle::setTextColor(m_versionLabel, readable(faint, background));

    m_link->setText(tr("Más apps de Quorvane"));
    m_link->setFont(achstyle::font(true, 11));
    m_link->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(css(readable(ShellStyle::linkColor(ShellStyle::isDark()), background))));
}

void AboutView::updateNameFont()
{
    // The placeholder in the regular italic, a name in bold: told apart at a glance, also where the theme's colours
    // leave no room between the two.
    const bool empty = m_nameField->text().isEmpty();
    // Weight and slant switch together: an empty field is regular and italic, a filled one bold
    // and upright. Setting the font leaves the text alone, so textChanged does not fire again.
    m_nameField->setFont(italic(achstyle::font(!empty, 17), empty));
}

void AboutView::showEvent(QShowEvent* event)
{
    ThemedView::showEvent(event);
    // The name is not in editing mode when the window appears.
    if (QWidget* focus = window()->focusWidget())
        focus->clearFocus();
    // Read again each time the page appears, so a change made while it was hidden shows up.
    m_memberLabel->setText(m_controller->memberLine());
}

void AboutView::hideEvent(QHideEvent* event)
{
    // Hiding the page need not end the editing first, so the text is committed here too.
    // commitName can therefore receive the same name twice.
    m_controller->commitName(m_nameField->text());
    ThemedView::hideEvent(event);
}

void AboutView::resizeEvent(QResizeEvent* event)
{
    // The scroll area is in no layout, so it is stretched over the whole view by hand on each
    // resize.
    m_scroll->setGeometry(rect());
    ThemedView::resizeEvent(event);
}

}  // namespace sondrel
