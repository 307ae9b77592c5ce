/*
 * Draws one badge of the rail with its optional name, and hands clicks and menu requests to the
 * callbacks its owner sets. configure() settles size, colours and whether the name takes two
 * lines; layoutChildren() then places the badge and label from that result, and again on every
 * resize.
 */
#include "views/rail/RailPlaylistItemView.h"

#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ViewHelpers.h"
#include "views/editors/EditorStyle.h"
#include "views/playlists/PlaylistBadgeView.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace sondrel {

namespace {
constexpr int kBadge = 48;
constexpr int kNameHeight = 15;
constexpr int kNameInset = 8;
}  // namespace

bool RailPlaylistItemView::namesShown()
{
    const ThemeManager* store = ThemeManager::shared();
    return !store || store->playlistRailShowNames();
}

// The same two widths appear in configure() and must match, since the rail sizes its column from
// this one.
int RailPlaylistItemView::itemWidth() { return namesShown() ? 104 : 76; }

RailPlaylistItemView::RailPlaylistItemView(const LibrarySource& source, QWidget* parent)
    : QWidget(parent), m_source(source), m_badge(new PlaylistBadgeView(kBadge, this)), m_nameLabel(new QLabel(this))
{
    m_nameLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    setCursor(Qt::PointingHandCursor);
}

void RailPlaylistItemView::configure(const QUuid& id, const QString& name, const QString& symbol,
                                     const QString& colorHex, bool selected)
{
    m_name = name;
    m_selected = selected;
    const bool names = namesShown();
    const int width = names ? 104 : 76;
    m_nameLabel->setVisible(names);
    // A name too long for one line takes a second, broken at a space, rather than being cut; only a name
    // that does not fit two lines either is cut at its end.
    const QFont font = editorStyle::font(selected, 11);
    const QFontMetrics metrics(font);
    // With names shown the label is 104 - 16 = 88 wide. The name gets two lines when it overflows
    // 88, its longest word still fits, and the wrapped height stays under three lines: at a font
    // height of 14, 28 passes and 42 does not.
    const int labelWidth = width - 2 * kNameInset;
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, labelWidth, 0), Qt::AlignHCenter | Qt::TextWordWrap, name);
    m_twoLineName = metrics.elidedText(name, Qt::ElideRight, labelWidth) != name && wrapped.width() <= labelWidth
                    && wrapped.height() < 3 * metrics.height();
    m_nameLabel->setFont(font);
    m_nameLabel->setWordWrap(m_twoLineName);
    const int nameHeight = m_twoLineName ? 2 * kNameHeight : kNameHeight;
    // One line gives 4 + 48 + 5 + 15 + 4 = 76, two give 91, and no name gives 56. Resizing can run
    // layoutChildren(), so the name, font and line count are set before this.
    setFixedSize(width, names ? 4 + kBadge + 5 + nameHeight + 4 : 4 + kBadge + 4);

    const ThemeManager* store = ThemeManager::shared();
    m_badge->configure(symbol, store ? playlistColor(*store, id, colorHex) : hexColor(colorHex));
    m_badge->setBorder(selected ? 2.5 : 0, editorStyle::accent());

    QPalette palette = m_nameLabel->palette();
    palette.setColor(QPalette::WindowText, selected ? editorStyle::primaryText() : editorStyle::secondaryText());
    m_nameLabel->setPalette(palette);
    setAccessibleName(name);
    setToolTip(name);  // the label may be cut or hidden
    // Needed even when the size stayed the same and no resize came, as the name or font may
    // differ.
    layoutChildren();
}

void RailPlaylistItemView::layoutChildren()
{
    m_badge->move((width() - kBadge) / 2, 4);
    const int labelWidth = std::max(0, width() - 2 * kNameInset);
    m_nameLabel->setGeometry(kNameInset, 4 + kBadge + 5, labelWidth, m_twoLineName ? 2 * kNameHeight : kNameHeight);
    m_nameLabel->setText(m_twoLineName ? m_name
                                       : m_nameLabel->fontMetrics().elidedText(m_name, Qt::ElideRight, labelWidth));
}

void RailPlaylistItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void RailPlaylistItemView::mousePressEvent(QMouseEvent* event)
{
    // The rail may replace this badge during the call, so no member is touched afterwards.
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    event->accept();
}

void RailPlaylistItemView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!menuProvider)
        return;
    if (QMenu* menu = menuProvider())
        menu->popup(event->globalPos());
}

}  // namespace sondrel
