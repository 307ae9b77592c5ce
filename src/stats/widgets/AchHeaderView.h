#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace sondrel {

// The header of a section of cards: its title at the left, an optional count ("7/25") at the right.
class AchHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit AchHeaderView(QWidget* parent = nullptr);

    void configure(const QString& title, const std::optional<QString>& countText);

    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* countLabel() const { return m_countLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    QLabel* m_titleLabel;
    QLabel* m_countLabel;
};

}  // namespace sondrel
