#pragma once

// The About window's state: the membership card (shield seed, member name, member-since date, kept
// in the user-defaults store), the carousel of quotations and the texts of the window.

#include "platform/Date.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <array>
#include <cstdint>

namespace sondrel {

class AboutViewController : public QObject {
    Q_OBJECT
public:
    struct Quote {
        const char* quotation;
        const char* song;
        const char* artist;
        const char* version;
    };
    static const std::array<Quote, 5>& quotes();

    static inline const QString userNameKey = QStringLiteral("userName");
    static inline const QString shieldSeedKey = QStringLiteral("shieldSeedInt");
    static inline const QString memberSinceKey = QStringLiteral("memberSinceDate");
    // The maker's web site, opened by the link under the version.
    static inline QUrl makerSiteURL = QUrl(QStringLiteral("https://quorvane.example.org/apps"));

    // Reads the stored seed, or draws and stores a new one; starts at the newest quotation.
    explicit AboutViewController(QObject* parent = nullptr);

    std::int64_t shieldSeed() const { return m_shieldSeed; }
    int quoteIndex() const { return m_quoteIndex; }

    // A new seed from 1 to 999999, stored at once.
    void reloadShield();
    // Stores the name as typed (untrimmed, possibly empty).
    void commitName(const QString& name);
    // The stored name, empty when there is none.
    static QString storedName();

    // The member date: the stored one, or now (stored) the first time the card is shown.
    Date memberSince();
    // "Miembro desde diciembre de 2026".
    QString memberLine();
    static QString memberLine(const Date& date);
    // "Versión 0.1.0": the application's version, the build's when none is set.
    static QString versionLine();

    void previousQuote();
    void nextQuote();
    QString quotationText() const;
    // "artist · "song"".
    QString authorLine() const;
    // "Incluida en Sondrel 1.4".
    QString releaseLine() const;

Q_SIGNALS:
    void shieldSeedChanged();
    void quoteChanged();

private:
    static std::int64_t newSeed();

    std::int64_t m_shieldSeed = 0;
    int m_quoteIndex = 4;
};

}  // namespace sondrel
