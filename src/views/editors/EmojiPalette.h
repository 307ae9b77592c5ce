#pragma once

// The character palette for emoji: a small pop-up grid; a click types the emoji into the text field
// that has the focus, as typing it would.

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace sondrel {

class EmojiPalette : public QWidget {
    Q_OBJECT
public:
    // Opens the palette near `field`, typing into it.
    static EmojiPalette* open(QLineEdit* field);

    static const QStringList& emoji();

private:
    explicit EmojiPalette(QLineEdit* field);

    QPointer<QLineEdit> m_field;
};

}  // namespace sondrel
