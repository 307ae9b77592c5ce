// Renders the application's windows with a small demo library into PNG files, for review.
// Usage: sondrel-screenshots [output folder]   (the offscreen platform is used unless one is set)
//
// The scenes are those of tests/support/WindowScenes; add scenes there as windows are built.

#include "support/WindowScenes.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MainWindowController.h"
#include "platform/UserDefaults.h"
#include "prefs/widgets/ThemeEditorView.h"
#include "settings/ThemeManager.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTextStream>

using namespace sondrel;

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // A desktop of the usual size rather than the offscreen platform's 800 × 600: windows keep inside their screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screen = home.filePath(QStringLiteral("screen.json"));
        QFile file(screen);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.toUtf8());
    }
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.path() + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(variable, path.toUtf8());
    }
    // No session bus: the screenshots must not reach the desktop's services.
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());

    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    UserDefaults::reloadForTesting();
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(output);

    if (!scenes::writeDemoLibrary()) {
        QTextStream(stderr) << "could not write the demo library\n";
        return 1;
    }

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    MainWindowController& main = *delegate.mainWindowController();
    scenes::useDesktopArea(main);
    scenes::settle(500);

    int failures = 0;
    for (const scenes::Scene& scene : scenes::screenshotScenes()) {
        if (!scene.themeID.isEmpty())
            ThemeManager::shared()->setSelectedThemeID(scene.themeID);
        QWidget* target = scene.prepare(main);
        if (!target)
            target = main.window();
        scenes::settle();
        const QString path = QDir(output).filePath(scene.name + QStringLiteral(".png"));
        const QPixmap image = target->grab();
        if (image.isNull() || !image.save(path)) {
            QTextStream(stderr) << "could not save " << path << "\n";
            ++failures;
            continue;
        }
        QTextStream(stdout) << path << "\n";
        if (auto* menu = qobject_cast<QMenu*>(target))
            menu->close();
        if (auto* sheet = qobject_cast<ThemeEditorView*>(target))
            sheet->close();
    }
    return failures == 0 ? 0 : 1;
}
