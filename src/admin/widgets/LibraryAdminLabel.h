#pragma once

// A label of the administration screens: plain, wrapping (its height follows the width it is given) or
// truncated in the middle or at its end when space runs out. text() is always the whole text.

#include <QLabel>

namespace sondrel {

class LibraryAdminLabel : public QLabel {
    Q_OBJECT
public:
    explicit LibraryAdminLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setWraps(bool wraps) { setWordWrap(wraps); }
    // Qt::ElideNone (default), Qt::ElideMiddle or Qt::ElideRight.
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elide; }
    // The text as drawn at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_elide = Qt::ElideNone;
};

}  // namespace sondrel
