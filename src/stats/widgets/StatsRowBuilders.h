#pragma once

// The statistics page's building blocks: stacks, tiles, columns, cards, section headers, list cards,
// count labels, week columns, artwork thumbnails, ranked track rows and name/count rows. Each returns a
// new widget built from plain values; none keeps state or observes anything.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace sondrel {

struct Track;
class StatsCardView;

namespace statsrows {

// A one-line label, shortened at the end when narrow.
QLabel* singleLineLabel(const QString& text, const QFont& font, const QColor& color,
                        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A label that wraps its text.
QLabel* wrappingLabel(const QString& text, const QFont& font, const QColor& color,
                      Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

QWidget* statsStack(const QList<QWidget*>& views, int spacing);
QWidget* statsMetricTile(const QString& value, const QString& caption);
// Equal columns with a vertical rule between neighbours.
QWidget* statsColumns(const QList<QWidget*>& views);
StatsCardView* statsCard(QWidget* content, int top, int left, int bottom, int right);
QWidget* statsSectionHeader(const QString& title, const std::optional<QString>& subtitle = std::nullopt,
                            QWidget* accessory = nullptr);
// The rows with a horizontal rule between neighbours, in a card.
StatsCardView* statsListCard(const QList<QWidget*>& rows);
QLabel* statsCountLabel(const QString& text, double pixelSize);
QWidget* statsWeekColumn(const QString& caption, qint64 value, Qt::Alignment alignment);
QWidget* statsArtworkThumbnail(const Track& track);
QWidget* statsTrackRow(int rank, const Track& track);
QWidget* statsNameCountRow(const QString& name, qint64 plays);

// "3. Foo, Bar, 12×"
QString trackRowAccessibleName(int rank, const QString& title, const QString& artist, qint64 plays);

}  // namespace statsrows
}  // namespace sondrel
