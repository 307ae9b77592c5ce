/*
 * Drives the appearance picker and the icon badge through their widgets and compares what they
 * show with what they report. A picker takes a symbol and a colour; its buttons, colour well and
 * emoji field then change that pair, and onChange hands the new pair to the test. Buttons are
 * identified by object name, which holds the symbol or the upper-case hex colour, and the chosen
 * one is marked by a "selected" property. The two helpers below turn those into plain strings, so
 * one comparison checks the whole row of buttons.
 */
#include "views/editors/SmartAppearancePickerViewController.h"

#include "playlists/PlaylistCatalogue.h"
#include "support/QtPrinters.h"
#include "views/editors/ColorWell.h"
#include "views/editors/SmartIconBadgeView.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

// Collects the names of all marked buttons in list order. Comparing the result with a one-element
// list therefore also proves that no second button stayed marked.
QStringList selected(const QList<QToolButton*>& buttons)
{
    QStringList out;
    for (QToolButton* b : buttons)
        if (b->property("selected").toBool())
            out << b->objectName();
    return out;
}

// Returns the first button with that object name, or null when there is none. An empty name is a
// valid search: it finds the "no icon" button.
QToolButton* named(const QList<QToolButton*>& buttons, const QString& name)
{
    for (QToolButton* b : buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

}  // namespace

TEST(SmartAppearancePicker, DiceSymbolsSwatchesAndWell)
{
    SmartAppearancePickerViewController picker(QStringLiteral("music.note"), QStringLiteral("#5e81f4"));
    QList<std::pair<QString, QString>> reported;
    // Set after construction, so only later changes are recorded here.
    picker.onChange = [&](const QString& s, const QString& c) { reported.append({s, c}); };
    ASSERT_EQ(picker.symbolButtons().size(), 71);
    ASSERT_EQ(picker.swatchButtons().size(), 18);
    EXPECT_EQ(selected(picker.swatchButtons()), QStringList{QStringLiteral("#5E81F4")});  // "Azul" in lower case
    EXPECT_EQ(selected(picker.symbolButtons()), QStringList{QStringLiteral("music.note")});
    EXPECT_EQ(picker.preview()->glyphSymbol(), QStringLiteral("music.note"));

    // The draw is random, so it is repeated; a single round could pass by luck. Each colour must
    // come from the palette, and 30 calls must leave exactly 30 reports.
    for (int i = 0; i < 30; ++i) {
        picker.randomize();
        EXPECT_FALSE(picker.symbol().isEmpty());
        EXPECT_TRUE(std::any_of(playlistCatalogue::palette().cbegin(), playlistCatalogue::palette().cend(),
                                [&](const PaletteColor& c) { return c.hex == picker.colorHex(); }));
    }
    EXPECT_EQ(reported.size(), 30);

    // From the well to the swatches: the picked colour comes back as upper-case hex, which equals
    // a swatch name and so marks it.
    picker.well()->pick(QColor(0x22, 0xC5, 0x5E));
    EXPECT_EQ(picker.colorHex(), QStringLiteral("#22C55E"));
    EXPECT_EQ(selected(picker.swatchButtons()), QStringList{QStringLiteral("#22C55E")});  // "Verde"
    // The opposite direction: clicking a swatch must also move the well to its colour.
    named(picker.swatchButtons(), QStringLiteral("#FFFF00"))->click();
    EXPECT_EQ(picker.well()->color(), QColor(0xFF, 0xFF, 0x00));

    // An emoji is put in first so that the empty field checked below proves "no icon" cleared it.
    // The colour stays at the #FFFF00 clicked before.
    picker.emojiField()->setText(QStringLiteral("🎧"));
    named(picker.symbolButtons(), QString())->click();  // no icon
    EXPECT_EQ(picker.symbol(), QString());
    EXPECT_EQ(picker.emojiField()->text(), QString());
    EXPECT_EQ(picker.preview()->glyphSymbol(), QString());
    EXPECT_EQ(reported.back(), (std::pair{QString(), QStringLiteral("#FFFF00")}));
}

TEST(SmartAppearancePicker, TheEmojiRowFitsTheNarrowPopUp)
{
    SmartAppearancePickerViewController picker(QStringLiteral("music.note"), QStringLiteral("#5e81f4"));
    picker.show();
    ASSERT_EQ(picker.width(), 300);
    // Lets pending layout and resize events run; the geometry read below is final only after them.
    QCoreApplication::processEvents();
    const QLabel* label = nullptr;
    const QPushButton* choose = nullptr;
    for (const QLabel* l : picker.findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Emoji personalizado"))
            label = l;
    for (const QPushButton* b : picker.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Elegir emoji…"))
            choose = b;
    ASSERT_NE(label, nullptr);
    ASSERT_NE(choose, nullptr);
    // Whole texts inside the pop-up's 14-pixel margins: the button as wide as it asks, the label's lines
    // (wrapped where the row is short of room) within its frame.
    EXPECT_GE(choose->width(), choose->sizeHint().width());
    // QRect::right() is left + width - 1, so the added 1 gives the true edge, which may reach 286
    // at most.
    EXPECT_LE(choose->geometry().right() + 1, 300 - 14);
    EXPECT_LE(label->geometry().right() + 1, choose->geometry().left());
    // The rectangle is as wide as the label but 1000 high, so only the width limits the text and
    // the result tells how tall the wrapped lines really are.
    const QRect needed =
        label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 1000), Qt::TextWordWrap, label->text());
    EXPECT_LE(needed.width(), label->width());
    EXPECT_LE(needed.height(), label->height());
}

TEST(SmartAppearancePicker, EmojiFieldAcceptsEmojiFromU0080On)
{
    SmartAppearancePickerViewController picker(QStringLiteral("star.fill"), QStringLiteral("#EF4444"));
    int reports = 0;
    picker.onChange = [&](const QString&, const QString&) { ++reports; };
    QLineEdit* field = picker.emojiField();
    // "a" lies below U+0080: the field is emptied, the symbol stays and nothing is reported.
    field->setText(QStringLiteral("a"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(picker.symbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(reports, 0);
    // With two emoji in the field only the last one is kept, so a new emoji replaces the old one
    // without deleting it first.
    field->setText(QStringLiteral("😀🎸"));
    EXPECT_EQ(field->text(), QStringLiteral("🎸"));
    EXPECT_EQ(picker.symbol(), QStringLiteral("🎸"));
    EXPECT_TRUE(selected(picker.symbolButtons()).isEmpty());
    // Emptying the field by hand does not remove the symbol; in the first test the "no icon"
    // button does that.
    field->setText(QString());
    EXPECT_EQ(picker.symbol(), QStringLiteral("🎸"));
    field->setText(QStringLiteral("🎸7"));
    EXPECT_EQ(field->text(), QStringLiteral("🎸"));
    field->setText(QStringLiteral("©"));
    EXPECT_EQ(picker.symbol(), QStringLiteral("©"));  // accepted here, unlike in the playlist editor
    EXPECT_EQ(reports, 2);
}

TEST(SmartIconBadge, SymbolsEmojiAndTextWithAccents)
{
    SmartIconBadgeView badge(36);
    // Text with an accented letter is no symbol name, yet it is shown as text; the plain ASCII
    // name below gives neither glyph nor text.
    badge.configure(QStringLiteral("música"), QStringLiteral("#1F2937"));
    EXPECT_EQ(badge.emojiText(), QStringLiteral("música"));
    badge.configure(QStringLiteral("no.such.symbol"), QStringLiteral("#1F2937"));
    EXPECT_EQ(badge.glyphSymbol(), QString());  // no fallback here
    EXPECT_EQ(badge.emojiText(), QString());
    badge.configure(QStringLiteral("heart.fill"), QStringLiteral("#EAB308"));
    EXPECT_EQ(badge.glyphSymbol(), QStringLiteral("heart.fill"));
    EXPECT_EQ(badge.glyphTint(), QColor(Qt::black));
    int clicks = 0;
    badge.onClick = [&] { ++clicks; };
    badge.show();
    // A press without a release is enough to fire onClick. sendEvent delivers it before returning,
    // so the count can be read straight away.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), badge.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&badge, &press);
    EXPECT_EQ(clicks, 1);
}
