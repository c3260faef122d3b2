// RuntimeFilemanager: the maintenance window for the data files. It lists
// every record file (and the text import file), lets the user tag files and
// applies one action to each tagged file in turn under the "Progress..."
// window: Build (every key rebuilt), Pack (free space given back), Release,
// Fix (the repair utility started on the file; on the server engine, whose
// files that utility cannot reach, the server's own check and a rebuild of
// every key, said so in a message), Freshen (the records copied
// into a fresh table), Info (record count and disk name) and Create (a
// missing file created). Build and Pack need the file to themselves and run
// on a worker thread over a connection of their own; a failure or Cancel
// leaves the file as it was. On opening it answers the file-upgrade
// service's bad-file marker (always clearing it) and runs the full upgrade
// when the service asks for one. Restore (for a user logged in, on the
// embedded engine) opens the list of backups to put one back in place of the
// data (see shell/backup/restore_window.h). Runs in its own execution
// context; GUI thread only.
#pragma once

#include "dictionary/reservation_release.h"
#include "framework/window/window_manager.h"
#include "shell/maintenance/datafix_command.h"
#include "shell/maintenance/file_row.h"
#include "shell/maintenance/maintenance_job.h"
#include "shell/maintenance/maintenance_progress.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace corvell {

class ErrorReporter;
class FileList;
class UpgradeService;

// What the window needs from the program beyond its context.
struct MaintenanceTools {
    UpgradeService* upgrade = nullptr;   // the file-upgrade service; required
    ErrorReporter* reporter = nullptr;   // shows the window's own messages; required
    QString programDir;                  // where the repair utility "datafix" is installed
    // Starts the repair utility detached in `workingDir` without waiting for it;
    // false when it could not be started. Empty: QProcess::startDetached.
    std::function<bool(const DataFixCommand& command, const QString& workingDir)> launch;
    // Closes the program's windows and puts the backup given back in place of
    // the data (the program ends after it); false when a window stayed open.
    // Empty: the window offers no Restore.
    std::function<bool(const QString& backupFile)> restore;
};

class RuntimeFilemanager final : public WindowManager {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "RuntimeFilemanager";
    static constexpr auto kImportFile = "RRIMPORTASCII";
    static constexpr auto kRepairProgram = "datafix";

    enum class Action { Build, Pack, Release, Fix, Freshen, Info, Create };

    RuntimeFilemanager(ExecutionContext& context, MaintenanceTools tools);
    ~RuntimeFilemanager() override;

    const QList<FileRow>& rows() const { return rows_; }
    FileList& list() const { return *list_; }
    // The row of the file labelled `label`; -1 when none.
    int rowOf(const QString& label) const;
    // Toggles the tag of row `row` (what double-click and Enter do).
    void toggle(int row);
    bool batchRunning() const { return batch_.running; }
    // The progress window while a batch runs.
    MaintenanceProgress* progressWindow() const { return progress_; }

    // Release of what ended sessions left behind in the file of row `row`,
    // holding the file: what would go is listed and asked about first; what
    // goes is kept as text in the batch's Corvell.released-YYYYMMDD-HHMMSS.txt.
    void runRelease(int row);
    void releaseSummary();

    static const WindowDef& definition();

protected:
    bool openRecord() override;
    bool mayClose(Response response) override;

private:
    // Opening: the bad-file marker, then the full upgrade.
    void afterOpening();
    void answerBadFile();
    void setButtons();
    void tagAll();
    void untagAll();
    void openRestore();

    // The batch.
    void startBatch(Action action);
    void nextFile();
    void askNext();
    void cancelPressed();
    void batchEnded();
    void process(int row);
    void setActionText(const QString& text);
    void setProgress(int percent);

    // The actions on one file.
    void startJob(int row, MaintenanceJob::Work work);
    // True when the data directory's files are on the database server.
    bool onServer();
    void jobProgress(const QString& key, int percent);
    void jobFinished();
    void closeOpenFile();
    void inspect(FileRow& row, bool create);
    void freshen(FileRow& row);
    void fix(FileRow& row);

    // Messages that are not in the standard table.
    Reply tell(const QString& title, const QString& text, bool exclamation = false, Buttons buttons = Button::Ok,
               Button defaultButton = Button::Ok);
    void exclusiveAccessRefused(const Status& status);
    // Lists what a release of `fileName` would delete and asks; true on Yes.
    bool confirmRelease(const QString& fileName, const std::vector<ReleaseItem>& items);
    // The data directory's text file keeping what the running Release batch deletes.
    QString releaseRecordPath();

    MaintenanceTools tools_;
    QList<FileRow> rows_;
    std::unique_ptr<FileList> list_;

    struct Batch {
        bool running = false;
        Action action = Action::Info;
        int row = -1;                 // the row being processed
        int filesLeft = 0;
        int progress = 0;
        bool cancel = false;          // Cancel pressed and not yet taken by a rebuild
        int openRow = -1;             // the row whose file is open for Build or Pack; -1 none
    } batch_;
    struct ReleaseTotals {
        int files = 0;  // files the release went through
        int released = 0;
        int kept = 0;
        int declined = 0;   // listed, and left as they were when asked
        QStringList lines;  // one per file that had something to say
        QString keptIn;     // the file keeping what the batch deleted; named at the first need
    } release_;             // what the running Release batch did, told when it ends
    QPointer<MaintenanceProgress> progress_;
    std::unique_ptr<StorageConnection> exclusive_;  // Build and Pack: the file's own connection, holding the lock
    std::unique_ptr<MaintenanceJob> job_;           // destroyed before the connection it uses
};

// The procedure as the registry makes it.
std::unique_ptr<WindowManager> makeRuntimeFilemanager(ExecutionContext& context, MaintenanceTools tools);

}  // namespace corvell
