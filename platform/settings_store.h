// SettingsStore: the settings file "Corvell.INI" in the data directory, where
// each window keeps its position under a section named after its procedure.
// One object serves the whole process and any execution context may call it
// (it locks itself); other processes sharing the data directory may write the
// same file at the same time without losing each other's sections.
#pragma once

#include <QDate>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace corvell {

class IniDocument;

class SettingsStore {
public:
    static constexpr const char* kDefaultPath = "Corvell.INI";
    // The store's own table of the sections it has written. Callers cannot write it.
    static constexpr const char* kBookkeepingSection = "__Dont_Touch_Me__";

    // One row of the bookkeeping table: a section this program wrote and the
    // day of its last write.
    struct Sector {
        QString section;
        QDate written;
    };
    using Entries = QList<std::pair<QString, QString>>;  // key, value

    // Reads the file at once. A relative path is resolved against the working
    // directory now, so a later change of directory does not move the settings.
    // A missing, unreadable or damaged file is not an error: reads then give
    // the caller's defaults. Nothing is created until a write.
    explicit SettingsStore(QString path = QString::fromLatin1(kDefaultPath));
    ~SettingsStore();  // close()
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    QString path() const { return path_; }

    // Section and key names match without regard to case. Values come back
    // with surrounding blanks trimmed. A change made by another process is
    // seen by the next read.
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    // The fallback when the entry is missing or is not a decimal integer.
    int intValue(const QString& section, const QString& key, int fallback) const;
    // "Yes" or "No" in any letter case; the fallback for anything else.
    bool boolValue(const QString& section, const QString& key, bool fallback) const;

    // Writes go straight to disk, one locked read-modify-write each, so a
    // window's whole position is best written with one setValues(). They
    // return false, changing nothing, when the file cannot be read or written
    // (read-only, locked by another process for over 2 seconds), when the
    // section is the bookkeeping section, or when the text could not be read
    // back as written: a section or key that is empty, blank-padded or holds
    // a line break, a key holding "=" or starting with ";" or "#", a value
    // holding a line break, or any other line that would read as something
    // else (the key "[Pos" with the value "2]" would read as a section
    // header). Callers that only keep window positions may ignore the result.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool setValues(const QString& section, const Entries& entries);
    bool setInt(const QString& section, const QString& key, int value);
    bool setBool(const QString& section, const QString& key, bool value);  // "Yes" / "No"

    // The bookkeeping table as close() would write it now: the rows found in
    // the file together with this store's writes, for sections still present,
    // in file order.
    QList<Sector> sectors() const;

    // Rewrites the bookkeeping section's entries when this store has written
    // anything; its other lines (comments, damaged lines) stay byte for byte.
    // The store stays usable; a later write is recorded by the next close().
    bool close();

private:
    bool refresh(bool force) const;  // requires: mutex_ held
    bool update(const std::function<void(IniDocument&)>& change);  // requires: mutex_ held
    QList<Sector> sectorsOf(const IniDocument& doc) const;  // requires: mutex_ held

    struct Stamp {
        bool exists = false;
        qint64 size = -1;
        qint64 modified = 0;  // ms since epoch
        qint64 changed = 0;   // metadata change, ms since epoch
        bool operator==(const Stamp&) const = default;
    };

    const QString path_;
    mutable QMutex mutex_;
    mutable std::unique_ptr<IniDocument> doc_;  // the file as last read
    mutable Stamp stamp_;                       // of the file as last read
    mutable bool readable_ = false;             // the last read saw the whole file (or none existed)
    QList<Sector> written_;                     // sections this store wrote, with the day
};

}  // namespace corvell
