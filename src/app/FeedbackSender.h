#pragma once

// "Sugerencias…": opens the feedback message in the user's mail client, or, when no mail client can
// take it, an alert with the address and a button that copies it.

#include <QUrl>

#include <functional>

class QWidget;

namespace sondrel {

class FeedbackSender {
public:
    FeedbackSender();

    // Whether a mail client is configured for mailto links.
    std::function<bool()> hasMailHandler;
    // Hands the link to the desktop; false when that failed.
    std::function<bool(const QUrl&)> openUrl;

    void send(QWidget* parent = nullptr) const;

    // Asks `xdg-mime query default x-scheme-handler/mailto`; false when it names nothing or cannot run.
    static bool systemHasMailHandler();
    // "No se puede abrir el correo" with the address; "Copiar dirección" puts it on the clipboard.
    static void showFallbackAlert(QWidget* parent = nullptr);
};

}  // namespace sondrel
