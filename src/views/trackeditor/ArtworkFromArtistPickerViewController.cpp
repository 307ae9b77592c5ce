/*
 * Collects the candidate tracks once, in the constructor, sizes the popup from their number and
 * then lays out either a short message or a grid four covers wide. One index ties the parts
 * together: a candidate's place in m_candidates is also its button's tag, its grid cell and the
 * argument of pick(), so the list must not change once the view is built. The pictures come
 * through one ThumbnailSlot per button, which sets the icon from a callback. showBeside() places
 * and shows the window; pick() hands over the bytes and closes it.
 */
#include "views/trackeditor/ArtworkFromArtistPickerViewController.h"

#include "artwork/ThumbnailSlot.h"
#include "library/LibraryManager.h"
#include "platform/widgets/Icons.h"
#include "platform/widgets/TransparentScroll.h"
#include "settings/Fonts.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"
#include "shell/widgets/ThemedView.h"
#include "trackedit/ArtistArtworkCandidates.h"
#include "views/trackeditor/TrackEditorLook.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace sondrel {

namespace {

constexpr int kCoverPixels = 240;
constexpr int kCoverSize = 92;

QColor secondaryColor() { return TrackEditorLook::textColor(true); }

QColor primaryColor() { return TrackEditorLook::textColor(false); }

QFont pickerFont(bool bold, double size) { return TrackEditorLook::font(bold, size, FontChoice::system); }

// The opacity comes from `alpha` alone; the colour's own alpha is ignored. #5E6B52 at 0.2 gives
// "rgba(94, 107, 82, 0.2)".
QString rgba(QColor colour, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

}  // namespace

// The candidates must be found before buildView() runs, because both the window size and the grid
// are taken from them. With WA_DeleteOnClose, closing the popup also destroys it, so a pointer to
// it must not be used after that.
ArtworkFromArtistPickerViewController::ArtworkFromArtistPickerViewController(
    const Track& track, std::function<void(const QByteArray&)> onSelect, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_track(track), m_onSelect(std::move(onSelect))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_candidates = trackedit::findArtworkCandidates(m_track, LibraryManager::shared().tracks());
    buildView();
}

// Defined here because the header only forward-declares ThumbnailSlot, and destroying the
// unique_ptr elements needs the complete type.
ArtworkFromArtistPickerViewController::~ArtworkFromArtistPickerViewController() = default;

void ArtworkFromArtistPickerViewController::buildView()
{
    setFixedSize(trackedit::artworkPickerSize(m_candidates.size()));
    ThemeManager* settings = ThemeManager::shared();
    // Without a ThemeManager the palette is the light one.
    setPalette(ShellStyle::windowPalette(settings && settings->currentTheme().isDark(),
                                         ThemedView::colorFor(ThemedView::Role::background)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* root = new ThemedView(ThemedView::Role::background, this);
    outer->addWidget(root);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(16, 14, 16, 0);
    layout->setSpacing(6);

    auto* title = new QLabel(tr("Portadas de ") + m_track.artist, root);
    title->setFont(pickerFont(true, 13));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, primaryColor());
    title->setPalette(palette);
    // The font is set before this line because the text is measured with it. The 32 is the two
    // side margins of 16, taken from the width fixed at the top of this method.
    title->setText(title->fontMetrics().elidedText(title->text(), Qt::ElideRight, width() - 32));
    layout->addWidget(title);

    const QColor secondary = secondaryColor();
    if (m_candidates.isEmpty()) {
        layout->addStretch(1);
        auto* symbol = new QLabel(root);
        Icons::apply(symbol, QStringLiteral("photo.on.rectangle.angled"), 36, SymbolWeight::regular, secondary);
        symbol->setAlignment(Qt::AlignCenter);
        layout->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* message = new QLabel(tr("No hay otras portadas de este artista en tu biblioteca."), root);
        message->setWordWrap(true);
        message->setAlignment(Qt::AlignCenter);
        message->setFont(pickerFont(false, 12));
        QPalette messagePalette = message->palette();
        messagePalette.setColor(QPalette::WindowText, secondary);
        message->setPalette(messagePalette);
        // The full width: a wrapped label placed with an alignment gets the height of one line.
        layout->addWidget(message);
        layout->addStretch(1);
        // Leaves m_buttons and m_thumbnails empty, so coverButtons() returns an empty list here.
        return;
    }

    auto [scroll, document] = makeTransparentScroll(root);
    auto* grid = new QGridLayout(document);
    grid->setContentsMargins(0, 10, 0, 16);
    grid->setSpacing(12);
    grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const QString style = QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; background: %2; }")
                              .arg(rgba(secondary, 0.2), rgba(secondary, 0.08));
    for (int k = 0; k < m_candidates.size(); ++k) {
        const Track& candidate = m_candidates[k];
        auto* button = new QToolButton(document);
        button->setFixedSize(kCoverSize, kCoverSize);
        // Two less than the button, which leaves room for the 1px border on each side.
        button->setIconSize(QSize(kCoverSize - 2, kCoverSize - 2));
        button->setStyleSheet(style);
        button->setProperty("tag", k);
        const QString tip = candidate.album.isEmpty() ? candidate.title : candidate.album;
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        connect(button, &QToolButton::clicked, this, [this, k] { pick(k); });
        // The guard turns a callback that comes after the button is destroyed into a no-op.
        QPointer<QToolButton> target(button);
        auto slot = std::make_unique<ThumbnailSlot>(button, kCoverPixels, [target](const QImage& image) {
            if (!target)
                return;
            const QSize side(kCoverSize - 2, kCoverSize - 2);
            // Fills the square and cuts off the excess: a 240 by 120 image becomes 180 by 90, and
            // the copy keeps its left 90 by 90. A null image clears the icon.
            const QImage filled = image.isNull() ? QImage()
                                                 : image.scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                                                       .copy(QRect(QPoint(0, 0), side));
            target->setIcon(filled.isNull() ? QIcon() : QIcon(QPixmap::fromImage(filled)));
        });
        slot->setTrack(candidate);
        // The popup owns the slots, so they last as long as it does.
        m_thumbnails.push_back(std::move(slot));
        // Index 5 lands in row 1, column 1.
        grid->addWidget(button, k / 4, k % 4);
        m_buttons.append(button);
    }
    scroll->setWidget(document);
    layout->addWidget(scroll, 1);
}

void ArtworkFromArtistPickerViewController::showBeside(QWidget* anchor)
{
    // Centres the popup on the anchor's height: an anchor 30 high and a popup 300 high give an
    // offset of -135 from the anchor's top.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), (anchor->height() - height()) / 2));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires, when the popup is larger than the screen area. It then sits at the left or top
        // edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height())));
    }
    move(at);
    show();
}

void ArtworkFromArtistPickerViewController::pick(int index)
{
    if (index < 0 || index >= m_candidates.size())
        return;
    // A candidate without artwork data leaves the popup open and the callback uncalled.
    const std::optional<QByteArray>& artwork = m_candidates[index].artworkData;
    if (!artwork)
        return;
    if (m_onSelect)
        m_onSelect(*artwork);
    close();
}

}  // namespace sondrel
