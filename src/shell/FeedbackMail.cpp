/*
 * Builds the feedback link from the process's own data. feedbackMailURL gathers the address, the
 * translated subject and the diagnostic lines, and mailURL has mailText join them, with subject
 * and body percent-encoded, before parsing the result strictly. The diagnostics take their version
 * from the running application first and from the build's macro second.
 */
#include "shell/FeedbackMail.h"

#include "library/LibraryManager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#ifndef SONDREL_FEEDBACK_ADDRESS
#define SONDREL_FEEDBACK_ADDRESS "sondrel@example.org"
#endif
#ifndef SONDREL_VERSION
#define SONDREL_VERSION ""
#endif
#ifndef SONDREL_BUILD_NUMBER
#define SONDREL_BUILD_NUMBER ""
#endif

namespace sondrel::FeedbackMail {

namespace {
// Takes whole code points, so letters beyond the 16-bit range are classified correctly instead of
// as two surrogates.
bool allowed(char32_t c)
{
    if (c == U'-' || c == U'.' || c == U'_' || c == U'~')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString tr(const char* text) { return QCoreApplication::translate("FeedbackMail", text); }
}  // namespace

QString feedbackAddress() { return QStringLiteral(SONDREL_FEEDBACK_ADDRESS); }

QString buildVersion() { return QStringLiteral(SONDREL_VERSION); }

// Letters outside ASCII pass through unescaped, so "ñ" stays as it is, while a space becomes %20
// and an em dash, three bytes in UTF-8, becomes %E2%80%94.
QString encode(const QString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Only a size hint: an escaped byte takes three characters, and a character of several bytes
    // can exceed it, in which case the string grows.
    out.reserve(text.size() * 3);
    for (char32_t c : text.toUcs4()) {
        if (allowed(c)) {
            out += QString::fromUcs4(&c, 1);
            continue;
        }
        for (unsigned char byte : QString::fromUcs4(&c, 1).toUtf8()) {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[byte >> 4]);
            out += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return out;
}

QString mailText(const QString& address, const QString& subject, const QString& body)
{
    // Encoding turns "&", "=", "?", "#" and "%" inside the texts into escapes, so they can't end a
    // field early. The address gets no such treatment and must already be fit for a URL.
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + encode(subject)
           + QStringLiteral("&body=") + encode(body);
}

std::optional<QUrl> mailURL(const QString& address, const QString& subject, const QString& body)
{
    // Strict mode rejects malformed text, where the default tolerant mode would try to repair it.
    QUrl url(mailText(address, subject, body), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("mailto"))
        return std::nullopt;
    return url;
}

QString subject() { return tr("Sondrel — Sugerencia"); }

QString diagnostics(const QString& version, const QString& build, const QString& system, const QString& systemVersion,
                    qsizetype songCount)
{
    const auto orUnknown = [](const QString& text) { return text.isEmpty() ? QStringLiteral("?") : text; };
    const QStringList lines{
        QString(),
        QString(),
        QStringLiteral("—"),
        QStringLiteral("Sondrel ") + orUnknown(version) + QStringLiteral(" (") + orUnknown(build) + QLatin1Char(')'),
        system + QLatin1Char(' ') + systemVersion,
        tr("Canciones") + QStringLiteral(": ") + QString::number(songCount),
    };
    // encode later turns these line breaks into %0A.
    return lines.join(QLatin1Char('\n'));
}

// Reads the leading digits of up to three dot-separated pieces and stops at the first piece
// without any. "6.8.0-45-generic" gives "6.8.0"; "6.x.3" gives "6.0.0", since the 3 is not
// reached. A number too large for int counts as 0.
QString threePartVersion(const QString& version)
{
    int parts[3] = {0, 0, 0};
    static const QRegularExpression leadingNumber(QStringLiteral("^(\\d+)"));
    const QStringList pieces = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        const auto match = leadingNumber.match(pieces[i]);
        if (!match.hasMatch())
            break;
        parts[i] = match.captured(1).toInt();
    }
    return QStringLiteral("%1.%2.%3").arg(parts[0]).arg(parts[1]).arg(parts[2]);
}

QString feedbackDiagnostics()
{
    // The version set on the application object wins; the one compiled in serves only when that is
    // empty.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = buildVersion();
    return diagnostics(version, QStringLiteral(SONDREL_BUILD_NUMBER),
                       QStringLiteral("Linux"), threePartVersion(QSysInfo::kernelVersion()),
                       LibraryManager::shared().tracks().size());
}

std::optional<QUrl> feedbackMailURL() { return mailURL(feedbackAddress(), subject(), feedbackDiagnostics()); }

}  // namespace sondrel::FeedbackMail
