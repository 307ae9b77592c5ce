/*
 * Stands in for real dialogs: each call records its request, then takes the oldest answer from its
 * queue, or counts as unexpected and returns the cancelled value when that queue is empty.
 */
#include "support/ScriptedDialogs.h"

namespace sondrel::test {

int ScriptedDialogs::alert(const AlertRequest& request, QWidget*)
{
    alerts.append(request);
    // Called before the queue is looked at, so the callback may still add the answer to this very
    // alert.
    if (whileAlertOpen)
        whileAlertOpen(request);
    if (alertAnswers.isEmpty()) {
        ++unexpected;
        return -1;
    }
    return alertAnswers.dequeue();
}

std::optional<QString> ScriptedDialogs::prompt(const TextPromptRequest& request, QWidget*)
{
    prompts.append(request);
    if (promptAnswers.isEmpty()) {
        ++unexpected;
        return std::nullopt;
    }
    return promptAnswers.dequeue();
}

QStringList ScriptedDialogs::openFilesAndFolders(const FilePanelRequest& request, QWidget*)
{
    openPanels.append(request);
    if (openAnswers.isEmpty()) {
        ++unexpected;
        return {};
    }
    return openAnswers.dequeue();
}

QStringList ScriptedDialogs::openFiles(const FilePanelRequest& request, QWidget* parent)
{
    // Shares the queue and the record, so answers for both kinds must be queued in call order.
    return openFilesAndFolders(request, parent);
}

std::optional<QString> ScriptedDialogs::saveFile(const FilePanelRequest& request, QWidget*)
{
    savePanels.append(request);
    if (saveAnswers.isEmpty()) {
        ++unexpected;
        return std::nullopt;
    }
    return saveAnswers.dequeue();
}

}  // namespace sondrel::test
