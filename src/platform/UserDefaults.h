#pragma once

#include "platform/Date.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace sondrel {

// The per-user key-value store. Every value keeps its kind across a restart:
//   bool, integer (qint64), double, text (QString), data (QByteArray), date (sondrel::Date),
//   list (QVariantList) and dictionary (QVariantMap), nested freely.
// A list of identifiers (QList<QUuid>) is stored as a list of texts (json::uuidString) and read back as one, while
// still in memory too: a long one costs the caller a copy of the identifiers, not a text for each.
// Stored as one JSON file, $XDG_CONFIG_HOME/Sondrel/Sondrel.json, rewritten atomically after every change by a
// thread of its own, so that a slow disk never holds up the window: changes made meanwhile are written together.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static UserDefaults& standard();
    ~UserDefaults() override;
    // Drops the in-memory state and reads the file again from the current XDG_CONFIG_HOME.
    static void reloadForTesting();

    QString filePath() const { return m_path; }

    bool contains(const QString& key) const { return m_values.contains(key); }
    QVariant object(const QString& key) const;  // invalid when absent
    QStringList keys() const { return m_values.keys(); }

    // Stores the value; an invalid QVariant removes the key. Integers of any width become integers,
    // floats become doubles, QStringList becomes a list of texts, QVariantHash a dictionary.
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    bool synchronize();  // writes the file now, on this thread; true when it was written
    // Hands the values to the writer thread, as a change does, without waiting for the file.
    void writeSoon();
    // Waits until the values changed so far are written (or their write failed, which is then told); true when
    // the last write succeeded.
    bool waitForWrites();

    // Set when the file was there at load but could not be read or decoded (the store then started empty): the
    // alert for the user, naming the file, the reason and where the original was set aside.
    std::optional<QString> loadProblem() const { return m_loadProblem; }
    // While writes keep failing, the reason of the last failure (as writeFailed told it); empty otherwise.
    QString writeError() const { return m_writeError; }
    QString fileName() const;

    // Typed reads: a value only when the stored kind matches.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;  // integer kind only
    std::optional<double> numberValue(const QString& key) const;   // integer or double
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<Date> dateValue(const QString& key) const;
    std::optional<QVariantList> listValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;  // a list whose elements all are texts
    std::optional<QVariantMap> dictionaryValue(const QString& key) const;
    std::optional<QMap<QString, QString>> stringMapValue(const QString& key) const;  // all values texts

    // The file's form: a JSON object of the keys and their values. Reading gives nothing when the bytes are not
    // such an object (values of no kind are left out); writing gives nothing when a value cannot be written.
    static std::optional<QVariantMap> decodeFile(const QByteArray& bytes);
    static std::optional<QByteArray> encodeFile(const QVariantMap& values);

    // Kind tests on a stored QVariant.
    static bool isBool(const QVariant& v);
    static bool isInteger(const QVariant& v);
    static bool isNumber(const QVariant& v);  // integer or double

    // Runs before every write of the file, on the thread that writes it.
    static inline std::function<void()> writeStartingForTesting;

Q_SIGNALS:
    void changed(const QString& key);
    // The file could not be written (it keeps its old content; the values stay in memory for the next write).
    // Sent, with a console line, when writes start failing or fail for another reason.
    void writeFailed(const QString& fileName, const QString& errorText);
    // A write succeeded after writes had failed: what writeFailed told no longer holds.
    void writeRecovered();

private:
    struct Writer;

    UserDefaults();
    void load();
    void write();     // hands the values to the writer
    bool writeNow();  // writes them on this thread
    void told(quint64 write, bool written, const QString& error);

    QString m_path;
    QVariantMap m_values;
    bool m_keepFile = false;  // an unreadable file could not be moved aside: it is not written over
    std::optional<QString> m_loadProblem;
    QString m_writeError;     // the reason of the last write's failure; empty after a success
    std::shared_ptr<Writer> m_writer;
    quint64 m_writes = 0;     // writes asked for; each is told once, in order, later ones passing over earlier ones
    quint64 m_toldUpTo = 0;
};

}  // namespace sondrel
