#pragma once

// The eight label styles of the administration screens and the styler that remembers which label has
// which style, so that a theme or font-size change restyles them all at once.

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace sondrel {

class LibraryAdminLabel;

enum class LibraryAdminLabelStyle { sheetTitle, heading, title, value, header, footer, status, mono };

// Sets the label's font and text colour for the style from the current theme.
void applyLabelStyle(LibraryAdminLabelStyle style, QLabel* label);

class LibraryAdminStyler {
public:
    // A new label with the text, registered with the style; wrapping when `wraps`.
    LibraryAdminLabel* makeLabel(const QString& text, LibraryAdminLabelStyle style, bool wraps,
                                 QWidget* parent = nullptr);
    // Registers a label made elsewhere and styles it.
    void add(QLabel* label, LibraryAdminLabelStyle style);
    // Styles every registered label again, in order.
    void restyle();
    qsizetype count() const { return m_items.size(); }

private:
    QList<QPair<QPointer<QLabel>, LibraryAdminLabelStyle>> m_items;
};

}  // namespace sondrel
