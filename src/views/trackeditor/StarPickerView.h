#pragma once

#include <QList>
#include <QWidget>

class QToolButton;

namespace sondrel {

// Five star buttons; clicking star k lights stars 1 to k. The lowest rating is one star.
class StarPickerView : public QWidget {
    Q_OBJECT
public:
    explicit StarPickerView(int rating, QWidget* parent = nullptr);

    int rating() const { return m_rating; }
    const QList<QToolButton*>& buttons() const { return m_buttons; }
    void tapped(int star);

Q_SIGNALS:
    void ratingChanged(int rating);

private:
    void refresh();

    int m_rating;
    QList<QToolButton*> m_buttons;
};

}  // namespace sondrel
