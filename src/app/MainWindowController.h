#pragma once

#include "app/LibraryViewMode.h"
#include "platform/MenuSpec.h"
#include "shell/ContentSource.h"
#include "shell/ShellNotifications.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <QRectF>

#include <functional>
#include <optional>

class QTimer;
class QWidget;

namespace sondrel {

class ContentColumnViewController;
class MainSplitter;
class MainWindow;
class RailViewController;
class RootView;

// Builds the main window (rail, content column, now-playing pane), owns it for the life of the
// process, keeps its minimum sizes, collapses and expands the now-playing pane, follows the theme and
// the opacity setting, and connects the window to the rest of the application.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString windowAutosaveKey = QStringLiteral("Sondrel.MainWindow2");
    static inline const QString splitAutosaveKey = QStringLiteral("Sondrel.MainSplit3");
    static inline const QString& showAlbumNotification = ShellNotifications::showAlbum;
    static inline const QString& showArtistNotification = ShellNotifications::showArtist;

    explicit MainWindowController(QObject* parent = nullptr);
    ~MainWindowController() override;

    MainWindow* window() const { return m_window; }
    RailViewController& rail() const { return *m_rail; }
    ContentColumnViewController& content() const { return *m_content; }
    QWidget* nowPlaying() const { return m_nowPlaying; }
    MainSplitter& split() const { return *m_split; }
    RootView& root() const { return *m_root; }

    // Shows the window, makes it active and brings it to the front.
    void showWindow();

    // ---- now-playing pane ----
    void setNowPlayingCollapsed(bool collapse);
    void toggleNowPlaying();
    bool isNowPlayingCollapsed() const;
    double lastNowPlayingWidth() const { return m_lastNowPlayingWidth; }
    double heightAddedForNowPlaying() const { return m_heightAdded; }
    // The window's minimum content size (724 × 520 collapsed, 724 × 640 with the pane).
    QSize minimumContentSize() const;

    // ---- commands ----
    void focusSearch();
    // A represented value that is a raw view-mode text switches the library's view mode.
    void chooseViewMode(const QVariant& value);
    void showDurationPlaylist();
    QList<MenuSpec> moreMenu() const;
    void showMoreMenu(QWidget* anchor);
    void handleMoreMenu(const MenuSpec& item);
    void showAlbum(const QVariant& object);
    void showArtist(const QVariant& object);

    // ---- status line (the window's subtitle) ----
    QString subtitle() const { return m_subtitle; }
    void setSubtitle(const QString& text);
    // The status line after an import with problems ("3 archivos con problemas al importar").
    static QString importProblemsText(qsizetype count);
    // How long an import's outcome stays in the status line (seconds).
    static inline double importOutcomeSeconds = 10;

    void applyTheme();

    // The screen area the window is kept in (the free part of the window's screen by default): at its first
    // show, when the pane expands, and by its minimum size, which gives way to a smaller area.
    std::function<std::optional<QRectF>()> visibleArea;

private:
    void buildWindow();
    void restoreFrame();
    // At the first show: the restored frame moved (and shrunk) into the screen, the default one centred there.
    void placeOnScreen();
    void followScreen();
    QRect availableArea() const;
    // The height of what sits above the content in the window (the menu bar).
    int menuHeight() const;
    // The room the screen leaves for the content, and where the content frame may lie.
    QSizeF contentRoom() const;
    QRectF contentArea() const;
    void nowPlayingCollapseChanged();
    void updateMinimumSizes();
    void enforceMinimumFrame();
    void observeImportProgress();
    // When an import ends: its problems or its outcome in the status line, and the problem list in an
    // alert over the window once no other dialog is up.
    void reportImportOutcome();
    void showImportProblems(const QStringList& warnings);
    void observeSaveFailures();
    void scheduleAutosave();
    void saveState();
    bool windowMayResize() const;
    QRectF contentFrame() const;
    void setContentFrame(const QRectF& frame);
    // The library section with the list of an album or an artist, the rail on "Biblioteca".
    void openInLibrary(const LibrarySource& source, const QString& title);
    // Keeps the rail on "Biblioteca" when a command took the content there.
    void followContentSection();

    MainWindow* m_window = nullptr;
    RootView* m_root = nullptr;
    RailViewController* m_rail = nullptr;
    ContentColumnViewController* m_content = nullptr;
    QWidget* m_nowPlaying = nullptr;
    MainSplitter* m_split = nullptr;
    QTimer* m_autosave = nullptr;
    double m_lastNowPlayingWidth;
    double m_heightAdded = 0;
    QString m_subtitle;
    QString m_settingsProblem;  // the failed settings write being told, wherever it is shown
    bool m_restoring = false;
    bool m_frameRestored = false;
    bool m_placed = false;
    bool m_followingWindowScreen = false;
    QPointer<QObject> m_followedScreen;
};

}  // namespace sondrel
