#pragma once

// The application's commands by name, as the main menu and the rail's "Más" menu send them: player
// steps, the "Agregar música" import, the queue commands on the active song list, the auxiliary
// windows, the main window's own commands, the feedback mail and the standard window and editing
// commands.

#include "app/FeedbackSender.h"
#include "platform/MenuSpec.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

class QWidget;

namespace sondrel {

class MainWindowController;

class AppCommands : public QObject {
    Q_OBJECT
public:
    explicit AppCommands(std::function<MainWindowController*()> mainWindow, QObject* parent = nullptr);

    // Runs a menu item: a settings item writes its setting, any other sends its command. False when
    // nothing answers the item's command.
    bool perform(const MenuSpec& item);
    bool perform(const QString& command, const QVariant& value = {});
    bool handles(const QString& command) const { return m_handlers.count(command) > 0; }

    // Fills the shell's empty command slots ("Agregar música…", "Importar lista M3U…", the feedback
    // mail) so that the rail's "Más" menu reaches these commands too.
    void plugIntoShell();
    // Empties the slots plugIntoShell filled.
    void unplugFromShell();

    // "Agregar música": the files-and-folders panel, then the import of what was chosen.
    void addMusic();
    // Imports files and folders as the files the desktop hands over are imported.
    static void importPaths(const QStringList& paths);
    void addSelectionToQueue();
    void addAllToQueue();
    void showPreferences();
    void sendFeedback();
    // "Ocultar Sondrel": minimizes the application's windows and hides its tool windows (the mini
    // player), which come back when the application is active again or its main window is shown.
    void hideApplication();
    // The main window shown (back from minimized) and the tool windows the hide put away.
    void showMainWindow();

    FeedbackSender& feedback() { return m_feedback; }

private:
    QWidget* mainWindowWidget() const;
    void runEditCommand(const char* slot);
    void showHiddenTools();

    std::function<MainWindowController*()> m_mainWindow;
    std::map<QString, std::function<void(const QVariant&)>> m_handlers;
    FeedbackSender m_feedback;
    QStringList m_plugged;
    QList<QPointer<QWidget>> m_hiddenTools;
};

}  // namespace sondrel
