// Texts and symbols whose colours are not the theme's own read on what is painted behind them, in every built-in
// theme: the smart list's appearance pop-up, the queue pop-up, the administration window's destructive buttons and
// the pane's shuffle, repeat and sleep buttons when on.

#include "admin/widgets/LibraryAdminLayout.h"
#include "admin/widgets/LibraryAdminView.h"
#include "settings/AppTheme.h"
#include "settings/ThemeColors.h"
#include "shell/NowPlayingPresenter.h"
#include "shell/ViewHelpers.h"
#include "views/editors/SmartAppearancePickerViewController.h"
#include "views/editors/SmartPlaylistEditorViewController.h"
#include "views/nowplaying/NowPlayingFixture.h"
#include "views/nowplaying/NowPlayingPane.h"
#include "views/nowplaying/QueuePopover.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace sondrel;

namespace {

QString describe(const AppTheme& theme, const QString& place, const QColor& front, const QColor& back)
{
    return QStringLiteral("%1 (%2): %3 on %4, %5:1")
        .arg(place, theme.id, front.name(QColor::HexArgb), back.name(), QString::number(contrastRatio(front, back), 'f', 2));
}

// The most opaque pixel of a symbol's image: its ink.
QPoint symbolInk(const QImage& image)
{
    QPoint best;
    int alpha = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const int a = qAlpha(image.pixel(x, y)); a > alpha) {
                alpha = a;
                best = QPoint(x, y);
            }
    return best;
}

class ThemeContrast : public test::NowPlayingTest {
protected:
    void SetUp() override
    {
        NowPlayingTest::SetUp();
        m_presenter.resize(600, 500);
        m_presenter.show();
    }

    void select(const AppTheme& theme)
    {
        store().setSelectedThemeID(theme.id);
        postThemeChangeNotifications();
    }

    // Every failure is named with its theme, place and colours; the list is empty when all read.
    QStringList m_failures;
    void expectReadable(const AppTheme& theme, const QString& place, const QColor& front, const QColor& back,
                        double ratio)
    {
        if (contrastRatio(front, back) < ratio)
            m_failures << describe(theme, place, front, back);
    }

    QWidget m_presenter;
};

TEST_F(ThemeContrast, TheSmartListAppearancePopUpReadsOnItsSurface)
{
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        select(theme);
        auto* sheet = SmartPlaylistEditorViewController::present(std::nullopt, &m_presenter);
        ASSERT_TRUE(sheet);
        sheet->toggleAppearancePopover();
        SmartAppearancePickerViewController* picker = sheet->appearancePicker();
        ASSERT_TRUE(picker);
        QWidget* popover = picker->window();
        QCoreApplication::processEvents();
        const QColor surface = popover->palette().color(QPalette::Window);
        // The system's pop-up in the theme's appearance, and its labels readable on it.
        EXPECT_EQ(relativeLuminance(surface) < 0.18, theme.isDark()) << theme.id.toStdString();
        for (QLabel* label : picker->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                expectReadable(theme, label->text(), label->palette().color(label->foregroundRole()), surface,
                               kTextContrast);
        }
        for (QToolButton* symbol : picker->findChildren<QToolButton*>()) {
            if (symbol->property("selected").toBool() || symbol->objectName().startsWith(QLatin1Char('#')))
                continue;  // the chosen symbol is drawn on the list's colour; swatches show colours
            const QImage image = symbol->icon().pixmap(15).toImage();
            QColor tint = image.pixelColor(symbolInk(image));
            tint.setAlpha(255);
            expectReadable(theme, QStringLiteral("símbolo ") + symbol->objectName(), tint,
                           composited(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.15f), surface), kSymbolContrast);
        }
        sheet->close();
        delete sheet;
    }
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ThemeContrast, TheQueuePopUpTakesTheThemesAppearanceAndReads)
{
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        select(theme);
        QueuePopover popover(&m_presenter);
        const QPalette& palette = popover.palette();
        const QColor window = palette.color(QPalette::Window);
        EXPECT_EQ(relativeLuminance(window) < 0.18, theme.isDark()) << theme.id.toStdString();
        for (QLabel* label : popover.findChildren<QLabel*>()) {
            const QString place = label->text().isEmpty() ? QStringLiteral("etiqueta") : label->text();
            expectReadable(theme, place, label->palette().color(label->foregroundRole()), window, kTextContrast);
        }
        for (QPushButton* button : {popover.sortButton(), popover.clearButton()})
            expectReadable(theme, button->text(), button->palette().color(QPalette::Active, QPalette::ButtonText),
                           button->palette().color(QPalette::Button), kTextContrast);
    }
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(QLatin1Char('\n')).toStdString();
}

TEST(QueuePopUpPlacement, StaysWithinTheWindowAcrossWhereItFits)
{
    const QRect screen(0, 0, 1920, 1050);
    struct Case {
        const char* name;
        QRect anchor, window;
        int left;
    };
    const int width = QueuePopover::kWidth;
    const Case cases[] = {
        // The queue button near the right edge of the window: the pop-up ends at the window's edge, not past it.
        {"a la derecha", {1058, 300, 20, 20}, {0, 0, 1240, 780}, 1240 - width},
        {"a la izquierda", {10, 300, 20, 20}, {0, 0, 1240, 780}, 0},
        {"centrado", {600, 300, 20, 20}, {0, 0, 1240, 780}, 610 - width / 2},
        // A window narrower than the pop-up: kept on the screen only.
        {"ventana angosta", {1890, 100, 20, 20}, {1700, 0, 220, 600}, 1920 - width},
    };
    for (const Case& c : cases) {
        const QPoint place = QueuePopover::placeBelow(c.anchor, c.window, screen);
        EXPECT_EQ(place.x(), c.left) << c.name;
        EXPECT_EQ(place.y(), c.anchor.bottom() + 5) << c.name;
    }
}

TEST_F(ThemeContrast, TheDangerZonesButtonsReadInEveryTheme)
{
    LibraryAdminView view;
    applySheetTheme(&view);
    view.show();
    for (const AppTheme& theme : AppTheme::builtInThemes()) {
        select(theme);
        applySheetTheme(&view);
        for (QPushButton* button : {view.parts().deleteMusicButton, view.parts().deleteAllButton}) {
            const QColor front = button->palette().color(QPalette::Active, QPalette::ButtonText);
            expectReadable(theme, button->text(), front, button->palette().color(QPalette::Button), kTextContrast);
            // Still a red.
            EXPECT_GT(front.redF(), 1.5 * std::max(front.greenF(), front.blueF())) << theme.id.toStdString();
        }
    }
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(QLatin1Char('\n')).toStdString();
}

// A button that is on reads as a symbol on the pane and stands out more than one that is off, with the pane's own
// colours and with the theme's.
TEST_F(ThemeContrast, ButtonsThatAreOnStandOutFromThoseThatAreOff)
{
    for (const bool themed : {false, true}) {
        store().setNowPlayingUsesTheme(themed);
        for (const AppTheme& theme : AppTheme::builtInThemes()) {
            select(theme);
            const NowPlayingPalette p = NowPlayingPresenter::palette(&store());
            const QColor on = NowPlayingPresenter::shuffleButton(true, p).tint;
            const QColor off = NowPlayingPresenter::shuffleButton(false, p).tint;
            const QString place = themed ? QStringLiteral("aleatorio (colores del tema)") : QStringLiteral("aleatorio");
            expectReadable(theme, place, on, p.background, kSymbolContrast);
            const double offContrast = contrastRatio(off, p.background);
            if (contrastRatio(on, p.background) < std::min(offContrast * 1.25, 7.0))
                m_failures << describe(theme, place + QStringLiteral(" no resalta sobre apagado"), on, p.background);
        }
    }
    EXPECT_TRUE(m_failures.isEmpty()) << m_failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
