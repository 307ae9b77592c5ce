/*
 * Keeps settings in memory as a map of variants and mirrors them to one JSON file. A change is
 * brought to a stored form, put in the map, handed as a snapshot to a background thread and then
 * announced; reads go to the map alone. The Writer, guarded by its mutex, holds a single waiting
 * slot, so changes made during a write merge into one later write. Each write has a number, by
 * which told() takes an outcome once, whether it comes as a queued call or from a wait. Loading
 * waits for the background thread first, and an unreadable file that could not be moved aside
 * stops writing altogether.
 */
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/WorkerPools.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThreadPool>
#include <QUuid>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sondrel {

namespace {

// Data, dates and dictionaries are tagged objects so that every kind reads back as itself.
constexpr const char* kDataTag = "$data";
constexpr const char* kDateTag = "$date";
constexpr const char* kDictTag = "$dict";

// Identifier lists stay as they are in memory and become texts only when written or read through
// object().
bool isIdentifierList(const QVariant& v) { return v.typeId() == qMetaTypeId<QList<QUuid>>(); }

// The stored form of an identifier list: its texts.
QVariantList identifierTexts(const QList<QUuid>& ids)
{
    QVariantList texts;
    texts.reserve(ids.size());
    for (const QUuid& id : ids)
        texts.append(json::uuidString(id));
    return texts;
}

// Whether the value is already in its stored form, so that a long list is not copied for nothing.
bool isStoredForm(const QVariant& v)
{
    // Only the kind is checked: a double passes even when it is not finite, which set() and
    // writeValue() deal with.
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::LongLong:
        return true;
    default:
        return v.typeId() == qMetaTypeId<Date>();
    }
}

// Reduces a value to the kinds that writeValue() knows, at every depth of lists and maps. An int 5
// becomes a 64-bit 5, a float a double, a string list a list of variants, a hash a map; a kind not
// named here is kept as its text.
QVariant normalized(const QVariant& v)
{
    if (isStoredForm(v) || isIdentifierList(v))
        return v;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QVariant::fromValue(v.toLongLong());
    case QMetaType::Float:
        return QVariant::fromValue(double(v.toFloat()));
    case QMetaType::QStringList: {
        const QStringList source = v.toStringList();
        QVariantList list;
        list.reserve(source.size());
        for (const QString& s : source)
            list.append(s);
        return list;
    }
    case QMetaType::QVariantList: {
        const QVariantList source = v.toList();
        // A list of plain values is returned as it is and stays shared; one nested list or map
        // among the items is enough to have it rebuilt.
        if (std::all_of(source.begin(), source.end(), isStoredForm))
            return v;
        QVariantList list;
        list.reserve(source.size());
        for (const QVariant& item : source)
            list.append(normalized(item));
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap source = v.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), normalized(it.value()));
        return map;
    }
    case QMetaType::QDateTime:
        return QVariant::fromValue(Date::fromQDateTime(v.toDateTime()));
    default:
        return v.toString();
    }
}

// Returns false, with nothing written, when the value has no JSON form; the caller must then write
// null, or a key or a place in a list would be left without its value.
bool writeValue(json::Writer& w, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        w.value(v.toBool());
        return true;
    case QMetaType::LongLong:
        w.value(v.toLongLong());
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return false;
        w.value(d);
        return true;
    }
    case QMetaType::QString:
        w.value(v.toString());
        return true;
    case QMetaType::QByteArray:
        w.startObject().field(kDataTag, v.toByteArray()).endObject();
        return true;
    case QMetaType::QVariantList:
        w.startArray();
        for (const QVariant& item : v.toList())
            if (!writeValue(w, item))
                w.null();
        w.endArray();
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        // The inner object keeps the map's own keys apart from the tags: {"a": 1} is written as
        // {"$dict": {"a": 1}}, so even a map whose only key is "$data" reads back as a map.
        w.startObject().key(kDictTag).startObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            w.key(it.key());
            if (!writeValue(w, it.value()))
                w.null();
        }
        w.endObject().endObject();
        return true;
    }
    default:
        if (v.typeId() == qMetaTypeId<Date>()) {
            w.startObject().field(kDateTag, v.value<Date>()).endObject();
            return true;
        }
        if (isIdentifierList(v)) {
            w.startArray();
            for (const QUuid& id : v.value<QList<QUuid>>())
                w.value(json::uuidString(id));
            w.endArray();
            return true;
        }
        return false;
    }
}

// The inverse of writeValue(). Null, an untagged object and a tagged value that does not decode
// give an invalid variant: decodeFile() drops it, while a list or dictionary keeps it in its
// place.
QVariant readValue(const json::Value& v)
{
    if (v.IsBool())
        return v.GetBool();
    // Tested before IsNumber(), which is also true of integers: 3 reads as an integer, 3.5 as a
    // double, and an integer beyond the signed 64-bit range as a double too.
    if (v.IsInt64())
        return QVariant::fromValue(qint64(v.GetInt64()));
    if (v.IsNumber())
        return v.GetDouble();
    if (v.IsString())
        return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
    if (v.IsArray()) {
        QVariantList list;
        for (const auto& item : v.GetArray())
            list.append(readValue(item));
        return list;
    }
    if (v.IsObject() && v.MemberCount() == 1) {
        const auto& member = *v.MemberBegin();
        const QByteArray tag(member.name.GetString(), qsizetype(member.name.GetStringLength()));
        if (tag == kDataTag) {
            QByteArray bytes;
            if (json::decode(member.value, bytes))
                return bytes;
        } else if (tag == kDateTag) {
            Date date;
            if (json::decode(member.value, date))
                return QVariant::fromValue(date);
        } else if (tag == kDictTag && member.value.IsObject()) {
            QVariantMap map;
            for (const auto& entry : member.value.GetObject())
                map.insert(QString::fromUtf8(entry.name.GetString(), qsizetype(entry.name.GetStringLength())),
                           readValue(entry.value));
            return map;
        }
    }
    return {};
}

std::unique_ptr<UserDefaults>& instance();

}  // namespace

// The values waiting to be written, and the outcome of the last write.
struct UserDefaults::Writer {
    // Guards the fields below, which the store and the background thread share.
    QMutex mutex;
    QWaitCondition idle;
    // True from the start of a background run until that run finds nothing waiting. Both changes
    // are made under the mutex, so a new write is either picked up by the current run or starts
    // another.
    bool running = false;
    quint64 waiting = 0;  // the write asked for last; 0: none waiting
    // The file and the values of the waiting write. The path travels with them, so the thread does
    // not read the store's own members.
    QString path;
    QVariantMap values;
    // Number, result and reason of the last background write; writeNow() does not record its own
    // here.
    quint64 done = 0;
    bool written = true;
    QString error;
};

UserDefaults::UserDefaults()
    : m_writer(std::make_shared<Writer>())
{
    load();
}

UserDefaults::~UserDefaults()
{
    // Gone at exit: the last write lands, with no one left to tell of a failure.
    QMutexLocker lock(&m_writer->mutex);
    while (m_writer->running)
        m_writer->idle.wait(&m_writer->mutex);
}

namespace {
std::unique_ptr<UserDefaults>& instance()
{
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
}
}  // namespace

UserDefaults& UserDefaults::standard()
{
    auto& defaults = instance();
    if (!defaults)
        defaults.reset(new UserDefaults());
    return *defaults;
}

void UserDefaults::reloadForTesting()
{
    // An existing store is reloaded in place, so references obtained from standard() stay valid.
    auto& defaults = instance();
    if (!defaults)
        defaults.reset(new UserDefaults());
    else
        defaults->load();
}

void UserDefaults::load()
{
    waitForWrites();  // a write still on its way lands before the file is read, and in the folder it was meant for
    m_path = configFolder() + QStringLiteral("/Sondrel.json");
    // From here on, an early return leaves an empty store, in which every key reads as absent.
    m_values.clear();
    m_keepFile = false;
    m_loadProblem.reset();
    m_writeError.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    // A file that is there but cannot be read or decoded is moved aside; when even that fails, it is never replaced.
    const auto keepAside = [this](const QString& reason) {
        const QString aside = moveAsideUnreadable(m_path, false);
        m_keepFile = aside.isEmpty();
        const auto text = [](const char* source) { return QCoreApplication::translate("UserDefaults", source); };
        QString problem = text("No se pudo leer %1: %2. Se usan los ajustes predeterminados.")
                              .arg(QFileInfo(m_path).fileName(), reason);
        if (!aside.isEmpty())
            problem += QLatin1Char(' ') + text("El archivo original se guardó como %1.").arg(QFileInfo(aside).fileName());
        Log::warning(problem);
        m_loadProblem = std::move(problem);
    };
    if (!file.open(QIODevice::ReadOnly)) {
        keepAside(unreadableReason(m_path));
        return;
    }
    const QByteArray bytes = file.readAll();
    // Taken before close(), which may clear the error. A failed read can still leave bytes that
    // parse, so both results are tested below.
    const bool read = file.error() == QFileDevice::NoError;
    file.close();
    std::optional<QVariantMap> values = decodeFile(bytes);
    if (!read || !values) {
        keepAside(read ? QCoreApplication::translate("UserDefaults", "su contenido no se pudo interpretar")
                       : unreadableReason(m_path));
        return;
    }
    m_values = std::move(*values);
}

std::optional<QVariantMap> UserDefaults::decodeFile(const QByteArray& bytes)
{
    json::Document document;
    if (!json::parse(bytes, document) || !document.IsObject())
        return std::nullopt;
    QVariantMap values;
    for (const auto& entry : std::as_const(document).GetObject()) {
        QVariant value = readValue(entry.value);
        // An entry that did not read back is left out, so its key reads as absent.
        if (value.isValid())
            values.insert(QString::fromUtf8(entry.name.GetString(), qsizetype(entry.name.GetStringLength())), value);
    }
    return values;
}

std::optional<QByteArray> UserDefaults::encodeFile(const QVariantMap& values)
{
    QByteArray bytes;
    {
        json::Writer w(&bytes);
        w.startObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            w.key(it.key());
            // One value without a JSON form does not stop the file: it becomes null, and its key
            // is dropped at the next load.
            if (!writeValue(w, it.value()))
                w.null();
        }
        w.endObject();
        if (!w.ok())
            return std::nullopt;
    }
    return bytes;
}

QString UserDefaults::fileName() const { return QFileInfo(m_path).fileName(); }

namespace {
// Runs on the background thread for write() and on the caller's for writeNow(), so it works from
// its arguments and not from the store's members. A false result with an empty error marks values
// that could not be encoded, which told() does not announce.
std::pair<bool, QString> writeValues(const QString& path, const QVariantMap& values)
{
    if (UserDefaults::writeStartingForTesting)
        UserDefaults::writeStartingForTesting();
    const std::optional<QByteArray> bytes = UserDefaults::encodeFile(values);
    if (!bytes)
        return {false, QString()};
    configFolder();
    QString error;
    const bool written = writeFileAtomically(path, *bytes, &error);
    return {written, error};
}
}  // namespace

// Replaces whatever is waiting: while write 5 is on its way to the disk, 6 and 7 take the slot in
// turn, and only 7 is written next. When the file must not be replaced, the change stays in
// memory.
void UserDefaults::write()
{
    if (m_keepFile)
        return;
    const quint64 write = ++m_writes;
    QMutexLocker lock(&m_writer->mutex);
    m_writer->waiting = write;
    m_writer->path = m_path;
    m_writer->values = m_values;  // shared until the next change
    if (m_writer->running)
        return;
    // Set here and not in the thread, so that a wait beginning right after this call already sees
    // a write on its way.
    m_writer->running = true;
    static QThreadPool& pool = WorkerPools::make(1);
    pool.start([writer = m_writer, self = this] {
        while (true) {
            quint64 write = 0;
            QString path;
            QVariantMap values;
            {
                QMutexLocker lock(&writer->mutex);
                if (!writer->waiting) {
                    writer->running = false;
                    writer->idle.wakeAll();
                    return;
                }
                // Taken out under the lock but written outside it, so the store can queue another
                // write without waiting for the disk.
                write = std::exchange(writer->waiting, 0);
                path = std::move(writer->path);
                values = std::exchange(writer->values, QVariantMap());
            }
            const auto [written, error] = writeValues(path, values);
            // Lets go of the shared map, so that the next change to the store need not copy it on
            // this thread's account.
            values = QVariantMap();
            {
                QMutexLocker lock(&writer->mutex);
                writer->done = write;
                writer->written = written;
                writer->error = error;
            }
            // The store waits for this thread before it goes, so it is still there to be told. Structured bindings
            // are copied by init-captures (clang 14 cannot capture them by name).
            QMetaObject::invokeMethod(
                self, [self, write, written = written, error = error] { self->told(write, written, error); },
                Qt::QueuedConnection);
        }
    });
}

bool UserDefaults::writeNow()
{
    if (m_keepFile)
        return false;
    // An older snapshot still on its way must land first, or it could overwrite the values written
    // here. The write below then runs on the calling thread.
    waitForWrites();
    const quint64 write = ++m_writes;
    const auto [written, error] = writeValues(m_path, m_values);
    told(write, written, error);
    return written;
}

// Blocks until the background run has nothing left, then tells the last outcome directly, since
// the queued call that carries it may not have been delivered yet. The result is true when no
// background write has been made.
bool UserDefaults::waitForWrites()
{
    quint64 write = 0;
    bool written = true;
    QString error;
    {
        QMutexLocker lock(&m_writer->mutex);
        while (m_writer->running)
            m_writer->idle.wait(&m_writer->mutex);
        write = m_writer->done;
        written = m_writer->written;
        error = m_writer->error;
    }
    told(write, written, error);
    return written;
}

void UserDefaults::told(quint64 write, bool written, const QString& error)
{
    // The same outcome can come twice: a wait tells write 7 at once, and the queued calls for 6
    // and 7 that arrive later stop here.
    if (write <= m_toldUpTo)
        return;
    m_toldUpTo = write;
    if (written) {
        // Recovery is announced only after a failure that was itself announced.
        if (!m_writeError.isEmpty()) {
            m_writeError.clear();
            Q_EMIT writeRecovered();
        }
        return;
    }
    if (error.isEmpty())
        return;  // a value that could not be encoded: the file keeps its content, as it always did
    // Told once per run of failures (every change writes the file), again when the reason changes.
    if (error != m_writeError) {
        m_writeError = error;
        Log::warning(QStringLiteral("No se pudo guardar ") + fileName() + QStringLiteral(": ") + error);
        Q_EMIT writeFailed(fileName(), error);
    }
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    // An invalid value stands for no value, so setting it takes the key away.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    // The check below sees only a number stored directly: it leaves the earlier value in place and
    // emits nothing. A non-finite number inside a list or map stays in memory and is written as
    // null.
    QVariant stored = normalized(value);
    if (stored.typeId() == QMetaType::Double && !std::isfinite(stored.toDouble()))
        return;  // a non-finite number is never stored
    // The map changes before the snapshot is taken and before changed() goes out, so both the file
    // and the slots get the new value.
    m_values.insert(key, stored);
    write();
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString& key)
{
    // Removing an absent key neither writes the file nor emits changed().
    if (m_values.remove(key) == 0)
        return;
    write();
    Q_EMIT changed(key);
}

bool UserDefaults::synchronize() { return writeNow(); }

void UserDefaults::writeSoon() { write(); }

// These test the exact kinds that normalized() produces: a plain int does not count as an integer
// until it has been through set(), and a bool is not a number.
bool UserDefaults::isBool(const QVariant& v) { return v.typeId() == QMetaType::Bool; }
bool UserDefaults::isInteger(const QVariant& v) { return v.typeId() == QMetaType::LongLong; }
bool UserDefaults::isNumber(const QVariant& v) { return isInteger(v) || v.typeId() == QMetaType::Double; }

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    const QVariant v = object(key);
    return isBool(v) ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    const QVariant v = object(key);
    return isInteger(v) ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

std::optional<double> UserDefaults::numberValue(const QString& key) const
{
    // Integers are taken too: a stored 3 gives 3.0, while integerValue() gives nothing for a
    // stored double.
    const QVariant v = object(key);
    return isNumber(v) ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == QMetaType::QByteArray ? std::optional<QByteArray>(v.toByteArray()) : std::nullopt;
}

std::optional<Date> UserDefaults::dateValue(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == qMetaTypeId<Date>() ? std::optional<Date>(v.value<Date>()) : std::nullopt;
}

QVariant UserDefaults::object(const QString& key) const
{
    // An absent key gives an invalid variant, which none of the typed readers accepts. An
    // identifier list is given as texts, the form it would have after a reload, so callers see the
    // same value before and after.
    const QVariant v = m_values.value(key);
    return isIdentifierList(v) ? QVariant(identifierTexts(v.value<QList<QUuid>>())) : v;
}

std::optional<QVariantList> UserDefaults::listValue(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == QMetaType::QVariantList ? std::optional<QVariantList>(v.toList()) : std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const
{
    const auto list = listValue(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (const QVariant& item : *list) {
        // One item that is not a text makes the whole list count as absent, while an empty list
        // gives an empty result.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        out.append(item.toString());
    }
    return out;
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString& key) const
{
    const QVariant v = object(key);
    return v.typeId() == QMetaType::QVariantMap ? std::optional<QVariantMap>(v.toMap()) : std::nullopt;
}

std::optional<QMap<QString, QString>> UserDefaults::stringMapValue(const QString& key) const
{
    const auto map = dictionaryValue(key);
    if (!map)
        return std::nullopt;
    QMap<QString, QString> out;
    for (auto it = map->begin(); it != map->end(); ++it) {
        // All or nothing here too: {"a": "x", "b": 1} gives no map, not one with "a" alone.
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        out.insert(it.key(), it.value().toString());
    }
    return out;
}

}  // namespace sondrel
