/*
 * Drives a rail of section buttons and checks which section it highlights, what it reports through
 * onSelect and onMore, how a theme change restyles its buttons and how a long title is cut. Clicks
 * are synthetic mouse presses sent by press(), and the highlight is read back from the buttons by
 * highlighted(), so the tests can compare it with what the rail answers in selected(). The theme
 * manager is reset around each test, since one of them changes the theme and the accent.
 */
#include "app/RailButton.h"
#include "app/RailViewController.h"
#include "platform/NotificationCenter.h"
#include "settings/ThemeColors.h"
#include "settings/ThemeManager.h"
#include "shell/ShellStyle.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>

using namespace sondrel;

namespace {

class RailViewControllerTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // After the base's set-up, and in TearDown before the base's own, so both resets run while
        // the isolated environment is in place.
        ThemeManager::resetForTesting();
    }
    void TearDown() override
    {
        ThemeManager::resetForTesting();
        IsolatedTest::TearDown();
    }
    static void press(QWidget* widget)
    {
        // There is no release event, yet the callbacks are expected as soon as this returns: the
        // buttons have to act on the press itself.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    static QList<RailSection> highlighted(const RailViewController& rail)
    {
        // A list rather than one section, so that two buttons lit at once, or none, fail the
        // comparison.
        QList<RailSection> sections;
        for (RailSection section : railSection::allCases())
            if (rail.button(section)->isSelected())
                sections << section;
        return sections;
    }
};

TEST_F(RailViewControllerTest, FourButtonsWithTitlesAndSymbolsStartingAtLibrary)
{
    RailViewController rail;
    EXPECT_EQ(rail.width(), 104);
    const QList<std::pair<QString, QString>> expected{{"Biblioteca", "music.note"},
                                                      {"Listas", "music.note.list"},
                                                      {"Inteligentes", "wand.and.stars"},
                                                      {"Más", "ellipsis"}};
    const auto sections = railSection::allCases();
    // Asserted, because the loop indexes both lists up to 3.
    ASSERT_EQ(sections.size(), 4);
    for (int i = 0; i < 4; ++i) {
        RailButton* button = rail.button(sections[i]);
        EXPECT_EQ(button->title(), expected[i].first);
        EXPECT_EQ(button->symbol(), expected[i].second);
        EXPECT_EQ(button->size(), QSize(80, 74));
        EXPECT_EQ(button->accessibleName(), expected[i].first);
    }
    EXPECT_EQ(highlighted(rail), QList<RailSection>{RailSection::library});
    // The raw values run from 0 to 3; 4 and -1 lie just outside and give no section.
    EXPECT_EQ(railSection::fromRaw(2), RailSection::smart);
    EXPECT_FALSE(railSection::fromRaw(4));
    EXPECT_FALSE(railSection::fromRaw(-1));
}

TEST_F(RailViewControllerTest, ClicksReportSectionsAndMasIsNeverHighlighted)
{
    RailViewController rail;
    QList<RailSection> reported;
    QList<QWidget*> anchors;
    rail.onSelect = [&](RailSection section) { reported << section; };
    rail.onMore = [&](QWidget* anchor) { anchors << anchor; };

    press(rail.button(RailSection::playlists));
    EXPECT_EQ(highlighted(rail), QList<RailSection>{RailSection::playlists});
    // Pressing the section already selected reports it again, so the list holds playlists twice.
    press(rail.button(RailSection::playlists));
    EXPECT_EQ(reported, (QList<RailSection>{RailSection::playlists, RailSection::playlists}));

    // This button hands itself over as the anchor and leaves the selection where it was.
    press(rail.button(RailSection::more));
    EXPECT_EQ(anchors, QList<QWidget*>{rail.button(RailSection::more)});
    EXPECT_EQ(highlighted(rail), QList<RailSection>{RailSection::playlists});
    EXPECT_EQ(rail.selected(), RailSection::playlists);

    // Selecting this section from code is ignored too. The next call moves the highlight to smart
    // without reporting, so the count of reports at the end is still the 2 from the presses.
    rail.select(RailSection::more, true);
    EXPECT_EQ(rail.selected(), RailSection::playlists);
    rail.select(RailSection::smart, false);
    EXPECT_EQ(highlighted(rail), QList<RailSection>{RailSection::smart});
    EXPECT_EQ(reported.size(), 2);
}

TEST_F(RailViewControllerTest, ThemeChangeRestylesSelectedButtonBoldInTheAccent)
{
    ThemeManager store;
    // Built before the theme changes, so the styles read below come from restyling and not from
    // construction.
    RailViewController rail;
    store.setCustomAccentHex(QStringLiteral("#FF0000"));
    store.setSelectedThemeID(QStringLiteral("sage_light"));
    NotificationCenter::shared().post(Notifications::themeDidChange);
    RailButton* library = rail.button(RailSection::library);
    RailButton* lists = rail.button(RailSection::playlists);
    QList<QLabel*> libraryLabels = library->findChildren<QLabel*>();
    QList<QLabel*> listLabels = lists->findChildren<QLabel*>();
    ASSERT_EQ(libraryLabels.size(), 2);
    EXPECT_TRUE(libraryLabels[1]->font().bold());
    EXPECT_FALSE(listLabels[1]->font().bold());
    // In the accent's hue, as far as it reads on the selection's tint of it.
    const QColor title = libraryLabels[1]->palette().color(QPalette::WindowText);
    const QColor accent(store.accentHex());
    // Hue is a fraction of the colour circle, so 0.03 allows about 11 degrees.
    EXPECT_NEAR(title.hsvHueF(), accent.hsvHueF(), 0.03) << qPrintable(title.name());
    // The accent at 16% is laid over the shell's background first, as the contrast is measured
    // between opaque colours.
    QColor pill = accent;
    pill.setAlphaF(0.16f);
    EXPECT_GE(contrastRatio(title, composited(pill, ShellStyle::background())), kTextContrast) << qPrintable(title.name());
}

TEST_F(RailViewControllerTest, LongTitleIsCutAtTheTail)
{
    RailButton button(QStringLiteral("Una sección con un título muy largo"), QStringLiteral("music.note"));
    EXPECT_TRUE(button.shownTitle().endsWith(QChar(0x2026)));
    EXPECT_TRUE(button.shownTitle().startsWith(QStringLiteral("Una")));
    // The whole title can still be read.
    EXPECT_EQ(button.toolTip(), QStringLiteral("Una sección con un título muy largo"));
    // The sections' own titles are shown whole, selected (bold) or not.
    for (RailSection section : {RailSection::library, RailSection::playlists, RailSection::smart, RailSection::more})
        for (bool selected : {false, true}) {
            // Bold text is usually wider, so a title that fits unselected could still be cut once
            // selected.
            RailButton button(railSection::title(section), QStringLiteral("music.note"));
            button.setSelected(selected);
            EXPECT_EQ(button.shownTitle(), railSection::title(section)) << selected;
        }
    RailButton shortTitle(QStringLiteral("Más"), QStringLiteral("ellipsis.circle"));
    EXPECT_EQ(shortTitle.shownTitle(), QStringLiteral("Más"));
    // The tool tip is there only for a title that was cut.
    EXPECT_TRUE(shortTitle.toolTip().isEmpty());
}

}  // namespace
