#pragma once

// The feedback message: a mailto link to the feedback address with a fixed subject and a body of
// diagnostic lines below room for the user's own text.

#include <QString>
#include <QUrl>

#include <optional>

namespace sondrel::FeedbackMail {

// The address the feedback goes to (set at build time, SONDREL_FEEDBACK_ADDRESS).
QString feedbackAddress();
// The project's version this build was made from, "0.1.0" (set at build time).
QString buildVersion();

// Percent-encodes the UTF-8 bytes of every character that is not a Unicode letter, mark or digit
// and not one of "-._~".
QString encode(const QString& text);

// "mailto:" + address (as is) + "?subject=" + encoded subject + "&body=" + encoded body.
QString mailText(const QString& address, const QString& subject, const QString& body);
// The same as a URL; nothing when the text is not a valid URL.
std::optional<QUrl> mailURL(const QString& address, const QString& subject, const QString& body);

// The subject, through the localisation lookup.
QString subject();

// Two empty lines, an em dash, then "Sondrel <version> (<build>)", "<system> <major.minor.patch>"
// and "Canciones: <count>". An empty version or build shows "?".
QString diagnostics(const QString& version, const QString& build, const QString& system, const QString& systemVersion,
                    qsizetype songCount);
// "major.minor.patch" from a version text: missing parts are 0, non-numeric parts are dropped.
QString threePartVersion(const QString& version);

// The whole message for this process: the application's version, the kernel version and the
// library's song count.
std::optional<QUrl> feedbackMailURL();
QString feedbackDiagnostics();

}  // namespace sondrel::FeedbackMail
