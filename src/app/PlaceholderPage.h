#pragma once

#include <QString>
#include <QWidget>

namespace sondrel {

// An empty page that holds the place of a view not built yet: the theme's background and the view's
// title, small and muted, in its middle. It restyles itself on "themeDidChange".
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

}  // namespace sondrel
