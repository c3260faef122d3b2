// Repair: the repair utility's work on one file's table. check() reads the
// database and the example file and says whether the file is damaged,
// changing nothing. repair() then copies the whole damaged database aside,
// reads every record of the table from the copy's pages (each with its
// identity), sets aside those that do not fit the file's layout or keys,
// puts the others in a fresh table made from the example file, rebuilds the
// keys and puts the fresh table in place of the damaged one, all in one
// transaction; it holds the file's exclusive lock throughout, so no Corvell
// window has the file open meanwhile. One object per run; it may be moved to
// a worker thread, used by one thread at a time.
#pragma once

#include "command_line.h"
#include "platform/status.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace corvell::datafix {

// What the check found.
struct Findings {
    QString table;          // the table's name as the database spells it
    long long keyRecords = -1;  // records the file's first key counts; -1 when it could not be counted
    QStringList problems;   // damage in the file itself: its table and its keys
    QStringList elsewhere;  // damage the whole-database check finds outside the file
    QString blocker;        // why this file cannot be repaired from its example; empty when it can
    bool damaged() const { return !problems.isEmpty(); }
};

// A run of identities, both ends included.
struct IdRange {
    long long first = 0;
    long long last = 0;
};

// What a repair did.
struct Outcome {
    QString backupPath;        // the copy of the damaged database
    long long kept = 0;        // records in the repaired file
    long long unreadable = 0;  // records the keys knew of that could not be read
    QList<IdRange> unreadableIds;  // their identities, as runs
    QList<IdRange> unreadableParts;  // identity ranges of the table that could not be read at all
    bool keysKnewRecords = false;  // the file has keys that could be read: `unreadable` counts what they knew
    long long setAside = 0;    // records read but not to be trusted (damaged values or identity)
    QList<IdRange> setAsideIds;  // their identities as read, as runs
    QString setAsidePath;      // the file they are kept in, with why each was set aside; empty when none
    QStringList remaining;     // what the whole-database check still finds afterwards
    QStringList notes;         // anything else worth telling
};

// Told which step runs and how far the repair is (0 to 100; -1 unknown).
using Progress = std::function<void(const QString& step, int percent)>;

class Repair {
public:
    explicit Repair(Request request);
    ~Repair();
    Repair(const Repair&) = delete;
    Repair& operator=(const Repair&) = delete;

    const Request& request() const { return request_; }

    // Checks the file's table, its keys and the whole database. Changes nothing.
    // A failed status when the check itself could not be made (no database, no
    // such file, no usable example file).
    Status check(Findings* findings);
    // Repairs the file. requires: check() found damage and no blocker.
    Status repair(const Progress& progress, Outcome* outcome);

private:
    // Writes the header made anew, then checks and repairs the file as usual.
    Status repairHeader(const Progress& progress, Outcome* outcome);

    struct State;
    Request request_;
    std::unique_ptr<State> state_;
};

// "1201-1240, 1300" (at most `limit` runs, then ", ...").
QString describeRanges(const QList<IdRange>& ranges, int limit = 20);

}  // namespace corvell::datafix
