/*
 * Routes dialogs to the installed presenter, or to a built-in one that answers as cancelled when
 * none is installed. The confirm, inform and text prompt helpers only build requests and read the
 * answers, so they work the same way with either.
 */
#include "platform/Dialogs.h"

#include "platform/Log.h"

#include <QCoreApplication>

namespace sondrel {

namespace {

// Answers every dialog as cancelled, saying so on the console.
class CancellingDialogs final : public Dialogs {
public:
    int alert(const AlertRequest& r, QWidget*) override
    {
        Log::warning(QStringLiteral("Sin presentador de diálogos: alerta \"%1\" sin respuesta").arg(Log::escapeControl(r.message)));
        // Must not be 0, which confirm reads as consent.
        return -1;
    }
    std::optional<QString> prompt(const TextPromptRequest&, QWidget*) override { return std::nullopt; }
    QStringList openFilesAndFolders(const FilePanelRequest&, QWidget*) override { return {}; }
    QStringList openFiles(const FilePanelRequest&, QWidget*) override { return {}; }
    std::optional<QString> saveFile(const FilePanelRequest&, QWidget*) override { return std::nullopt; }
};

CancellingDialogs& cancelling()
{
    static CancellingDialogs instance;
    return instance;
}

// Returns the pointer by reference so that install can assign through it; null stands for the
// cancelling presenter.
Dialogs*& installed()
{
    static Dialogs* current = nullptr;
    return current;
}

bool isBlank(QChar c)
{
    return c.isSpace() || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85);
}

}  // namespace

Dialogs::~Dialogs() = default;

bool Dialogs::confirm(const QString& message, const QString& informative, const QString& confirmTitle,
                      const QString& cancelTitle, AlertStyle style, QWidget* parent)
{
    const QString cancel = cancelTitle.isEmpty() ? QCoreApplication::translate("Dialogs", "Cancelar") : cancelTitle;
    // The confirm title comes first, so only index 0 is consent: the cancel button's 1 and a
    // dismissal's -1 both give false.
    return alert(AlertRequest{message, informative, {confirmTitle, cancel}, style}, parent) == 0;
}

void Dialogs::inform(const QString& message, const QString& informative, AlertStyle style, QWidget* parent)
{
    alert(AlertRequest{message, informative, {QCoreApplication::translate("Dialogs", "Aceptar")}, style}, parent);
}

Dialogs& Dialogs::shared()
{
    Dialogs* current = installed();
    return current ? *current : cancelling();
}

Dialogs* Dialogs::install(Dialogs* dialogs)
{
    Dialogs* previous = installed();
    installed() = dialogs;
    // Null when nothing was installed; handing that back to install restores the same state.
    return previous;
}

std::optional<QString> promptForText(Dialogs& dialogs, const QString& message, const QString& confirmTitle,
                                     const QString& initialText, QWidget* parent)
{
    const auto typed = dialogs.prompt(TextPromptRequest{message, confirmTitle, initialText,
                                                        QCoreApplication::translate("Dialogs", "Cancelar"), QString()},
                                      parent);
    if (!typed)
        return std::nullopt;
    // Narrows the range from both ends, with end exclusive: for "  ab " begin stops at 2 and end
    // at 4, leaving two characters.
    qsizetype begin = 0, end = typed->size();
    while (begin < end && isBlank(typed->at(begin)))
        ++begin;
    while (end > begin && isBlank(typed->at(end - 1)))
        --end;
    // Text of blanks alone moves begin up to end, and an empty entry starts there, so both count
    // as no answer.
    if (begin == end)
        return std::nullopt;
    return typed->mid(begin, end - begin);
}

std::optional<QString> promptForText(const QString& message, const QString& confirmTitle, const QString& initialText,
                                     QWidget* parent)
{
    return promptForText(Dialogs::shared(), message, confirmTitle, initialText, parent);
}

}  // namespace sondrel
