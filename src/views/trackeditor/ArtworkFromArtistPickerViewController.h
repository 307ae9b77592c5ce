#pragma once

// A small popup offering, as a grid of covers, the artwork of the library's other tracks by the same
// artist; a click hands the cover's bytes to the caller and closes it.

#include "library/Track.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace sondrel {

class ThumbnailSlot;

class ArtworkFromArtistPickerViewController : public QFrame {
    Q_OBJECT
public:
    ArtworkFromArtistPickerViewController(const Track& track, std::function<void(const QByteArray&)> onSelect,
                                          QWidget* parent = nullptr);
    ~ArtworkFromArtistPickerViewController() override;

    // Shows the popup at the right edge of `anchor`.
    void showBeside(QWidget* anchor);
    // The cover button with that index was clicked.
    void pick(int index);

    const QList<Track>& candidates() const { return m_candidates; }
    const QList<QToolButton*>& coverButtons() const { return m_buttons; }

private:
    void buildView();

    Track m_track;
    std::function<void(const QByteArray&)> m_onSelect;
    QList<Track> m_candidates;
    QList<QToolButton*> m_buttons;
    std::vector<std::unique_ptr<ThumbnailSlot>> m_thumbnails;
};

}  // namespace sondrel
