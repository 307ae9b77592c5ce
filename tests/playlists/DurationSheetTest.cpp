/*
 * Drives the duration sheet through its widgets, found by object name, and checks that the labels,
 * the Create button and the store follow. Each change to a control is expected to show in the
 * summary at once, without waiting for events. Creating goes through the Return key and adds one
 * smart playlist built from the current choices, after which the presenter can open another sheet.
 * Without a library nothing can be created, and cancelling leaves the store as it was.
 */
#include "views/playlists/DurationPlaylistViewController.h"

#include "library/LibraryFixture.h"
#include "playlists/PlaylistCatalogue.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

class DurationSheet : public test::LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        QList<Track> tracks;
        // Four songs of 240 s: Rock rated 1 and 2, R&B rated 3 and 4. A minimum of three stars
        // therefore leaves exactly the R&B pair, and five stars leaves nothing.
        for (int i = 0; i < 4; ++i) {
            Track t = makeTrack(QStringLiteral("Tema %1").arg(i));
            t.duration = 240;
            t.genre = i < 2 ? QStringLiteral("Rock") : QStringLiteral("R&B");
            t.rating = i + 1;
            tracks.append(t);
        }
        store().setTracks(tracks);
        m_before = store().smartPlaylists().size();
    }

    // The name must belong to a label inside the sheet, since findChild returns null otherwise and
    // the text is read straight from its result.
    static QString text(QWidget* sheet, const char* name) { return sheet->findChild<QLabel*>(QLatin1String(name))->text(); }
    static QPushButton* button(QWidget* sheet, const char* name) { return sheet->findChild<QPushButton*>(QLatin1String(name)); }
    static QComboBox* popup(QWidget* sheet, const char* name) { return sheet->findChild<QComboBox*>(QLatin1String(name)); }

    // Number of smart playlists before the test acts. Later counts are compared with it, so the
    // tests do not depend on the store starting empty.
    qsizetype m_before = 0;
};

}  // namespace

TEST_F(DurationSheet, SummaryFollowsTheChoicesAndCreateAddsTheSmartPlaylist)
{
    QWidget presenter;
    presenter.show();
    DurationPlaylistViewController* sheet = DurationPlaylistViewController::present(&presenter);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 480);
    EXPECT_FALSE(DurationPlaylistViewController::present(&presenter));  // already presenting

    // Initial state: 1800 / 240 = 7.5, cut to 7, plus one gives 8, more than the four songs there
    // are, hence the warning. Create is off because there is no name yet.
    EXPECT_EQ(text(sheet, "targetValue"), QStringLiteral("30 min"));
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("~8"));
    EXPECT_EQ(text(sheet, "warningLabel"), QStringLiteral("⚠︎ Solo hay 4 canciones con esos criterios"));
    EXPECT_FALSE(button(sheet, "createButton")->isEnabled());

    auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("nameField"));
    name->setText(QStringLiteral("   "));
    EXPECT_FALSE(button(sheet, "createButton")->isEnabled());
    name->setText(QStringLiteral(" Corrida "));
    EXPECT_TRUE(button(sheet, "createButton")->isEnabled());

    popup(sheet, "durationPopup")->setCurrentIndex(0);  // 15 minutes: 900 / 240 → 3, estimate 4
    EXPECT_EQ(text(sheet, "targetValue"), QStringLiteral("15 min"));
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("~4"));
    // Four songs now cover the estimate of four, so there is nothing to warn about.
    EXPECT_TRUE(sheet->findChild<QLabel*>(QStringLiteral("warningLabel"))->isHidden());

    const QList<QCheckBox*> checks = sheet->findChildren<QCheckBox*>();
    ASSERT_EQ(checks.size(), 2);
    // The property keeps the raw genre, which is what goes into the filter; the visible text has
    // the ampersand doubled because Qt reads a single one as a mnemonic marker.
    EXPECT_EQ(checks[0]->property("genre").toString(), QStringLiteral("R&B"));
    EXPECT_EQ(checks[0]->text(), QStringLiteral("R&&B"));  // shown with the ampersand, not as a shortcut
    checks[0]->setChecked(true);
    EXPECT_EQ(sheet->builder().selectedGenres, QSet<QString>{QStringLiteral("R&B")});
    popup(sheet, "ratingPopup")->setCurrentIndex(5);  // five stars: nobody
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("—"));
    EXPECT_EQ(text(sheet, "warningLabel"), QStringLiteral("⚠︎ No hay canciones con esa valoración aún"));
    // The popup index equals the number of stars. Both remaining songs last 240 s, so the estimate
    // stays at 900 / 240, cut to 3, plus one.
    popup(sheet, "ratingPopup")->setCurrentIndex(3);  // three stars: R&B songs rated 3 and 4
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("~4"));

    // The button has to clear the boxes as well as the builder's set, or the two would disagree.
    button(sheet, "allGenresButton")->click();
    EXPECT_FALSE(checks[0]->isChecked());
    EXPECT_TRUE(sheet->builder().selectedGenres.isEmpty());
    checks[1]->setChecked(true);  // Rock: rated 1 and 2, none at three stars
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("—"));
    checks[1]->setChecked(false);
    checks[0]->setChecked(true);

    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and the store can be checked on the next line.
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet, &returnKey);  // Return reaches "Crear"
    ASSERT_EQ(store().smartPlaylists().size(), m_before + 1);
    const SmartPlaylist created = store().smartPlaylists().last();
    EXPECT_EQ(created.name, QStringLiteral("Corrida"));
    ASSERT_EQ(created.rules.size(), 2);
    EXPECT_EQ(created.rules[0].type, RuleType::ratingAtLeast);
    EXPECT_EQ(created.rules[0].value, QStringLiteral("3"));
    EXPECT_EQ(created.rules[1].type, RuleType::genre);
    EXPECT_EQ(created.rules[1].value, QStringLiteral("R&B"));
    EXPECT_EQ(created.limit, 4);
    // mid(1) skips the first symbol of the catalogue; any of the others is accepted.
    EXPECT_TRUE(playlistCatalogue::symbols().mid(1).contains(created.symbolName));
    // The limit is an upper bound: it allows four songs, but two match.
    EXPECT_EQ(store().tracksForSmartPlaylist(created).size(), 2);
    // The sheet may outlive the key press for a while, so the test polls until it is no longer a
    // child of the presenter before opening another.
    EXPECT_TRUE(test::waitUntil([&] { return presenter.findChildren<DurationPlaylistViewController*>().isEmpty(); }));
    EXPECT_TRUE(DurationPlaylistViewController::present(&presenter));  // free again
}

TEST_F(DurationSheet, CancelAndCreateWithoutALibraryAddNothing)
{
    store().setTracks({});
    QWidget presenter;
    presenter.show();
    DurationPlaylistViewController* sheet = DurationPlaylistViewController::present(&presenter);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(text(sheet, "noGenresLabel"), QStringLiteral("No hay géneros en tu biblioteca"));
    EXPECT_EQ(text(sheet, "countValue"), QStringLiteral("—"));
    sheet->findChild<QLineEdit*>(QStringLiteral("nameField"))->setText(QStringLiteral("Algo"));
    EXPECT_FALSE(button(sheet, "createButton")->isEnabled());
    // Called directly, this bypasses the disabled button, so the method has to check the
    // conditions itself.
    sheet->createTapped();  // a beep; the sheet stays
    EXPECT_TRUE(sheet->isVisible());
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(sheet, &returnKey);  // the same through the keyboard
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(store().smartPlaylists().size(), m_before);

    button(sheet, "cancelButton")->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(store().smartPlaylists().size(), m_before);
}
