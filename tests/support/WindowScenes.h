#pragma once

// The application's windows prepared as a user sees them, with the demo library loaded: each scene puts the running
// application into a state and names the widget that shows it. The screenshot program renders them into files;
// tests judge what they draw.

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace sondrel {
class MainWindowController;
}

namespace sondrel::scenes {

struct Scene {
    QString name;
    // The theme the screenshot program shows the scene in; empty: the one the scenes before it left.
    QString themeID;
    // Prepares the application and returns the widget to capture (null: the main window).
    std::function<QWidget*(MainWindowController&)> prepare;
};

// Processes events for the given time, so that the windows lay themselves out and paint.
void settle(int milliseconds = 300);

// Writes the demo library into the application-support folder as the screenshots show it (covers on every song,
// playable files, three months of plays). False when it could not be written.
bool writeDemoLibrary();
// The main window at the size of a usual desktop rather than the offscreen platform's 800 x 600.
void useDesktopArea(MainWindowController& main);

// Paints the window once, so that each row and pane asks for its artwork, and waits until the decoded images are in
// the artwork cache: a picture taken next shows the covers rather than the placeholders drawn meanwhile.
void settleArtwork(QWidget* window);

// Every scene, in the order the screenshot program renders them (a scene may build on the one before).
QList<Scene> screenshotScenes();
// The scene of that name, or a scene that prepares nothing when there is none.
Scene scene(const QString& name);

// The window with a pop-up drawn where it stands, on a canvas that shows any part of it past the window (magenta).
QWidget* withPopup(QWidget* window, QWidget* popup);
// Closes the sheets a scene opened over the main window, and a queue pop-up left up.
void closeSheets(MainWindowController& main);

}  // namespace sondrel::scenes
