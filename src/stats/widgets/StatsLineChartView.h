#pragma once

#include "platform/Date.h"

#include <QList>
#include <QWidget>

namespace sondrel {

// Plays per day as a smooth line over a filled area, with a grid of whole numbers and a date label
// every seven days.
class StatsLineChartView : public QWidget {
    Q_OBJECT
public:
    explicit StatsLineChartView(QWidget* parent = nullptr);

    // Element i of each belongs to point i; nothing is drawn unless both have the same length of at least 2.
    void setSeries(const QList<Date>& dates, const QList<qint64>& values);
    const QList<Date>& dates() const { return m_dates; }
    const QList<qint64>& values() const { return m_values; }

    // "14 dic": the day and the short month of `date` in the user's time zone.
    static QString dateLabel(Date date);

    QSize sizeHint() const override { return QSize(300, 170); }
    QSize minimumSizeHint() const override { return QSize(0, 170); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Date> m_dates;
    QList<qint64> m_values;
};

}  // namespace sondrel
