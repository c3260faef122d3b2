#include "platform/settings_store.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <optional>

namespace corvell {

namespace {

constexpr int kLockWaitMs = 2000;
const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QString kSectorsKey = QStringLiteral("Sectors");
const QString kHeaderKey = QStringLiteral("_");
const QString kHeaderRow = QStringLiteral("Section,Written");

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isBookkeeping(const QString& section)
{
    return sameName(section, QString::fromLatin1(SettingsStore::kBookkeepingSection));
}

bool hasLineBreak(const QString& text) { return text.contains(u'\n') || text.contains(u'\r'); }

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name == name.trimmed() && !hasLineBreak(name);
}

}  // namespace

// The file as lines. Lines that are not a section header or a "key=value"
// entry (comments, blanks, damage) are kept byte for byte, and so are the
// lines a change does not touch.
class IniDocument {
public:
    static IniDocument parse(QByteArray bytes)
    {
        IniDocument doc;
        if (bytes.startsWith(kUtf8Bom)) {
            doc.bom_ = true;
            bytes.remove(0, kUtf8Bom.size());
        }
        if (bytes.isEmpty())
            return doc;
        QList<QByteArray> raws = bytes.split('\n');
        if (raws.last().isEmpty())
            raws.removeLast();  // the file's final line break
        doc.crlf_ = !raws.isEmpty() && raws.first().endsWith('\r');
        for (QByteArray& raw : raws)
            doc.lines_.append(parseLine(std::move(raw)));
        return doc;
    }

    QByteArray render() const
    {
        QByteArray out = bom_ ? kUtf8Bom : QByteArray();
        for (const Line& line : lines_)
            out += line.raw + '\n';
        return out;
    }

    std::optional<QString> find(const QString& section, const QString& key) const
    {
        bool inSection = false;
        for (const Line& line : lines_) {
            if (line.kind == Kind::Section)
                inSection = sameName(line.name, section);
            else if (inSection && line.kind == Kind::Entry && sameName(line.name, key))
                return line.value;
        }
        return std::nullopt;
    }

    // Every entry of every block named `section`, in file order.
    SettingsStore::Entries entries(const QString& section) const
    {
        SettingsStore::Entries out;
        bool inSection = false;
        for (const Line& line : lines_) {
            if (line.kind == Kind::Section)
                inSection = sameName(line.name, section);
            else if (inSection && line.kind == Kind::Entry)
                out.append({line.name, line.value});
        }
        return out;
    }

    // Section names in file order, as first spelled.
    QStringList sectionNames() const
    {
        QStringList out;
        for (const Line& line : lines_) {
            if (line.kind == Kind::Section
                && std::none_of(out.cbegin(), out.cend(), [&](const QString& n) { return sameName(n, line.name); }))
                out.append(line.name);
        }
        return out;
    }

    // Replaces the first entry of the key in the section (keeping the key as
    // spelled in the file), or adds it at the end of the section's first block,
    // or adds the section at the end of the file.
    void set(const QString& section, const QString& key, const QString& value)
    {
        bool inSection = false;
        for (Line& line : lines_) {
            if (line.kind == Kind::Section) {
                inSection = sameName(line.name, section);
            } else if (inSection && line.kind == Kind::Entry && sameName(line.name, key)) {
                line = entryLine(line.name, value);
                return;
            }
        }
        const qsizetype header = headerIndex(section);
        if (header < 0) {
            appendSection(section, {{key, value}});
            return;
        }
        lines_.insert(blockContentEnd(header), entryLine(key, value));
    }

    // Replaces the entries of the section's first block with `entries`, put
    // where its first entry stood. Its other lines (comments, damage) stay as
    // they are.
    void replaceSection(const QString& section, const SettingsStore::Entries& entries)
    {
        const qsizetype header = headerIndex(section);
        if (header < 0) {
            appendSection(section, entries);
            return;
        }
        qsizetype at = -1;
        for (qsizetype i = blockContentEnd(header); i-- > header + 1;) {
            if (lines_[i].kind == Kind::Entry) {
                lines_.remove(i);
                at = i;
            }
        }
        if (at < 0)
            at = blockContentEnd(header);
        for (qsizetype i = 0; i < entries.size(); ++i)
            lines_.insert(at + i, entryLine(entries[i].first, entries[i].second));
    }

    // Whether the lines written for these names and value read back as them
    // ("[Pos=2]" would read as a section header, not as the key "[Pos").
    static bool readsBack(const QString& section, const QString& key, const QString& value)
    {
        const Line header = parseLine((u'[' + section + u']').toUtf8());
        const Line entry = parseLine((key + u'=' + value).toUtf8());
        return header.kind == Kind::Section && header.name == section && entry.kind == Kind::Entry
               && entry.name == key && entry.value == value.trimmed();
    }

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        QByteArray raw;  // as in the file, without the '\n'
        Kind kind = Kind::Other;
        QString name;   // section name or key, trimmed
        QString value;  // entry value, trimmed
    };

    static Line parseLine(QByteArray raw)
    {
        Line line;
        line.raw = std::move(raw);
        const QString text = QString::fromUtf8(line.raw).trimmed();
        if (text.startsWith(u'[') && text.endsWith(u']')) {
            line.name = text.mid(1, text.size() - 2).trimmed();
            if (!line.name.isEmpty())
                line.kind = Kind::Section;
        } else if (!text.startsWith(u';') && !text.startsWith(u'#')) {
            const qsizetype eq = text.indexOf(u'=');
            if (eq > 0) {
                line.kind = Kind::Entry;
                line.name = text.left(eq).trimmed();
                line.value = text.mid(eq + 1).trimmed();
            }
        }
        return line;
    }

    Line newLine(const QString& text) const
    {
        QByteArray raw = text.toUtf8();
        if (crlf_)
            raw += '\r';
        return parseLine(std::move(raw));
    }
    Line entryLine(const QString& key, const QString& value) const { return newLine(key + u'=' + value); }

    static bool isBlank(const Line& line) { return line.kind == Kind::Other && line.raw.trimmed().isEmpty(); }

    qsizetype headerIndex(const QString& section) const
    {
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == Kind::Section && sameName(lines_[i].name, section))
                return i;
        }
        return -1;
    }

    // One past the last non-blank line of the block that starts at `header`,
    // so that the blank lines separating it from the next section stay after it.
    qsizetype blockContentEnd(qsizetype header) const
    {
        qsizetype end = header + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section)
            ++end;
        while (end > header + 1 && isBlank(lines_[end - 1]))
            --end;
        return end;
    }

    void appendSection(const QString& section, const SettingsStore::Entries& entries)
    {
        if (!lines_.isEmpty() && !isBlank(lines_.last()))
            lines_.append(newLine(QString()));
        lines_.append(newLine(u'[' + section + u']'));
        for (const auto& [key, value] : entries)
            lines_.append(entryLine(key, value));
    }

    QList<Line> lines_;
    bool bom_ = false;
    bool crlf_ = false;  // the file's lines end in "\r\n"; new lines follow it
};

namespace {

bool canWrite(const QString& section, const SettingsStore::Entries& entries)
{
    if (!isPlainName(section) || isBookkeeping(section))
        return false;
    for (const auto& [key, value] : entries) {
        if (!isPlainName(key) || hasLineBreak(value) || !IniDocument::readsBack(section, key, value))
            return false;
    }
    return true;
}

}  // namespace

SettingsStore::SettingsStore(QString path)
    : path_(QFileInfo(path).absoluteFilePath()), doc_(std::make_unique<IniDocument>())
{
    QMutexLocker lock(&mutex_);
    refresh(true);
}

SettingsStore::~SettingsStore() { close(); }

// Re-reads the file when it changed on disk (or always, when forced). Returns
// false when the file exists but could not be read whole; the store then
// answers with defaults and refuses to write, so that nothing is replaced
// that was never seen.
bool SettingsStore::refresh(bool force) const
{
    const QFileInfo info(path_);
    Stamp now;
    if (info.exists())
        now = {true, info.size(), info.lastModified().toMSecsSinceEpoch(),
               info.metadataChangeTime().toMSecsSinceEpoch()};
    if (!force && now == stamp_)
        return readable_;
    stamp_ = now;
    *doc_ = IniDocument();
    readable_ = !now.exists;
    if (now.exists) {
        QFile file(path_);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            readable_ = file.error() == QFileDevice::NoError;
            if (readable_)
                *doc_ = IniDocument::parse(bytes);
        }
    }
    return readable_;
}

// One read-modify-write under the lock file beside the settings file, so a
// write starts from what other processes wrote; QSaveFile replaces the file
// in one rename, so a crash leaves the old file or the new one, never half.
bool SettingsStore::update(const std::function<void(IniDocument&)>& change)
{
    QLockFile lockFile(path_ + QStringLiteral(".lock"));
    // QLockFile's own wait backs off to seconds between attempts; writes hold
    // the lock for a few milliseconds, so poll briefly instead.
    const QDeadlineTimer deadline(kLockWaitMs);
    while (!lockFile.tryLock(0)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    if (!refresh(true))
        return false;
    IniDocument next = *doc_;
    change(next);
    const QByteArray bytes = next.render();
    if (bytes == doc_->render())
        return true;
    const QFileInfo info(path_);
    if (info.exists() && !info.isWritable())
        return false;  // a read-only file is the user's choice: never replace it
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    if (!out.commit())
        return false;
    refresh(true);
    return true;
}

bool SettingsStore::contains(const QString& section, const QString& key) const
{
    QMutexLocker lock(&mutex_);
    refresh(false);
    return doc_->find(section, key).has_value();
}

QString SettingsStore::value(const QString& section, const QString& key, const QString& fallback) const
{
    QMutexLocker lock(&mutex_);
    refresh(false);
    return doc_->find(section, key).value_or(fallback);
}

int SettingsStore::intValue(const QString& section, const QString& key, int fallback) const
{
    bool ok = false;
    const int number = value(section, key).toInt(&ok, 10);
    return ok ? number : fallback;
}

bool SettingsStore::boolValue(const QString& section, const QString& key, bool fallback) const
{
    const QString text = value(section, key);
    if (sameName(text, QStringLiteral("Yes")))
        return true;
    if (sameName(text, QStringLiteral("No")))
        return false;
    return fallback;
}

bool SettingsStore::setValue(const QString& section, const QString& key, const QString& value)
{
    return setValues(section, {{key, value}});
}

bool SettingsStore::setInt(const QString& section, const QString& key, int value)
{
    return setValue(section, key, QString::number(value));
}

bool SettingsStore::setBool(const QString& section, const QString& key, bool value)
{
    return setValue(section, key, value ? QStringLiteral("Yes") : QStringLiteral("No"));
}

bool SettingsStore::setValues(const QString& section, const Entries& entries)
{
    if (!canWrite(section, entries))
        return false;
    if (entries.isEmpty())
        return true;
    QMutexLocker lock(&mutex_);
    const bool ok = update([&](IniDocument& doc) {
        for (const auto& [key, value] : entries)
            doc.set(section, key, value);
    });
    if (ok) {
        const QDate today = QDate::currentDate();
        auto row = std::find_if(written_.begin(), written_.end(),
                                [&](const Sector& s) { return sameName(s.section, section); });
        if (row == written_.end())
            written_.append({section, today});
        else
            row->written = today;
    }
    return ok;
}

// Rows are "<section>,<yyyy-MM-dd>" under the keys "1", "2", ...; the
// section is everything before the last comma, so a comma in a name is safe.
// Rows that do not read that way are dropped. Of two dates for one section
// the later wins, so processes closing in any order agree.
QList<SettingsStore::Sector> SettingsStore::sectorsOf(const IniDocument& doc) const
{
    QList<Sector> rows = written_;
    const auto add = [&rows](const QString& section, const QDate& written) {
        auto row = std::find_if(rows.begin(), rows.end(), [&](const Sector& s) { return sameName(s.section, section); });
        if (row == rows.end())
            rows.append({section, written});
        else if (row->written < written)
            row->written = written;
    };
    for (const auto& [key, text] : doc.entries(QString::fromLatin1(kBookkeepingSection))) {
        bool numbered = false;
        if (key.toUInt(&numbered) == 0 || !numbered)
            continue;
        const qsizetype comma = text.lastIndexOf(u',');
        const QString section = text.left(comma).trimmed();
        const QDate written = QDate::fromString(text.mid(comma + 1).trimmed(), Qt::ISODate);
        if (comma > 0 && !section.isEmpty() && written.isValid())
            add(section, written);
    }
    QList<Sector> out;
    for (const QString& name : doc.sectionNames()) {
        if (isBookkeeping(name))
            continue;
        auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Sector& s) { return sameName(s.section, name); });
        if (row != rows.cend())
            out.append({name, row->written});
    }
    return out;
}

QList<SettingsStore::Sector> SettingsStore::sectors() const
{
    QMutexLocker lock(&mutex_);
    refresh(false);
    return sectorsOf(*doc_);
}

bool SettingsStore::close()
{
    QMutexLocker lock(&mutex_);
    if (written_.isEmpty())
        return true;
    return update([this](IniDocument& doc) {
        const QList<Sector> rows = sectorsOf(doc);
        Entries entries{{kSectorsKey, QString::number(rows.size())}, {kHeaderKey, kHeaderRow}};
        for (qsizetype i = 0; i < rows.size(); ++i)
            entries.append({QString::number(i + 1), rows[i].section + u',' + rows[i].written.toString(Qt::ISODate)});
        doc.replaceSection(QString::fromLatin1(kBookkeepingSection), entries);
    });
}

}  // namespace corvell
