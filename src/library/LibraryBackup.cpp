/*
 * Builds a library backup from the tracks, playlists and user defaults, converts it to and from
 * JSON, and puts restored settings back into the user defaults. One table, forEachSetting, drives
 * the reading, writing, encoding and decoding of settings, so the four cannot disagree about keys.
 * Decoding is all or nothing for the document's structure, while the values of settings are judged
 * only later, one by one, in applyTo. Tracks are reduced to TrackMeta on the way out; nothing here
 * merges them back into a library.
 */
#include "library/LibraryBackup.h"

#include "library/Track.h"
#include "platform/UserDefaults.h"
#include "settings/Options.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace sondrel {

namespace {

// What a restored value must be to be written.
enum class Check { any, notEmpty, colour, transitionMode, miniPlayerStyle, range };

// Where a user setting lives: its JSON key, its user-defaults key (nullptr: none), whether an export
// takes it from the user-defaults store, and the check a restored value passes.
struct SettingKeys {
    const char* json;
    const char* defaults;
    // When false, an export leaves the field unset, but the JSON code still handles it, and
    // applyTo still writes it if it has a defaults key.
    bool exported;
    // Applied by applyTo alone, not when exporting or decoding.
    Check check = Check::any;
    double min = 0;  // with Check::range, inclusive
    double max = 0;
};

// The ranges of the preference controls that set these values.
constexpr double kCrossfadeMin = 1, kCrossfadeMax = 12;          // seconds
constexpr double kPlayedThresholdMin = 0.1, kPlayedThresholdMax = 0.9;
constexpr double kSafeVolumeMin = 0.3, kSafeVolumeMax = 0.75;

// Calls f(keys, field) for every field of UserSettings, in the file's key order.
template <typename Settings, typename F>
void forEachSetting(Settings& s, F&& f)
{
    // The settings type is a template parameter so that the same table serves a const object
    // (encoding, applying) and a mutable one (exporting, decoding). A new setting needs its line
    // here and, if its type is new, overloads of readDefault, acceptable and storedForm.
    f(SettingKeys{"userName", "userName", true, Check::notEmpty}, s.userName);
    // The JSON key and the defaults key differ here, as they do for accentHex; swapping them would
    // lose the value on one of the two sides.
    f(SettingKeys{"shieldSeed", "shieldSeedInt", true}, s.shieldSeed);
    f(SettingKeys{"memberSinceDate", "memberSinceDate", true}, s.memberSinceDate);
    // Without a defaults key the exported flag must stay false, because fromUserDefaults uses the
    // key without testing it for null.
    f(SettingKeys{"alternateIconName", nullptr, false}, s.alternateIconName);
    f(SettingKeys{"themeID", "themeID", true}, s.themeID);
    f(SettingKeys{"accentHex", "customAccentHex", true, Check::colour}, s.accentHex);
    f(SettingKeys{"transitionMode", "transitionMode", true, Check::transitionMode}, s.transitionMode);
    f(SettingKeys{"crossfadeDuration", "crossfadeDuration", true, Check::range, kCrossfadeMin, kCrossfadeMax},
      s.crossfadeDuration);
    f(SettingKeys{"normalizeVolume", "normalizeVolume", true}, s.normalizeVolume);
    f(SettingKeys{"shuffleBingo", "shuffleBingo", true}, s.shuffleBingo);
    f(SettingKeys{"playedThreshold", "playedThreshold", true, Check::range, kPlayedThresholdMin, kPlayedThresholdMax},
      s.playedThreshold);
    f(SettingKeys{"safeVolumeEnabled", "safeVolumeEnabled", true}, s.safeVolumeEnabled);
    f(SettingKeys{"safeVolumeLevel", "safeVolumeLevel", true, Check::range, kSafeVolumeMin, kSafeVolumeMax},
      s.safeVolumeLevel);
    f(SettingKeys{"miniPlayerStyle", "miniPlayerStyle", true, Check::miniPlayerStyle}, s.miniPlayerStyle);
    f(SettingKeys{"playerUsesTheme", "playerUsesTheme", true}, s.playerUsesTheme);
    f(SettingKeys{"nowPlayingUsesTheme", "nowPlayingUsesTheme", true}, s.nowPlayingUsesTheme);
    // Not taken from the defaults on export, yet a backup that holds it restores it. The same goes
    // for hearingProtectionPlus.
    f(SettingKeys{"nowPlayingArtworkColors", "nowPlayingArtworkColors", false}, s.nowPlayingArtworkColors);
    f(SettingKeys{"hearingProtectionPlus", "hearingProtectionPlus", false}, s.hearingProtectionPlus);
    f(SettingKeys{"useAdaptiveTheme", "useAdaptiveTheme", true}, s.useAdaptiveTheme);
    f(SettingKeys{"adaptiveLightThemeID", "adaptiveLightThemeID", true}, s.adaptiveLightThemeID);
    f(SettingKeys{"adaptiveDarkThemeID", "adaptiveDarkThemeID", true}, s.adaptiveDarkThemeID);
    f(SettingKeys{"largeCovers", "largeCovers", true}, s.largeCovers);
}

// Typed reads from the user-defaults store: a value only when the stored kind matches.
void readDefault(const UserDefaults& d, const QString& key, std::optional<QString>& out) { out = d.stringValue(key); }
void readDefault(const UserDefaults& d, const QString& key, std::optional<bool>& out) { out = d.boolValue(key); }
void readDefault(const UserDefaults& d, const QString& key, std::optional<qint64>& out) { out = d.integerValue(key); }
void readDefault(const UserDefaults& d, const QString& key, std::optional<double>& out) { out = d.numberValue(key); }
void readDefault(const UserDefaults& d, const QString& key, std::optional<Date>& out) { out = d.dateValue(key); }
void readDefault(const UserDefaults& d, const QString& key, std::optional<float>& out)
{
    out.reset();
    const auto number = d.numberValue(key);
    // Converting a double beyond the range of float is undefined, so 1e39 leaves the field unset.
    // NaN fails the comparison and is left out as well.
    if (number && std::fabs(*number) <= double(std::numeric_limits<float>::max()))
        out = float(*number);
}

// Takes "#" and six hex digits in either case: "#1a2B3c" passes, the short form "#fff" does not.
bool isHexColour(const QString& text)
{
    if (text.size() != 7 || text.at(0) != QLatin1Char('#'))
        return false;
    for (qsizetype i = 1; i < 7; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The overloads of acceptable are chosen by the field's type, so a check that does not suit the
// type has no effect: a range on a text accepts it.
bool acceptable(const SettingKeys& keys, const QString& text)
{
    switch (keys.check) {
    case Check::colour:
        return isHexColour(text);
    case Check::transitionMode:
        return optionFromRaw<TransitionMode>(text).has_value();
    case Check::miniPlayerStyle:
        return optionFromRaw<MiniPlayerStyle>(text).has_value();
    case Check::any:
    case Check::notEmpty:  // an empty text is left out before it gets here
    case Check::range:
        return true;
    }
    return true;
}

// Infinity and NaN are refused even without a range. For the crossfade, 12 passes and 12.5 is
// refused; it is not clamped to 12.
bool acceptable(const SettingKeys& keys, double number)
{
    return std::isfinite(number) && (keys.check != Check::range || (number >= keys.min && number <= keys.max));
}

bool acceptable(const SettingKeys& keys, float number) { return acceptable(keys, double(number)); }
bool acceptable(const SettingKeys&, Date date) { return std::isfinite(date.seconds); }
bool acceptable(const SettingKeys&, bool) { return true; }
bool acceptable(const SettingKeys&, qint64) { return true; }

QVariant storedForm(const QString& text) { return text; }
QVariant storedForm(bool flag) { return flag; }
QVariant storedForm(qint64 number) { return number; }
QVariant storedForm(double number) { return number; }
QVariant storedForm(float number) { return number; }
// Date is not a type QVariant has a constructor for, so it goes in through fromValue.
QVariant storedForm(Date date) { return QVariant::fromValue(date); }

}  // namespace

// A field added to TrackMeta must be added here and in both decodeTrackMeta and writeTrackMeta, or
// it is lost on the way.
TrackMeta TrackMeta::fromTrack(const Track& track)
{
    TrackMeta meta;
    meta.id = track.id;
    meta.title = track.title;
    meta.artist = track.artist;
    meta.album = track.album;
    meta.genre = track.genre;
    meta.year = track.year;
    meta.trackNumber = track.trackNumber;
    meta.rating = track.rating;
    meta.playCount = track.playCount;
    meta.skipCount = track.skipCount;
    meta.playHistory = track.playHistory;
    meta.artworkData = track.artworkData;
    meta.startTime = track.startTime;
    meta.endTime = track.endTime;
    return meta;
}

UserSettings UserSettings::fromUserDefaults(const UserDefaults& defaults)
{
    UserSettings settings;
    forEachSetting(settings, [&](const SettingKeys& keys, auto& field) {
        if (keys.exported)
            readDefault(defaults, QString::fromLatin1(keys.defaults), field);
    });
    return settings;
}

// Writes the settings that are set and pass their check, and returns the JSON names of those that
// fail it. An unset field leaves the stored setting as it was, so a backup with few settings
// changes only those.
QStringList UserSettings::applyTo(UserDefaults& defaults, qsizetype* written) const
{
    QStringList skipped;
    qsizetype count = 0;
    forEachSetting(*this, [&](const SettingKeys& keys, const auto& field) {
        if (!keys.defaults || !field)
            return;
        // Decided at compile time, because isEmpty() exists only for the text fields. An empty
        // user name is passed over without being reported as skipped.
        if constexpr (std::is_same_v<std::decay_t<decltype(*field)>, QString>) {
            if (keys.check == Check::notEmpty && field->isEmpty())
                return;
        }
        if (!acceptable(keys, *field)) {
            skipped.append(QString::fromLatin1(keys.json));
            return;
        }
        // Written at once, so a later setting that is refused does not undo this one.
        defaults.set(QString::fromLatin1(keys.defaults), storedForm(*field));
        ++count;
    });
    if (written)
        *written = count;
    return skipped;
}

LibraryBackup LibraryBackup::make(const QList<Track>& tracks, const QList<Playlist>& playlists,
                                  const QList<SmartPlaylist>& smartPlaylists, const UserDefaults& defaults)
{
    LibraryBackup backup;
    backup.playlists = playlists;
    backup.smartPlaylists = smartPlaylists;
    backup.trackMeta.reserve(tracks.size());
    for (const Track& track : tracks)
        backup.trackMeta.append(TrackMeta::fromTrack(track));
    // Set even when no default is stored, so a backup made here has a "userSettings" object when
    // encoded.
    backup.userSettings = UserSettings::fromUserDefaults(defaults);
    return backup;
}

// ---- JSON ----

bool decodeTrackMeta(const json::Value& value, TrackMeta& m)
{
    json::ObjectReader r(value);
    // The reader is asked once, at the end, whether the whole chain went well. On false the caller
    // must not use m; decodeList drops it along with the rest.
    r.required("id", m.id)
        .required("title", m.title)
        .required("artist", m.artist)
        .required("album", m.album)
        .optional("genre", m.genre)
        .optional("year", m.year)
        .optional("trackNumber", m.trackNumber)
        .optional("rating", m.rating)
        .required("playCount", m.playCount)
        .required("skipCount", m.skipCount)
        .required("playHistory", m.playHistory)
        .optional("artworkData", m.artworkData)
        .optional("startTime", m.startTime)
        .optional("endTime", m.endTime);
    return r.ok();
}

void writeTrackMeta(json::Writer& w, const TrackMeta& m)
{
    // The names must match those decodeTrackMeta reads; a required one that changes on one side
    // only makes the whole backup fail to decode.
    w.startObject()
        .field("id", m.id)
        .field("title", m.title)
        .field("artist", m.artist)
        .field("album", m.album)
        .field("genre", m.genre)
        .field("year", m.year)
        .field("trackNumber", m.trackNumber)
        .field("rating", m.rating)
        .field("playCount", m.playCount)
        .field("skipCount", m.skipCount)
        .field("playHistory", m.playHistory)
        .field("artworkData", m.artworkData)
        .field("startTime", m.startTime)
        .field("endTime", m.endTime)
        .endObject();
}

bool decodeUserSettings(const json::Value& value, UserSettings& out)
{
    json::ObjectReader r(value);
    // Each setting is optional, so a backup that lacks some still decodes. Ranges and option names
    // are not looked at here.
    forEachSetting(out, [&](const SettingKeys& keys, auto& field) { r.optional(keys.json, field); });
    return r.ok();
}

void writeUserSettings(json::Writer& w, const UserSettings& settings)
{
    w.startObject();
    forEachSetting(settings, [&](const SettingKeys& keys, const auto& field) { w.field(keys.json, field); });
    w.endObject();
}

namespace {

// A required array of records under `key`; one element that does not decode fails it.
template <typename T, typename F>
bool decodeList(const json::ObjectReader& reader, const char* key, QList<T>& out, F decodeOne)
{
    // The items gather in a local vector and reach out only on success, so a missing key or a bad
    // element leaves out untouched.
    const json::Value* v = reader.find(key);
    std::vector<T> items;
    if (!v || !json::decodeArray(*v, items, decodeOne))
        return false;
    out = QList<T>(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    return true;
}

template <typename T, typename F>
void writeList(json::Writer& w, const char* key, const QList<T>& items, F writeOne)
{
    w.key(key).startArray();
    for (const T& item : items)
        writeOne(w, item);
    w.endArray();
}

}  // namespace

std::optional<QByteArray> encodeLibraryBackup(const LibraryBackup& backup, bool* unreadableCovers)
{
    // Has to be a named object: the date form is meant to hold for everything written below, and a
    // temporary would be gone at the end of this line. decodeLibraryBackup sets the same form, so
    // dates survive the round trip.
    const json::DateFormScope isoDates(json::DateForm::iso8601);
    QByteArray bytes;
    {
        // The writer points at bytes, and the inner block ends its life before bytes is returned.
        json::Writer w(&bytes);
        w.startObject();
        writeList(w, "playlists", backup.playlists, writePlaylist);
        writeList(w, "smartPlaylists", backup.smartPlaylists, writeSmartPlaylist);
        writeList(w, "trackMeta", backup.trackMeta, writeTrackMeta);
        if (backup.userSettings) {
            w.key("userSettings");
            writeUserSettings(w, *backup.userSettings);
        }
        w.endObject();
        // Reported before the check below, so the caller learns of unreadable covers even when
        // nothing is returned.
        if (unreadableCovers)
            *unreadableCovers = w.unreadableBytes();
        if (!w.ok())
            return std::nullopt;
    }
    return bytes;
}

std::optional<LibraryBackup> decodeLibraryBackup(const QByteArray& bytes)
{
    const json::DateFormScope isoDates(json::DateForm::iso8601);
    json::Document document;
    // Valid JSON that is not an object, such as a bare array, is refused here, before the reader
    // looks up keys.
    if (!json::parse(bytes, document) || !document.IsObject())
        return std::nullopt;
    json::ObjectReader r(document);

    LibraryBackup backup;
    // All three lists must be present, though they may be empty. The first that fails ends the
    // decoding, and the lists already read are discarded.
    if (!decodeList(r, "playlists", backup.playlists, decodePlaylist)
        || !decodeList(r, "smartPlaylists", backup.smartPlaylists, decodeSmartPlaylist)
        || !decodeList(r, "trackMeta", backup.trackMeta, decodeTrackMeta))
        return std::nullopt;
    // Absent or null settings leave userSettings unset, and the backup is still good. Settings
    // that are present but do not decode fail the whole backup.
    if (const json::Value* v = r.find("userSettings"); v && !v->IsNull()) {
        UserSettings settings;
        if (!decodeUserSettings(*v, settings))
            return std::nullopt;
        backup.userSettings = std::move(settings);
    }
    return backup;
}

}  // namespace sondrel
