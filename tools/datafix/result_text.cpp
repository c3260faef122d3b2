/*
 * Turns a check's Findings, a repair's Outcome and a failing Status into report lines and
 * "Result:" verdicts, which the window appends to its report. The problem lists are indented under
 * their heading line.
 */
#include "result_text.h"

namespace corvell::datafix {

namespace {

// Prefixes each line with two spaces.
QStringList indented(const QStringList& lines)
{
    QStringList out;
    for (const QString& line : lines)
        out << QStringLiteral("  ") + line;
    return out;
}

}  // namespace

QStringList findingsText(const Findings& f)
{
    QStringList lines;
    // A negative keyRecords leaves out the count line.
    if (f.keyRecords >= 0)
        lines << QStringLiteral("Records the file's keys count: %1").arg(f.keyRecords);
    if (f.damaged()) {
        lines << QStringLiteral("Check: the file is damaged:");
        lines << indented(f.problems);
    } else {
        lines << QStringLiteral("Check: the file is sound.");
    }
    if (!f.elsewhere.isEmpty()) {
        lines << QStringLiteral("The database check also reports, outside this file's table and keys:");
        lines << indented(f.elsewhere);
    }
    return lines;
}

// The cases are tried in order. A sound file with no other reports is sound. A sound file with
// reports elsewhere is not repaired. A damaged file with a blocker is not repaired. A damaged file
// without a blocker returns an empty string, which startCheck takes as a cue to offer Repair.
QString checkVerdict(const Findings& f)
{
    if (!f.damaged() && f.elsewhere.isEmpty())
        return QStringLiteral("Result: sound; nothing was changed.");
    if (!f.damaged())
        return QStringLiteral("Result: not repaired; this file is sound, the damage is elsewhere in the database. "
                              "Nothing was changed.");
    if (!f.blocker.isEmpty())
        return QStringLiteral("Result: not repaired; %1. Nothing was changed.").arg(f.blocker);
    return QString();
}

QStringList outcomeText(const Outcome& o)
{
    QStringList lines;
    lines << QStringLiteral("Copy of the damaged database: %1").arg(o.backupPath);
    if (!o.unreadableIds.isEmpty())
        lines << QStringLiteral("Records that could not be read, by identity: %1").arg(describeRanges(o.unreadableIds));
    // Unreadable parts are listed only when the keys could not name the lost records themselves.
    if (!o.keysKnewRecords && !o.unreadableParts.isEmpty())
        lines << QStringLiteral("Identities in the parts of the table that could not be read: %1")
                     .arg(describeRanges(o.unreadableParts));
    if (o.setAside > 0)
        lines << QStringLiteral("Records set aside in %1 (their values or identity were damaged), by identity: %2")
                     .arg(o.setAsidePath, describeRanges(o.setAsideIds));
    lines << o.notes;
    if (!o.remaining.isEmpty()) {
        lines << QStringLiteral("The database check still reports:");
        lines << indented(o.remaining);
    }
    // For example, keysKnewRecords true and unreadable 3 gives "3 could not be read".
    // keysKnewRecords false with unreadable parts present gives the unknown-number phrase instead.
    const QString unread = o.keysKnewRecords || o.unreadableParts.isEmpty()
                               ? QString::number(o.unreadable)
                               : QStringLiteral("an unknown number of records (the file has no keys to count them by)");
    // The set-aside file is named in the result only when at least one record went there.
    if (o.setAside > 0)
        lines << QStringLiteral("Result: repaired; %1 records kept, %2 could not be read, %3 set aside in %4.")
                     .arg(o.kept)
                     .arg(unread)
                     .arg(o.setAside)
                     .arg(o.setAsidePath);
    else
        lines << QStringLiteral("Result: repaired; %1 records kept, %2 could not be read.").arg(o.kept).arg(unread);
    return lines;
}

// The driver's text is preferred, and the status's own text is used when the driver gave none.
QString failureText(const Status& status)
{
    return QStringLiteral("Result: failed; %1.").arg(status.driverText().isEmpty() ? status.text() : status.driverText());
}

}  // namespace corvell::datafix
