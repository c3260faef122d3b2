// RestoreBackup: Restore in the maintenance window. Lists the backups in the
// backup folder, newest first, with the time each was taken and its record
// counts, and puts the one chosen back in place of the data. It is refused
// while another workstation has the data open and when the backup fails its
// check; otherwise, once agreed to, the program closes every window and lets
// go of the data, the data as it is is backed up first, the backup is checked
// again and put in place by a rename (see backup/restore.h), the outcome is
// said and the program ends, so that nothing goes on with what it had read of
// the data replaced. GUI thread only.
#pragma once

#include "backup/restore.h"
#include "framework/window/window_manager.h"

#include <functional>
#include <memory>

class QTreeWidget;

namespace corvell {

class ErrorReporter;

class RestoreWindow final : public WindowManager {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "RestoreBackup";

    // Closes the program's windows and restores `backupFile` once they have
    // closed; false when a window stayed open (nothing was restored).
    using Restore = std::function<bool(const QString& backupFile)>;

    // requires: `reporter` outlives the window.
    RestoreWindow(ExecutionContext& context, ErrorReporter& reporter, Restore restore);

    QTreeWidget* backups() const { return list_; }
    const QList<BackupListing>& listed() const { return listed_; }

    static const WindowDef& definition();

private:
    void fill();
    void restoreChosen();
    Reply tell(const QString& text, bool exclamation, Buttons buttons = Button::Ok, Button defaultButton = Button::Ok);

    ErrorReporter& reporter_;
    Restore restore_;
    QTreeWidget* list_ = nullptr;
    QList<BackupListing> listed_;
};

std::unique_ptr<WindowManager> makeRestoreWindow(ExecutionContext& context, ErrorReporter& reporter,
                                                 RestoreWindow::Restore restore);

}  // namespace corvell
