#pragma once

// The content of the "Acerca de Sondrel" window: the membership card (shield with its re-roll
// button, editable name, member-since line), the quotations carousel, the application's icon, name
// and version, and the link to the maker's other applications. Restyled on every theme change.

#include "shell/widgets/ThemedView.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace sondrel {

class AboutPageDotsView;
class AboutShieldView;
class AboutViewController;

class AboutView : public ThemedView {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

    AboutViewController& controller() const { return *m_controller; }
    AboutShieldView* shieldView() const { return m_shield; }
    QPushButton* diceButton() const { return m_dice; }
    QLineEdit* nameField() const { return m_nameField; }
    QLabel* memberLabel() const { return m_memberLabel; }
    QLabel* quoteLabel() const { return m_quoteLabel; }
    QLabel* authorLabel() const { return m_authorLabel; }
    QLabel* releaseLabel() const { return m_includedLabel; }
    AboutPageDotsView* dots() const { return m_dots; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QLabel* versionLabel() const { return m_versionLabel; }
    QPushButton* linkButton() const { return m_link; }

    QSize sizeHint() const override { return {520, 560}; }

    void applyTheme();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showQuote();
    void updateNameFont();
    QWidget* buildCard(QWidget* parent);

    AboutViewController* m_controller;
    QScrollArea* m_scroll;
    AboutShieldView* m_shield;
    QPushButton* m_dice;
    QLineEdit* m_nameField;
    QLabel* m_memberLabel;
    QWidget* m_card = nullptr;
    QLabel* m_quoteMark = nullptr;
    QLabel* m_quoteLabel = nullptr;
    QWidget* m_authorRule = nullptr;
    QLabel* m_authorLabel = nullptr;
    QLabel* m_includedLabel = nullptr;
    AboutPageDotsView* m_dots = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QLabel* m_iconView;
    QLabel* m_appNameLabel;
    QLabel* m_versionLabel;
    QPushButton* m_link;
};

}  // namespace sondrel
