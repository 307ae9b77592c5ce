/*
 * Tries to hand the feedback message to the desktop and shows an alert with the address when any
 * step fails. The handler test and the opening both go through replaceable function members, which
 * the constructor fills with the xdg-mime query and QDesktopServices. The default query runs a
 * child process and blocks the calling thread while it waits.
 */
#include "app/FeedbackSender.h"

#include "platform/Dialogs.h"
#include "shell/FeedbackMail.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>

namespace sondrel {

namespace {
QString feedbackText(const char* text) { return QCoreApplication::translate("FeedbackSender", text); }
constexpr int kQueryTimeoutMs = 3000;
}  // namespace

FeedbackSender::FeedbackSender()
    : hasMailHandler(&FeedbackSender::systemHasMailHandler),
      openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

void FeedbackSender::send(QWidget* parent) const
{
    const auto url = FeedbackMail::feedbackMailURL();
    // The order matters: the link is opened only after the handler test says yes. An empty
    // function member counts as a failure, because calling it would throw.
    if (!url || !hasMailHandler || !hasMailHandler() || !openUrl || !openUrl(*url))
        showFallbackAlert(parent);
}

bool FeedbackSender::systemHasMailHandler()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/mailto")});
    if (!query.waitForStarted(kQueryTimeoutMs))
        return false;
    if (!query.waitForFinished(kQueryTimeoutMs)) {
        query.kill();
        // Lets the killed process end before query is destroyed. Every wait has its own 3000 ms
        // limit, so the worst case is the sum of them.
        query.waitForFinished(kQueryTimeoutMs);
        return false;
    }
    // A zero exit code with blank output still means that no handler is set.
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

void FeedbackSender::showFallbackAlert(QWidget* parent)
{
    const QString address = FeedbackMail::feedbackAddress();
    AlertRequest alert;
    alert.message = feedbackText("No se puede abrir el correo");
    alert.informative =
        feedbackText("Tu dispositivo no tiene una cuenta de correo configurada. Podés escribirnos directamente a:")
        + QStringLiteral("\n\n") + address;
    alert.buttons = {feedbackText("Copiar dirección"), feedbackText("Cerrar")};
    alert.style = AlertStyle::informational;
    // 0 stands for the first entry of alert.buttons, the copy button, so the order of the labels
    // above matters.
    if (Dialogs::shared().alert(alert, parent) == 0) {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(address);
        }
    }
}

}  // namespace sondrel
