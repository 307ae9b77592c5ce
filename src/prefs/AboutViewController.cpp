/*
 * Keeps the state behind the membership card and the quotation carousel. The seed, name and member
 * date live in user defaults; the seed is also held in m_shieldSeed, and a new seed is written to
 * both. The quotation texts are derived from m_quoteIndex on each call, so a view has to reread
 * them after quoteChanged.
 */
#include "prefs/AboutViewController.h"

#include "platform/Random.h"
#include "shell/FeedbackMail.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>

namespace sondrel {

// The order matters: m_quoteIndex starts at 4, the last entry, and the carousel steps count on
// exactly five rows.
const std::array<AboutViewController::Quote, 5>& AboutViewController::quotes()
{
    static const std::array<Quote, 5> table{{
        {"Hay canciones que llegan antes que las palabras.", "Antes de hablar", "Los Faroles del Sur", "1.0"},
        {"Subí el volumen, que la tarde se está yendo.", "Tarde de vereda", "Mara Quintela", "1.1"},
        {"Cada disco guarda la casa donde lo escuchaste.", "Discos viejos", "La Orquesta Mínima", "1.2"},
        {"Si el tema se repite, será que todavía no lo entendí.", "Repetir", "Ciudad Lenta", "1.3"},
        {"Todo lo que suena bien merece una segunda vuelta.", "Segunda vuelta", "Nilda y los Remolinos", "1.4"},
    }};
    return table;
}

AboutViewController::AboutViewController(QObject* parent) : QObject(parent)
{
    if (const auto stored = UserDefaults::standard().integerValue(shieldSeedKey)) {
        m_shieldSeed = *stored;
    } else {
        m_shieldSeed = newSeed();
        UserDefaults::standard().set(shieldSeedKey, qint64(m_shieldSeed));
    }
}

// Adding 1 shifts a draw of 0 to 999998 into the range 1 to 999999.
std::int64_t AboutViewController::newSeed() { return 1 + std::int64_t(Random::below(999999)); }

void AboutViewController::reloadShield()
{
    m_shieldSeed = newSeed();
    UserDefaults::standard().set(shieldSeedKey, qint64(m_shieldSeed));
    Q_EMIT shieldSeedChanged();
}

void AboutViewController::commitName(const QString& name) { UserDefaults::standard().set(userNameKey, name); }

QString AboutViewController::storedName() { return UserDefaults::standard().stringValue(userNameKey).value_or(QString()); }

Date AboutViewController::memberSince()
{
    if (const auto stored = UserDefaults::standard().dateValue(memberSinceKey))
        return *stored;
    // The first call without a stored date writes the current moment, so later calls return that
    // same date.
    const Date now = Clock::now();
    UserDefaults::standard().set(memberSinceKey, QVariant::fromValue(now));
    return now;
}

QString AboutViewController::memberLine() { return memberLine(memberSince()); }

QString AboutViewController::memberLine(const Date& date)
{
    const QLocale spanish(QLocale::Spanish, QLocale::Argentina);
    // Local time decides the month: at UTC-3, an instant just after midnight UTC on the 1st still
    // belongs to the previous month.
    const QDate day = date.toQDateTime().toLocalTime().date();
    // The quotes keep "de" literal; unquoted, its d would be read as the day number.
    return tr("Miembro desde") + QLatin1Char(' ') + spanish.toString(day, QStringLiteral("MMMM 'de' yyyy"));
}

QString AboutViewController::versionLine()
{
    const QString version = QCoreApplication::applicationVersion();
    return tr("Versión") + QLatin1Char(' ') + (version.isEmpty() ? FeedbackMail::buildVersion() : version);
}

void AboutViewController::previousQuote()
{
    // Adding 4 is one step back modulo 5 without a negative index: 4 becomes 3, and 0 becomes 4.
    m_quoteIndex = (m_quoteIndex + 4) % 5;
    Q_EMIT quoteChanged();
}

void AboutViewController::nextQuote()
{
    // Wraps from the last quotation to the first: 4 becomes 0.
    m_quoteIndex = (m_quoteIndex + 1) % 5;
    Q_EMIT quoteChanged();
}

QString AboutViewController::quotationText() const { return QString::fromUtf8(quotes()[m_quoteIndex].quotation); }

QString AboutViewController::authorLine() const
{
    const Quote& quote = quotes()[m_quoteIndex];
    return QString::fromUtf8(quote.artist) + QStringLiteral(" \u00B7 \"") + QString::fromUtf8(quote.song)
           + QLatin1Char('"');
}

QString AboutViewController::releaseLine() const
{
    return tr("Incluida en Sondrel") + QLatin1Char(' ') + QString::fromUtf8(quotes()[m_quoteIndex].version);
}

}  // namespace sondrel
