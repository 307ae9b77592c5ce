/*
 * Turns tracks, lists and artwork into short texts that can be compared for equality. Match keys
 * join folded text with bars, while signatures join unfolded fields with a separator and hash
 * them. Numbers first pass through roundedDuration, decimalText or QString::number, so equal
 * values give equal text. The fold table and the device name are built on first use and then kept;
 * nothing else here holds state.
 */
#include "sync/SyncKeys.h"

#include "sync/CloudRecordTypes.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSysInfo>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>

namespace sondrel::SyncKeys {

namespace {
// Keeps field borders in the hashed text: "ab", "c" and "a", "bc" would otherwise run together
// into the same input.
const QChar kUnit(0x1F);

// True for combining characters, such as the accent that decomposition splits from its letter.
bool isMark(QChar c)
{
    const auto category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

QString joinFields(const QStringList& fields) { return fields.join(kUnit); }
}  // namespace

QString fold(const QString& text)
{
    // Latin-1 letters fold through a table made by the general path, so most texts skip normalisation.
    static const std::array<char16_t, 256> latin = [] {
        std::array<char16_t, 256> table{};
        for (int c = 0; c < 256; ++c) {
            const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            QString kept;
            for (QChar d : decomposed) {
                if (!isMark(d))
                    kept.append(d);
            }
            kept = kept.normalized(QString::NormalizationForm_C).toLower();
            // For É, decomposition gives E and an accent, the accent is dropped and e is stored.
            // Zero means there is no single-character result and sends the text to the general
            // path; NUL folds to zero and goes there too.
            table[c] = kept.size() == 1 ? kept.at(0).unicode() : char16_t(0);
        }
        return table;
    }();
    QString folded;
    folded.resize(text.size());
    QChar* out = folded.data();
    bool simple = true;
    // Latin-1 has no combining marks, so folding character by character gives the same text as
    // folding the whole string.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 256 || latin[c] == 0) {
            simple = false;
            break;
        }
        out[i] = QChar(latin[c]);
    }
    if (!simple) {
        const QString decomposed = text.normalized(QString::NormalizationForm_D);
        // The quick loop may have stopped halfway, so its partial output is discarded.
        folded.clear();
        folded.reserve(decomposed.size());
        for (QChar c : decomposed) {
            if (!isMark(c))
                folded.append(c);
        }
        // Composing again matters for text whose parts are not marks: Korean syllables split into
        // letters above and are rebuilt here.
        folded = folded.normalized(QString::NormalizationForm_C).toLower();
    }
    return folded.trimmed();
}

QString roundedDuration(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0");
    const double rounded = std::round(seconds);  // halves away from zero
    // The bound lies just below the largest qint64, about 9.22e18, because converting a double
    // outside that range is undefined.
    if (rounded >= 9.2e18 || rounded <= -9.2e18)
        return QStringLiteral("0");
    return QString::number(qint64(rounded));
}

QString decimalText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('e'))) {
        // Written out in full so the text keeps one form; the shortest digits stay exact.
        text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    }
    // Whole numbers arrive without a point: 12 becomes 12.0, and 1e+20 is first written out as 1
    // with twenty zeros.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString sha256Hex(QByteArrayView bytes)
{
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QString sha256Hex(const QString& text) { return sha256Hex(QByteArrayView(text.toUtf8())); }

// The title "Café " by "ABBA" with no album and 212.5 seconds gives "cafe|abba||213"; an empty
// field keeps its place between the bars.
QString trackMatchKey(const Track& t)
{
    return fold(t.title) + QLatin1Char('|') + fold(t.artist) + QLatin1Char('|') + fold(t.album) + QLatin1Char('|') +
           roundedDuration(t.duration);
}

std::optional<QString> playlistItemKey(const std::optional<QString>& title, const std::optional<QString>& artist)
{
    const QString t = fold(title.value_or(QString()));
    const QString a = fold(artist.value_or(QString()));
    // Folding trims, so a title of nothing but spaces counts as empty, just like a missing one.
    if (t.isEmpty() || a.isEmpty())
        return std::nullopt;
    return t + QLatin1Char('|') + a;
}

QString fileKeyFromName(const QString& fileName)
{
    // One leading "<UUID>-": 8-4-4-4-12 hexadecimal digits and a hyphen, in either case.
    constexpr int kGroups[] = {8, 4, 4, 4, 12};
    qsizetype at = 0;
    // The prefix is 32 digits and 5 hyphens, 37 characters. Checking the length first keeps the
    // digit loop inside the name.
    bool prefixed = fileName.size() >= 37;
    for (int group : kGroups) {
        for (int i = 0; prefixed && i < group; ++i, ++at)
            prefixed = isxdigit(fileName.at(at).unicode() < 128 ? int(fileName.at(at).unicode()) : 0) != 0;
        prefixed = prefixed && at < fileName.size() && fileName.at(at) == QLatin1Char('-');
        ++at;
    }
    // A UUID, a hyphen and "Song.MP3" give "song.mp3". Accents stay, unlike in fold.
    return (prefixed ? fileName.mid(37) : fileName).toLower();
}

std::optional<QString> trackFileKey(const Track& track, const std::function<std::optional<QUrl>()>& resolved)
{
    if (track.localPath && !track.localPath->isEmpty())
        return fileKeyFromName(*track.localPath);
    // An empty std::function throws when called, so it is tested first and counts as no file.
    const auto url = resolved ? resolved() : std::nullopt;
    if (!url)
        return std::nullopt;
    return fileKeyFromName(url->fileName());
}

QString artworkFingerprint(const std::optional<QByteArray>& artwork)
{
    if (!artwork)
        return QStringLiteral("none");
    const QByteArray& bytes = *artwork;
    constexpr qsizetype kWindow = 2048;
    QByteArray sample;
    sample.reserve(2 * kWindow);
    // Both calls return the whole array when it is shorter than the window, so 100 bytes of
    // artwork give a 200-byte sample. Artwork that is present but empty gives "0-" and a hash,
    // which differs from "none".
    sample.append(bytes.left(kWindow));
    sample.append(bytes.right(kWindow));
    return QString::number(bytes.size()) + QLatin1Char('-') + sha256Hex(QByteArrayView(sample));
}

QString metadataSignature(const Track& t)
{
    return sha256Hex(joinFields({t.title, t.artist, t.album, roundedDuration(t.duration), t.genre.value_or(QString()),
                                 QString::number(t.year.value_or(0)), QString::number(t.trackNumber.value_or(0)),
                                 QString::number(t.rating.value_or(0)), decimalText(t.startTime.value_or(-1.0)),
                                 decimalText(t.endTime.value_or(-1.0))}));
}

// Members are joined in the order given, so moving a song within the list changes the signature
// too.
QString playlistSignature(const Playlist& p, const QStringList& members)
{
    return sha256Hex(joinFields({p.name, p.symbolName, p.colorHex,
                                 p.sortByTitle ? QStringLiteral("true") : QStringLiteral("false"),
                                 members.join(QLatin1Char(','))}));
}

QString smartPlaylistSignature(const SmartPlaylist& s)
{
    // A missing limit is written as -1, which keeps it apart from a limit of 0.
    return sha256Hex(joinFields({s.name, CloudRecordTypes::smartRulesJSON(s.rules),
                                 s.matchAll ? QStringLiteral("true") : QStringLiteral("false"),
                                 QString::number(s.limit.value_or(-1)), SmartSortOrders::rawValue(s.sortOrder),
                                 s.symbolName, s.colorHex}));
}

QString deviceNameFrom(const QString& prettyName, const QString& hostName)
{
    const QString pretty = prettyName.trimmed();
    return pretty.isEmpty() ? hostName : pretty;
}

QString currentDeviceName()
{
    // The result is kept for the life of the process, including a fallback to the host name, so a
    // later rename is not noticed.
    static const QString name = [] {
        QString pretty;
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
            // Blocks the caller for at most 1000 milliseconds. A timeout or error reply leaves the
            // pretty name empty, and the host name is used.
            const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
            // The property arrives wrapped in a D-Bus variant, hence the two steps to reach the
            // string.
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                pretty = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toString();
        }
        return deviceNameFrom(pretty, QSysInfo::machineHostName());
    }();
    return name;
}

}  // namespace sondrel::SyncKeys
