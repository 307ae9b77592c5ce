/*
 * Shows a fixed set of emoji as buttons in a pop-up under a text field. A click inserts the emoji
 * at the field's cursor, which fires the field's textChanged, and then closes the pop-up, which
 * deletes itself.
 */
#include "views/editors/EmojiPalette.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>

namespace sondrel {

const QStringList& EmojiPalette::emoji()
{
    // Split at spaces, not by character: some entries, such as the flag and those with a variation
    // selector, are several code points long.
    static const QStringList list = QString::fromUtf8(
        "🎧 🎵 🎶 🎤 🎸 🎹 🎷 🎺 🎻 🥁 📻 💿 "
        "❤️ 💜 💙 💚 💛 🧡 🖤 🤍 ⭐ ✨ 🔥 ⚡ "
        "😀 😎 🥳 😴 🤘 👍 🙌 💃 🕺 🏃 🧘 🏋️ "
        "☀️ 🌙 🌈 🌊 🌲 🌸 🍂 ❄️ ☕ 🍷 🍕 🎉 "
        "🚗 ✈️ 🏖️ 🏔️ 🏠 📚 🎮 🎬 🌍 🇦🇷 🐶 🐱")
                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}

EmojiPalette::EmojiPalette(QLineEdit* field) : QWidget(field, Qt::Popup), m_field(field)
{
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(2);
    QFont font = this->font();
    // The emoji font is tried first, the widget's own family after it.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), font.family()});
    font.setPixelSize(20);
    const QStringList& all = emoji();
    for (int i = 0; i < all.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFont(font);
        button->setText(all[i]);
        button->setFixedSize(34, 34);
        connect(button, &QToolButton::clicked, this, [this, text = all[i]] {
            if (m_field)
                m_field->insert(text);
            close();
        });
        // Twelve to a row: entry 13 lands in row 1, column 1.
        grid->addWidget(button, i / 12, i % 12);
    }
}

EmojiPalette* EmojiPalette::open(QLineEdit* field)
{
    auto* palette = new EmojiPalette(field);
    // Sized before it is placed 4 pixels below the field. The field must not be null.
    palette->adjustSize();
    palette->move(field->mapToGlobal(QPoint(0, field->height() + 4)));
    palette->show();
    return palette;
}

}  // namespace sondrel
