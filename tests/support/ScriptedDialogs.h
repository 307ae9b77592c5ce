#pragma once

// A dialog presenter for tests: answers come from queues filled by the test, and every request is
// recorded. An unanswered dialog is answered as cancelled and counted in `unexpected`.

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <optional>

namespace sondrel::test {

class ScriptedDialogs final : public Dialogs {
public:
    QQueue<int> alertAnswers;                       // button index per alert
    QQueue<std::optional<QString>> promptAnswers;   // typed text (confirmed) or nothing (cancelled)
    QQueue<QStringList> openAnswers;                // files/folders per open panel (empty: cancelled)
    QQueue<std::optional<QString>> saveAnswers;     // chosen path or nothing

    QList<AlertRequest> alerts;
    QList<TextPromptRequest> prompts;
    QList<FilePanelRequest> openPanels;  // both open kinds
    QList<FilePanelRequest> savePanels;
    int unexpected = 0;
    // Runs while an alert is open, before its answer is taken (a real one runs the event loop meanwhile).
    std::function<void(const AlertRequest&)> whileAlertOpen;

    int alert(const AlertRequest& request, QWidget* parent = nullptr) override;
    std::optional<QString> prompt(const TextPromptRequest& request, QWidget* parent = nullptr) override;
    QStringList openFilesAndFolders(const FilePanelRequest& request, QWidget* parent = nullptr) override;
    QStringList openFiles(const FilePanelRequest& request, QWidget* parent = nullptr) override;
    std::optional<QString> saveFile(const FilePanelRequest& request, QWidget* parent = nullptr) override;
};

}  // namespace sondrel::test
