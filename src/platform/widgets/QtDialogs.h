#pragma once

// The widget presenter of every dialog: message boxes, a one-line prompt, and file panels. With a
// parent widget a dialog is modal to that window only.

#include "platform/Dialogs.h"

namespace sondrel {

class QtDialogs final : public Dialogs {
public:
    int alert(const AlertRequest& request, QWidget* parent = nullptr) override;
    std::optional<QString> prompt(const TextPromptRequest& request, QWidget* parent = nullptr) override;
    QStringList openFilesAndFolders(const FilePanelRequest& request, QWidget* parent = nullptr) override;
    QStringList openFiles(const FilePanelRequest& request, QWidget* parent = nullptr) override;
    std::optional<QString> saveFile(const FilePanelRequest& request, QWidget* parent = nullptr) override;

    // Installs one process-wide instance as Dialogs::shared() (the application does this at start).
    static void installShared();
};

}  // namespace sondrel
