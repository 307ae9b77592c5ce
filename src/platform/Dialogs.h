#pragma once

// Every alert, text prompt and file panel goes through one replaceable presenter, so that the flows
// behind them run headless with scripted answers. The application installs the widget presenter
// (QtDialogs) at start; until one is installed every dialog is answered as cancelled.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace sondrel {

enum class AlertStyle { informational, question, warning, critical };

struct AlertRequest {
    QString message;      // the bold main text
    QString informative;  // the smaller text below; may be empty
    QStringList buttons;  // first is the default (but see `destructive`); empty means one "Aceptar" button
    AlertStyle style = AlertStyle::warning;
    // A widget shown below the texts, made when the alert is shown and owned by it; presenters without
    // windows never call it.
    std::function<QWidget*()> accessory{};
    // The first button destroys something: the last one is the default instead, so Return does not confirm.
    bool destructive = false;
};

struct TextPromptRequest {
    QString message;
    QString confirmTitle;
    QString initialText;
    QString cancelTitle;  // empty means "Cancelar"
    QString informative;  // the smaller text below the message; may be empty
};

struct FilePanelRequest {
    QString title;
    QString message;          // a line above the files telling what to choose; may be empty
    QString confirmTitle;     // empty: the panel's own
    QString directory;        // where the panel starts; empty: the panel's choice
    QString proposedName;     // save panels: the file name offered
    QStringList nameFilters;  // "Listas M3U (*.m3u *.m3u8)"; empty: every file
    bool allowsMultiple = false;
};

class Dialogs {
public:
    virtual ~Dialogs();

    // Index of the button that ended the alert (0 is the first); -1 when it was dismissed otherwise.
    virtual int alert(const AlertRequest& request, QWidget* parent = nullptr) = 0;
    // The field's text as typed when the confirm button ended the prompt; nothing on any other ending.
    virtual std::optional<QString> prompt(const TextPromptRequest& request, QWidget* parent = nullptr) = 0;
    // Files and folders together ("Agregar música"); empty when cancelled.
    virtual QStringList openFilesAndFolders(const FilePanelRequest& request, QWidget* parent = nullptr) = 0;
    // Existing files; empty when cancelled.
    virtual QStringList openFiles(const FilePanelRequest& request, QWidget* parent = nullptr) = 0;
    // The chosen path to write; nothing when cancelled.
    virtual std::optional<QString> saveFile(const FilePanelRequest& request, QWidget* parent = nullptr) = 0;

    // An alert with a confirm and a cancel button: true when the confirm button (the first) ended it.
    bool confirm(const QString& message, const QString& informative, const QString& confirmTitle,
                 const QString& cancelTitle = QString(), AlertStyle style = AlertStyle::warning,
                 QWidget* parent = nullptr);
    // An alert with one "Aceptar" button.
    void inform(const QString& message, const QString& informative = QString(),
                AlertStyle style = AlertStyle::warning, QWidget* parent = nullptr);

    // The installed presenter (never null).
    static Dialogs& shared();
    // Installs a presenter (not owned); null restores the one that cancels everything. Returns the
    // previous one.
    static Dialogs* install(Dialogs* dialogs);
};

// A one-line prompt with a confirm button (the default) and "Cancelar": the confirmed text trimmed
// of spaces and line breaks at both ends, or nothing when cancelled or when nothing but blanks remain.
std::optional<QString> promptForText(const QString& message, const QString& confirmTitle,
                                     const QString& initialText, QWidget* parent = nullptr);
std::optional<QString> promptForText(Dialogs& dialogs, const QString& message, const QString& confirmTitle,
                                     const QString& initialText, QWidget* parent = nullptr);

// Installs a presenter for the life of a scope, restoring the previous one after.
class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs& dialogs) : m_previous(Dialogs::install(&dialogs)) {}
    ~ScopedDialogs() { Dialogs::install(m_previous); }
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

private:
    Dialogs* m_previous;
};

}  // namespace sondrel
