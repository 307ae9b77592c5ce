#pragma once

#include "platform/Date.h"
#include "stats/AchBadge.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace sondrel {

class AchGlyphView;
class AchProgressBar;

// The content of the popover a card opens: the glyph, name and detail of the badge, then either
// "¡Ya lo ganaste!" with the unlock date, or a progress bar with its text.
class AchDetailView : public QWidget {
    Q_OBJECT
public:
    AchDetailView(const AchEntry& entry, std::optional<Date> unlockDate, QWidget* parent = nullptr);

    const AchEntry& entry() const { return m_entry; }
    AchGlyphView* glyph() const { return m_glyph; }
    AchProgressBar* progressBar() const { return m_bar; }  // null for earned badges and without progress
    QLabel* dateLabel() const { return m_dateLabel; }      // null without a date
    QLabel* progressLabel() const { return m_progressLabel; }

    // "Desbloqueado el 14 dic 2026": the local date, medium length, no time.
    static QString unlockText(Date date);
    // A wrapping, centred, non-selectable label of a fixed width.
    static QLabel* detailLabel(const QString& text, const QFont& font, const QColor& color, int width,
                               QWidget* parent);

private:
    AchEntry m_entry;
    AchGlyphView* m_glyph = nullptr;
    AchProgressBar* m_bar = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_progressLabel = nullptr;
};

}  // namespace sondrel
