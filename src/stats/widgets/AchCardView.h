#pragma once

#include "stats/AchBadge.h"

#include <QAbstractButton>
#include <QColor>

class QLabel;

namespace sondrel {

class AchGlyphView;

// One badge as a card of the achievements window: its glyph and name on a rounded, tinted background.
// The whole card is one button: clicks anywhere on it reach it, not its parts.
class AchCardView : public QAbstractButton {
    Q_OBJECT
public:
    explicit AchCardView(QWidget* parent = nullptr);

    void configure(const AchEntry& entry, bool large);

    bool earned() const { return m_earned; }
    QColor tint() const { return m_tint; }
    AchGlyphView* glyph() const { return m_glyph; }
    QLabel* nameLabel() const { return m_nameLabel; }
    // The tooltip text for an entry: the detail, then "¡Ya lo ganaste!" or the progress text on a new line.
    static QString toolTipText(const AchEntry& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    AchGlyphView* m_glyph;
    QLabel* m_nameLabel;
    QString m_name;  // the full name; the label may show it cut
    bool m_earned = false;
    QColor m_tint;
};

}  // namespace sondrel
