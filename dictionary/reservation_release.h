// Release of reservations left by sessions that ended: numbering adds a
// record at once when a form primes it, and the form's Save or Cancel settles
// it; when the program is killed in between, the record would stay for ever
// as a blank one. The maintenance window's Release gives such records back,
// deleting each through the file's relation manager so that its delete rules
// take along (or refuse for) whatever was saved under it. A reservation whose
// owner is still open, in another process or in another context of this one,
// is never touched, nor is any record that was saved or written since its
// owner left it. What a release would delete can be listed first, and what
// it deletes is kept as text in a file the caller names.
#pragma once

#include "dictionary/outcome.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace corvell {

class DataContext;

// What a release did.
struct ReleaseTally {
    int released = 0;    // reservations given back, with what their delete rules took along
    int kept = 0;        // reservations a delete rule refused to delete; they stay reserved
    QStringList keptBy;  // for each kept one, the label of the file whose records refused it ("Payments")
};

// One abandoned reservation as listed before a release.
struct ReleaseItem {
    long long id = 0;  // the reserved record's identity
    // What goes: the record by its number (or identity) with its amounts, and
    // for each file its delete rules reach, how many records and their
    // amounts: "INV:NO 1234; with 2 InvItem records (ITM:EXTENDED 40.00)".
    QString summary;
    QString keptBy;    // the file whose records refuse the delete ("Payments"); empty when it would go
};

// Which reservations a release takes and where it keeps what it deletes.
struct ReleaseScope {
    // Only these identities (those listed and confirmed); unset: every abandoned one.
    std::optional<std::vector<long long>> only;
    // A text file (made with the data directory's rule when missing) to which
    // every record a release deletes, with its values and what its delete
    // rules take along, is added before that release is committed; a release
    // that cannot add it there is not made. Empty: kept nowhere.
    QString keepIn;
};

// Told how much of the release is done (0 to 100); returning false stops it
// before the next record (what was released stays released).
using ReleaseProgress = std::function<bool(int percent)>;

// Gives back every reservation of the file `fileLabel` whose owner is gone.
// Each record is deleted in a transaction of its own with the file's delete
// rules, without a message: a refusal by a rule rolls that record back, counts
// it as kept and goes on with the next. A reserved record already deleted
// elsewhere only loses its booking. A file that does not exist is passed over
// (Benign, nothing counted) and not created. It does not take the file for itself:
// a caller that wants nobody else in the file (the maintenance window) takes
// exclusive access first, on this context's connection.
//
// Benign when every abandoned reservation was released or kept; Cancel when
// `progress` stopped it; Notify, with its message shown (a transaction that
// cannot begin, a storage failure), when it stopped on a failure; Fatal when
// the file cannot be opened. `tally` counts what was done in every case.
// requires: `fileLabel` is in the context's catalog; use from the context's own thread.
Outcome releaseAbandoned(DataContext& context, const QString& fileLabel, ReleaseTally* tally,
                         const ReleaseProgress& progress = {}, const ReleaseScope& scope = {});

// What releaseAbandoned() would do now in the file `fileLabel`, one item per
// abandoned reservation, ascending; reservations whose record was written
// since are not listed. Nothing changes: each release is made and rolled
// back. Benign (also for a file that does not exist), Notify or Fatal with
// its message shown, as releaseAbandoned(). The same requirements.
Outcome listAbandoned(DataContext& context, const QString& fileLabel, std::vector<ReleaseItem>* items);

}  // namespace corvell
