/*
 * Runs the runtime file manager window: a list of data files the user tags, and buttons that run
 * one action over every tagged row in turn. startBatch opens a MaintenanceProgress window and
 * queues nextFile. nextFile lets go of the previous file, finds the next tagged row and calls
 * process. process either finishes the row at once and queues the next one, or starts a
 * MaintenanceJob that queues it when done. Build, Pack and server Fix hold an exclusive lock on a
 * separate connection kept in exclusive_ until closeOpenFile. The batch ends when the progress
 * window's close callback calls batchEnded.
 */
#include "shell/maintenance/runtime_file_manager.h"

#include "framework/browse/browse_view.h"
#include "framework/core/error_reporter.h"
#include "framework/core/message_table.h"
#include "framework/window/controls.h"
#include "framework/window/program_services.h"
#include "dictionary/reservation_release.h"
#include "platform/storage_open.h"
#include "platform/task_rights.h"
#include "platform/upgrade_service.h"
#include "shell/backup/restore_window.h"
#include "shell/maintenance/file_list.h"
#include "shell/maintenance/maintenance_job.h"
#include "shell/maintenance/maintenance_progress.h"

#include <QAbstractButton>
#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QProcess>

namespace corvell {

using namespace controls;

namespace {

// The buttons an action runs from, Build to Create: enabled only while a row is tagged.
constexpr const char* kActionButtons[] = {"BUILD", "PACK", "RELEASE", "FIX", "FRESHEN", "INFO", "CREATE"};

// The text shown as the progress window's action before the work on a file begins; empty for a
// value outside the enum.
const char* nameOf(RuntimeFilemanager::Action action)
{
    switch (action) {
    case RuntimeFilemanager::Action::Build: return "Build";
    case RuntimeFilemanager::Action::Pack: return "Pack";
    case RuntimeFilemanager::Action::Release: return "Release";
    case RuntimeFilemanager::Action::Fix: return "Fix";
    case RuntimeFilemanager::Action::Freshen: return "Freshen";
    case RuntimeFilemanager::Action::Info: return "Info";
    case RuntimeFilemanager::Action::Create: return "Create";
    }
    return "";
}

// The Tag All and Untag All pictures: a plus and a minus, drawn so nothing is shipped for them.
QIcon signIcon(bool plus)
{
    // QIcon keeps both sizes. The bar is size/6 thick, at least 2, inset size/5. At 16 that is a
    // 2-pixel bar from 3 to 13; at 32 it is a 5-pixel bar inset 6.
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const QColor colour = plus ? QColor(0x1e, 0x8c, 0x1e) : QColor(0xb4, 0x28, 0x28);
        const int bar = std::max(2, size / 6);
        const int margin = size / 5;
        p.fillRect(margin, (size - bar) / 2, size - 2 * margin, bar, colour);
        if (plus)
            p.fillRect((size - bar) / 2, margin, bar, size - 2 * margin, colour);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Written into a row's disk name column when an inspection fails, so the list itself shows the
// error.
QString errorText(const Status& s) { return QStringLiteral("Error %1 : %2").arg(s.code()).arg(s.text()); }

// "1 record", "3 records".
QString recordCount(int n)
{
    return n == 1 ? QObject::tr("1 record") : QObject::tr("%1 records").arg(n);
}

QString trimmedEnd(const QString& text)
{
    // Only trailing whitespace goes; leading blanks stay, and an all-blank text becomes empty.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

}  // namespace

const WindowDef& RuntimeFilemanager::definition()
{
    static const WindowDef def{
        QStringLiteral("Runtime File Manager"),
        true,
        true,
        {
            controls::list("?LISTQUEUE", "11L(2)I@s2@93L(2)~File~@s40@40L(2)~Records~@s10@576L(2)~Disk name~@s144@"),
            button("?TAGALL", "&Tag All").withTip("Tag all the files"),
            button("?UNTAGALL", "&Untag All").withTip("Untag all of the files"),
            button("?BUILD", "&Build").withTip("Build the key files for the tagged data files"),
            button("?PACK", "&Pack").withTip("Pack the tagged data files"),
            button("?RELEASE", "&Release").withTip("Release any held records in the tagged files"),
            button("?FIX", "&Fix").withTip("Interface to DataFix utility"),
            button("?FRESHEN", "Fre&shen").withTip("Copy the records into a new file"),
            button("?INFO", "&Info").withTip("Get information about each file"),
            button("?CREATE", "&Create").withTip("Create any non-existent files"),
            button("?RESTORE", "Rest&ore").withTip("Put a backup back in place of the data"),
            button("?DONE", "&Done").withTip("Close this window"),
        },
    };
    return def;
}

RuntimeFilemanager::RuntimeFilemanager(ExecutionContext& context, MaintenanceTools tools)
    : WindowManager(context, QString::fromLatin1(kProcedure), definition()), tools_(std::move(tools))
{
    // upgrade and reporter are dereferenced below without checks; restore and launch are optional
    // and are tested where they are used.
    Q_ASSERT(tools_.upgrade && tools_.reporter);
    // Built once: FileList keeps a reference to rows_, so the list must keep its size while list_
    // lives.
    rows_ = fileRows(context.data().catalog(), QString::fromLatin1(kImportFile));
    auto* view = control<BrowseView>(QStringLiteral("LISTQUEUE"));
    view->setAccessibleName(tr("Data files"));
    // Wide enough for every column but the disk name, which scrolls.
    view->setMinimumWidth(view->fontMetrics().averageCharWidth() * 70);
    // No Qt parent; the unique_ptr owns the list.
    list_ = std::make_unique<FileList>(view, rows_, nullptr);
    connect(list_.get(), &FileList::accepted, this, &RuntimeFilemanager::toggle);
    control<QAbstractButton>(QStringLiteral("TAGALL"))->setIcon(signIcon(true));
    control<QAbstractButton>(QStringLiteral("UNTAGALL"))->setIcon(signIcon(false));
    for (QWidget* w : controls().inOrder)
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // The accessible name is the label without its mnemonic, "&Tag All" becoming "Tag
            // All".
            b->setAccessibleName(QString(b->text()).remove(u'&'));
            // Eleven buttons in a row: each as wide as its text, so the window fits
            // a small frame instead of running past its edge.
            const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 6;
            // A 40-pixel text with a 16-pixel icon gives 40 + 22 + 24 = 86; no button gets
            // narrower than 60.
            b->setFixedWidth(std::max(b->fontMetrics().horizontalAdvance(b->text()) + icon + 24, 60));
        }
    connect(control<QAbstractButton>(QStringLiteral("TAGALL")), &QAbstractButton::clicked, this,
            &RuntimeFilemanager::tagAll);
    connect(control<QAbstractButton>(QStringLiteral("UNTAGALL")), &QAbstractButton::clicked, this,
            &RuntimeFilemanager::untagAll);
    const std::pair<const char*, Action> actions[] = {
        {"BUILD", Action::Build}, {"PACK", Action::Pack},       {"RELEASE", Action::Release}, {"FIX", Action::Fix},
        {"FRESHEN", Action::Freshen}, {"INFO", Action::Info}, {"CREATE", Action::Create}};
    for (const auto& [name, action] : actions)
        connect(control<QAbstractButton>(QString::fromLatin1(name)), &QAbstractButton::clicked, this,
                [this, a = action] { startBatch(a); });
    auto* restore = control<QAbstractButton>(QStringLiteral("RESTORE"));
    connect(restore, &QAbstractButton::clicked, this, &RuntimeFilemanager::openRestore);
    // Only for someone logged in: the window also opens before the login, after a run that died.
    restore->setVisible(bool(tools_.restore) && context.services().loginHandle() != 0);
    // Done closes with Completed, and mayClose refuses it while a batch runs.
    addCloseControl(QStringLiteral("DONE"), Response::Completed);
    // Nothing is tagged yet, so the action buttons start disabled.
    setButtons();
}

RuntimeFilemanager::~RuntimeFilemanager()
{
    // The worker stops (a rebuild is abandoned) before its connection goes.
    job_.reset();
    exclusive_.reset();
}

int RuntimeFilemanager::rowOf(const QString& label) const
{
    // The first case-insensitive match on fileName wins; -1 when no row carries the label.
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].fileName.compare(label, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------- opening

bool RuntimeFilemanager::openRecord()
{
    // From the Start menu it needs its right; at start-up, before anyone logs
    // in, it answers the bad-file marker the program cannot start without.
    ProgramServices& program = context().services();
    // A zero login handle means the start-up path before login, where no right is checked.
    if (program.loginHandle() != 0 && !program.allows(task::DatabaseMaintenance)) {
        context().reporter().raise(msg::AccessRestricted, task::name(task::DatabaseMaintenance));
        return false;
    }
    // The marker and the full upgrade are answered once the window stands on the screen.
    QMetaObject::invokeMethod(this, &RuntimeFilemanager::afterOpening, Qt::QueuedConnection);
    return true;
}

void RuntimeFilemanager::afterOpening()
{
    // The window may have closed before the queued call ran.
    if (finished())
        return;
    answerBadFile();
    // In a full upgrade, tagAll also starts an Info batch, and batchEnded then closes this window.
    if (tools_.upgrade->fullUpgrade() != 0)
        tagAll();
}

void RuntimeFilemanager::answerBadFile()
{
    const QString marker = trimmedEnd(tools_.upgrade->badFile());
    // An empty or all-blank marker means the last run opened no file it failed on.
    if (marker.isEmpty())
        return;
    const Reply reply = tell(tr("Warning"),
                             tr("Warning : The program may have crashed attempting to open the file ") + marker +
                                 tr(". Do you wish to have the program attempt ") + tr("to fix the file ? "),
                             false, Button::Yes | Button::No, Button::Yes);
    if (reply == Reply::Yes)
        tell(tr("Information"),
             tr("Select the ") + marker + tr(" file from the list, and then click") + tr(" on the FIX button."));
    // Whatever the answer: the next start must not ask again.
    if (Status s = tools_.upgrade->clearBadFile(); !s.ok())
        tell(tr("Warning"), tr("The note of the file that was being opened could not be cleared: %1").arg(s.text()),
             true);
}

bool RuntimeFilemanager::mayClose(Response response)
{
    Q_UNUSED(response);
    // Any close, Done included, is refused while a batch runs, so the rows and the exclusive
    // connection stay in place.
    return !batch_.running;
}

// ---------------------------------------------------------------- tags

void RuntimeFilemanager::setButtons()
{
    // Recomputed from the rows on every change rather than counted, so Tag All, Untag All and
    // single toggles all agree.
    const bool any = std::any_of(rows_.cbegin(), rows_.cend(), [](const FileRow& r) { return r.tagged; });
    for (const char* name : kActionButtons)
        control(QString::fromLatin1(name))->setEnabled(any);
}

void RuntimeFilemanager::toggle(int row)
{
    // Ignores rows outside the list and any toggle during a batch, which keeps nextFile's walk
    // over the tagged rows stable.
    if (row < 0 || row >= rows_.size() || batch_.running)
        return;
    rows_[row].setTagged(!rows_[row].tagged);
    list_->rowChanged(row);
    setButtons();
}

void RuntimeFilemanager::tagAll()
{
    for (FileRow& r : rows_) {
        // Both the tag field and the tagged state are set; untagAll clears both.
        r.tag = true;
        r.setTagged(true);
    }
    list_->refreshAll();
    setButtons();
    if (tools_.upgrade->fullUpgrade() != 0)
        startBatch(Action::Info);
}

void RuntimeFilemanager::untagAll()
{
    for (FileRow& r : rows_) {
        r.tag = false;
        r.setTagged(false);
    }
    list_->refreshAll();
    setButtons();
}

// ---------------------------------------------------------------- Restore

void RuntimeFilemanager::openRestore()
{
    // The same login and restore-tool conditions that decide the button's visibility are checked
    // again here.
    if (batch_.running || finished() || !tools_.restore || context().services().loginHandle() == 0)
        return;
    if (onServer()) {
        tell(tr("Restore"), tr("The data is kept on a database server: restore it with the server's own backup."),
             true);
        return;
    }
    context().open(makeRestoreWindow(context(), *tools_.reporter, tools_.restore), Request::None);
}

// ---------------------------------------------------------------- the batch

void RuntimeFilemanager::startBatch(Action action)
{
    // A second button press during a batch, or one after the window finished, does nothing.
    if (batch_.running || finished())
        return;
    const int tagged = int(std::count_if(rows_.cbegin(), rows_.cend(), [](const FileRow& r) { return r.tagged; }));
    batch_ = Batch{};
    batch_.running = true;
    batch_.action = action;
    batch_.filesLeft = tagged;
    auto window = std::make_unique<MaintenanceProgress>(context(), [this] { cancelPressed(); });
    progress_ = window.get();
    // The callback runs batchEnded whenever the progress window closes, whether the batch finished
    // or not.
    context().open(std::move(window), Request::None, [this](Response) { batchEnded(); });
    // Only batchEnded clears progress_, so a null here means the window already closed during open
    // and the batch is over.
    if (!progress_)
        return;
    // The progress window stands: the first file is taken when the window has been drawn.
    progress_->setFilesLeft(batch_.filesLeft);
    // nextFile takes one off before each row and once more when it finds none. With 3 tagged rows
    // the count goes to 4, and the first file is then shown with 3 left.
    ++batch_.filesLeft;
    askNext();
}

void RuntimeFilemanager::askNext()
{
    // Queued so that each file starts from the event loop: the progress window repaints, and rows
    // that finish at once do not nest calls.
    QMetaObject::invokeMethod(this, &RuntimeFilemanager::nextFile, Qt::QueuedConnection);
}

void RuntimeFilemanager::nextFile()
{
    // Drops stale queued calls once the batch has ended, and any call made while a job still runs.
    if (!batch_.running || job_)
        return;
    // Counts and unlocks the file the previous job had open before the next one is taken.
    closeOpenFile();
    --batch_.filesLeft;
    int next = batch_.row + 1;
    while (next < rows_.size() && !rows_[next].tagged)
        ++next;
    if (next >= rows_.size()) {
        // No tagged row is left: finishing the progress window triggers its close callback,
        // batchEnded.
        if (progress_)
            progress_->finish(Response::Completed);
        return;
    }
    batch_.row = next;
    if (progress_) {
        progress_->setFilesLeft(batch_.filesLeft);
        progress_->setCurrentFile(rows_[next].fileName);
    }
    // The list highlights the row being worked on.
    list_->setCurrent(next);
    process(next);
}

void RuntimeFilemanager::process(int row)
{
    FileRow& r = rows_[row];
    setProgress(0);
    setActionText(QString::fromLatin1(nameOf(batch_.action)));
    // The import file has no keyed table: every action passes over it.
    if (!r.file) {
        askNext();
        return;
    }
    switch (batch_.action) {
    case Action::Build: startJob(row, MaintenanceJob::Work::RebuildKeys); return;
    case Action::Pack: startJob(row, MaintenanceJob::Work::Pack); return;
    case Action::Release: runRelease(row); return;
    case Action::Fix:
        // On a server, Fix runs as a job (integrity check and rebuild). A notFixable row there
        // falls through to fix(), which returns at once.
        if (onServer() && !r.notFixable) {
            startJob(row, MaintenanceJob::Work::Repair);
            return;
        }
        fix(r);
        break;
    case Action::Freshen: freshen(r); break;
    case Action::Info: inspect(r, false); break;
    case Action::Create: inspect(r, true); break;
    }
    // Only actions that complete here reach this point; the redraw shows the new record count or
    // disk name.
    list_->rowChanged(row);
    setProgress(100);
    askNext();
}

void RuntimeFilemanager::cancelPressed()
{
    if (!batch_.running)
        return;
    // The request stands until a rebuild takes it: that rebuild stops at its next
    // report, leaving the keys as they were, and the batch goes on.
    batch_.cancel = true;
    if (job_)
        job_->cancel();
}

void RuntimeFilemanager::batchEnded()
{
    // Read first, since later steps reset the batch state. Resetting job_ cancels and joins any
    // worker before closeOpenFile drops its connection.
    const Action action = batch_.action;
    job_.reset();
    closeOpenFile();
    batch_.running = false;
    progress_ = nullptr;
    list_->refreshAll();
    // The summary appears only if at least one file was locked for release.
    if (action == Action::Release && release_.files > 0)
        releaseSummary();
    // The full upgrade's Info pass closes the manager once it is over.
    if (action == Action::Info && !finished() && tools_.upgrade->fullUpgrade() != 0)
        requestClose(Response::Completed);
}

void RuntimeFilemanager::setActionText(const QString& text)
{
    if (progress_)
        progress_->setAction(text);
}

void RuntimeFilemanager::setProgress(int percent)
{
    // Kept so that jobProgress can step the bar on from it when a report carries no percentage.
    batch_.progress = percent;
    if (progress_)
        progress_->setProgress(percent);
}

// ---------------------------------------------------------------- Build and Pack

bool RuntimeFilemanager::onServer() { return !serverSetting(context().data().dataDir()).isEmpty(); }

void RuntimeFilemanager::startJob(int row, MaintenanceJob::Work work)
{
    const LayoutPtr& file = rows_[row].file;
    Status s;
    // A connection of its own, so the worker thread uses it alone. When none is made, s carries
    // the reason.
    std::unique_ptr<StorageConnection> connection = context().data().openConnection(&s);
    bool exists = false;
    if (connection)
        s = connection->tableExists(*file, &exists);
    // A missing table is passed over without a message.
    if (connection && s.ok() && !exists) {
        askNext();  // a file that does not exist is passed over
        return;
    }
    if (s.ok())
        s = connection->lockExclusive(*file);
    if (!s.ok()) {
        exclusiveAccessRefused(s);
        askNext();
        return;
    }
    // exclusive_ holds the connection and its lock until closeOpenFile; openRow tells that
    // function which row to update.
    exclusive_ = std::move(connection);
    batch_.openRow = row;
    setActionText(work == MaintenanceJob::Work::Pack     ? tr("Packing File")
                  : work == MaintenanceJob::Work::Repair ? tr("Repairing File")
                                                         : tr("Building File"));
    // The job keeps a reference to *exclusive_, so exclusive_ must outlive job_. The destructor
    // and batchEnded reset them in that order.
    job_ = std::make_unique<MaintenanceJob>(*exclusive_, file, work);
    connect(job_.get(), &MaintenanceJob::progress, this, &RuntimeFilemanager::jobProgress);
    connect(job_.get(), &MaintenanceJob::finished, this, &RuntimeFilemanager::jobFinished);
    // A Cancel pressed before the rebuild began stops it at its first report.
    if (batch_.cancel)
        job_->cancel();
    job_->start();
}

void RuntimeFilemanager::jobProgress(const QString& key, int percent)
{
    if (!job_)
        return;
    if (!key.isEmpty())
        setActionText(QStringLiteral("Key :") + key);
    // A report of 0 moves the bar one step, wrapping at 100 (99 becomes 0), so a long phase
    // without percentages still shows movement.
    setProgress(percent != 0 ? percent : (batch_.progress + 1) % 100);
}

void RuntimeFilemanager::jobFinished()
{
    if (!job_)
        return;
    // Read before the job is given up.
    const bool rebuild = batch_.action == Action::Build;
    const bool repair = batch_.action == Action::Fix;
    const Status result = job_->result();
    const QStringList problems = job_->problems();
    // The job is inside its own signal: it goes once that has returned.
    job_.release()->deleteLater();
    batch_.cancel = false;  // the rebuild took the request
    const QString label = batch_.openRow >= 0 ? rows_[batch_.openRow].fileName : QString();
    if (repair && result.ok())
        tell(tr("Fix"),
             tr("The file %1 is on the database server, where the repair utility does not apply: the server "
                "checked the file and its keys were rebuilt.\n%2")
                 .arg(label, problems.isEmpty() ? tr("The check found no damage.")
                                                : tr("The check found:\n") + problems.join(u'\n')));
    // A cancelled rebuild ends without a message; every other failure names the file.
    if (!result.ok() && !result.is(Status::Kind::Cancelled)) {
        if (repair)
            tell(tr("Fix Error"),
                 tr("The file %1 could not be repaired: %2\nIts keys were left as they were.").arg(label, result.text()),
                 true);
        else if (rebuild)
            tell(tr("Key Rebuild Error"),
                 tr("The keys of %1 could not be rebuilt: %2\nIts keys were left as they were.").arg(label, result.text()),
                 true);
        else
            tell(tr("Pack Error"),
                 tr("The file %1 could not be packed: %2\nIts records are unchanged.").arg(label, result.text()), true);
    }
    // A failed job leaves the bar where it stopped.
    if (result.ok())
        setProgress(100);
    askNext();
}

void RuntimeFilemanager::closeOpenFile()
{
    // Nothing to do unless a job's exclusive connection holds a row open; Release and inspections
    // use the window's own connection.
    if (batch_.openRow < 0 || !exclusive_)
        return;
    FileRow& r = rows_[batch_.openRow];
    long long records = 0;
    // When the count fails, the row keeps its old count text.
    if (exclusive_->count(*r.file, &records).ok())
        r.fileRecords = QString::number(records);
    list_->rowChanged(batch_.openRow);
    // The lock is dropped before the connection it belongs to.
    exclusive_->unlock(*r.file);
    exclusive_.reset();
    batch_.openRow = -1;
}

void RuntimeFilemanager::exclusiveAccessRefused(const Status& status)
{
    tell(tr("File Access Error"), tr("This option requires exclusive file access.\n"
                                     "Please ensure no other users are in the system. \n"
                                     "An error occured trying to open the file : Error ") +
                                      status.text());
}

void RuntimeFilemanager::runRelease(int row)
{
    FileRow& r = rows_[row];
    const RecordLayout& file = *r.file;
    Status s;
    // The window's own connection: the release deletes through this context's
    // relation managers, whose files then join the exclusive hold.
    StorageConnection* c = context().data().connection(&s);
    bool exists = false;
    if (c)
        s = c->tableExists(file, &exists);
    if (c && s.ok() && !exists) {
        askNext();  // a file that does not exist is passed over
        return;
    }
    if (s.ok())
        s = c->lockExclusive(file);
    if (!s.ok()) {
        exclusiveAccessRefused(s);
        askNext();
        return;
    }
    setActionText(tr("Releasing Records"));
    // Counts files whose lock was taken, which decides whether batchEnded shows a summary.
    ++release_.files;
    // Every path after the lock ends in done(), exactly once: it recounts, unlocks, redraws the
    // row and queues the next file.
    const auto done = [&] {
        long long records = 0;
        if (c->count(file, &records).ok())
            r.fileRecords = QString::number(records);
        c->unlock(file);
        list_->rowChanged(row);
        setProgress(100);
        askNext();
    };
    // What would go is shown first, and only what was shown goes, once agreed
    // to: the file is held the whole time, so nothing changes in between.
    std::vector<ReleaseItem> items;
    if (const Outcome listed = listAbandoned(context().data(), r.fileName, &items); !listed.ok()) {
        release_.lines << tr("%1: the held records could not be listed; nothing was released").arg(r.fileName);
        done();
        return;
    }
    if (items.empty()) {
        done();
        return;
    }
    if (!confirmRelease(r.fileName, items)) {
        // Declined records are counted so the summary does not claim that none were found.
        release_.declined += int(items.size());
        release_.lines << tr("%1: %2 left as they are").arg(r.fileName, recordCount(int(items.size())));
        done();
        return;
    }
    ReleaseScope scope;
    // Limits the release to the ids just shown and agreed to; anything held after the listing is
    // left alone.
    scope.only.emplace();
    for (const ReleaseItem& item : items)
        scope.only->push_back(item.id);
    scope.keepIn = releaseRecordPath();
    ReleaseTally tally;
    // Returning false once Cancel is pressed stops the release; what it already released stays
    // released.
    const Outcome released = releaseAbandoned(context().data(), r.fileName, &tally, [this](int percent) {
        setProgress(percent);
        return !batch_.cancel;
    }, scope);
    batch_.cancel = false;  // the release took the request
    release_.released += tally.released;
    release_.kept += tally.kept;
    if (tally.released > 0)
        release_.lines << tr("%1: %2 released").arg(r.fileName, recordCount(tally.released));
    if (tally.kept > 0)
        release_.lines << tr("%1: %2 kept, refused by the records of %3")
                              .arg(r.fileName, recordCount(tally.kept), tally.keptBy.join(QStringLiteral(", ")));
    if (released == Level::Notify || released == Level::Fatal)
        release_.lines << tr("%1: the release stopped on an error; what was released stays released").arg(r.fileName);
    if (released == Level::Cancel)
        release_.lines << tr("%1: cancelled").arg(r.fileName);
    done();
}

bool RuntimeFilemanager::confirmRelease(const QString& fileName, const std::vector<ReleaseItem>& items)
{
    // With 25 items, 20 lines are listed, followed by "... and 5 more".
    constexpr size_t kShown = 20;  // lines listed; the rest are counted
    QStringList lines;
    for (size_t i = 0; i < items.size() && i < kShown; ++i)
        lines << (items[i].keptBy.isEmpty()
                      ? items[i].summary
                      : tr("%1 (kept: the records of %2 refuse its delete)").arg(items[i].summary, items[i].keptBy));
    if (items.size() > kShown)
        lines << tr("... and %1 more").arg(items.size() - kShown);
    const QString text =
        tr("%1 of %2 %3 added for forms that were never saved or cancelled; the sessions that held them have ended.\n"
           "Releasing deletes each with what its delete rules take along:\n\n%4\n\n"
           "What is deleted is kept in %5 in the data directory.\nRelease them?")
            .arg(recordCount(int(items.size())), fileName, items.size() == 1 ? tr("was") : tr("were"),
                 lines.join(u'\n'), QFileInfo(releaseRecordPath()).fileName());
    // No is the default, so pressing Enter keeps the records.
    return tell(tr("Release"), text, true, Buttons(Button::Yes) | Button::No, Button::No) == Reply::Yes;
}

QString RuntimeFilemanager::releaseRecordPath()
{
    // Named once per batch, to the second, so every file of one Release writes to the same file.
    // releaseSummary clears the name again.
    if (release_.keptIn.isEmpty())
        release_.keptIn = QDir(context().data().dataDir())
                              .absoluteFilePath(QStringLiteral("Corvell.released-%1.txt")
                                                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    return release_.keptIn;
}

void RuntimeFilemanager::releaseSummary()
{
    // Say plainly what the batch did, once, when it is over.
    QString text = release_.released == 0 && release_.kept == 0 && release_.declined == 0
                       ? tr("No held records were found: nothing was released.")
                       : tr("%1 held %2 released.")
                             .arg(release_.released)
                             .arg(release_.released == 1 ? tr("record") : tr("records"));
    if (!release_.lines.isEmpty())
        text += u'\n' + release_.lines.join(u'\n');
    if (release_.released > 0)
        text += u'\n' + tr("What was released is kept in %1.").arg(QDir::toNativeSeparators(release_.keptIn));
    tell(tr("Release"), text, false);
    // Clears the counts, the lines and the kept-in path for the next Release batch.
    release_ = {};
}

// ---------------------------------------------------------------- Info, Create, Freshen

void RuntimeFilemanager::inspect(FileRow& row, bool create)
{
    // Shared lock, then exists (or create), key check and count in that order. The first failure
    // stops the chain, writes "?" and the error into the row, and the lock is still released.
    const RecordLayout& file = *row.file;
    Status s;
    StorageConnection* c = context().data().connection(&s);
    const auto failed = [&row](const Status& status) {
        row.fileRecords = QStringLiteral("?");
        row.diskName = errorText(status);
    };
    if (!c) {
        failed(s);
        return;
    }
    // Shared use, as any reader: refused while Build or Pack has the file elsewhere.
    if (s = c->lockShared(file); !s.ok()) {
        failed(s);
        return;
    }
    bool exists = false;
    long long records = 0;
    s = c->tableExists(file, &exists);
    if (s.ok() && !exists)
        s = create ? c->createTable(file) : Status::make(Status::Kind::NoFile, 0, QStringLiteral("File not found"));
    if (s.ok())
        s = c->checkKeys(file);
    if (s.ok())
        s = c->count(file, &records);
    c->unlock(file);
    if (!s.ok()) {
        failed(s);
        return;
    }
    row.fileRecords = QString::number(records);
    // On success the disk name column shows the table name without its table suffix.
    row.diskName = withoutTableSuffix(file.tableName());
}

void RuntimeFilemanager::freshen(FileRow& row)
{
    // A notFreshenable row is not even inspected, so its columns stay as they were.
    if (row.notFreshenable)
        return;
    // A file that does not exist is not freshened; the inspection after says so.
    const Status s = tools_.upgrade->upgradeFile(row.fileName);
    // A missing file is not reported here; the inspection that follows writes its error into the
    // row.
    if (!s.ok() && !s.is(Status::Kind::NoFile))
        tell(tr("Freshen Error"),
             tr("The file %1 could not be copied into a new file: %2\nIt was left as it was.").arg(row.fileName, s.text()),
             true);
    inspect(row, false);
}

// ---------------------------------------------------------------- Fix

void RuntimeFilemanager::fix(FileRow& row)
{
    if (row.notFixable)
        return;
    QString name = trimmedEnd(row.file->tableName());
    // A '!' in the table name marks a multi-table file. No is the default, and the suffix is
    // removed before the utility gets the name.
    if (name.contains(u'!')) {
        const Reply go = tell(tr("Warning"),
                              tr("This is a multi-table data file. You can try using Fix, but the results are not "
                                 "guaranteed and could damage your file further.  Do you want to continue ? "),
                              true, Button::Yes | Button::No, Button::No);
        if (go != Reply::Yes)
            return;
        name = withoutTableSuffix(name);
    }
    // The three sentinel replies stop Fix with their own messages; any other reply goes on to
    // start the utility.
    const QString example = tools_.upgrade->makeExample(row.fileName);
    if (example == QLatin1String(UpgradeService::kExampleCannotCreate)) {
        tell(tr("Error"), tr("Unable to create the example file."));
        return;
    }
    if (example == QLatin1String(UpgradeService::kExampleNotRecordFile)) {
        tell(tr("Error"), tr("Not a KEYFILE file."));
        return;
    }
    if (example == QLatin1String(UpgradeService::kExampleFailed)) {
        tell(tr("Error"), tr("Error creating example file : ") + trimmedEnd(tools_.upgrade->lastError().text()));
        return;
    }
    const DataFixCommand command =
        dataFixCommand(QDir(tools_.programDir).filePath(QString::fromLatin1(kRepairProgram)), name, row.oem);
    const QString workingDir = context().data().dataDir();
    // Started with an argument list, never through a shell, and not waited for.
    const bool started = tools_.launch ? tools_.launch(command, workingDir)
                                       : QProcess::startDetached(command.program, command.arguments, workingDir);
    if (!started)
        tell(tr("Error"), tr("The repair utility could not be started: %1").arg(QDir::toNativeSeparators(command.program)),
             true);
}

// ---------------------------------------------------------------- messages

Reply RuntimeFilemanager::tell(const QString& title, const QString& text, bool exclamation, Buttons buttons,
                               Button defaultButton)
{
    ShownMessage m;
    m.title = title;
    m.text = text;
    // The exclamation flag only chooses the icon; the buttons and the default reach the reporter
    // as given.
    m.icon = exclamation ? MessageIcon::Exclamation : MessageIcon::Information;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return tools_.reporter->present(m);
}

// Lets callers make the window without the class's header, as a plain WindowManager.
std::unique_ptr<WindowManager> makeRuntimeFilemanager(ExecutionContext& context, MaintenanceTools tools)
{
    return std::make_unique<RuntimeFilemanager>(context, std::move(tools));
}

}  // namespace corvell
