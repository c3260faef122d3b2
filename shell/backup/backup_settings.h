// BackupSettings: Start > Backup... , where the shop chooses the folder its
// backups are written to (Backup Now, the daily backup and the copy taken
// before a restore). The folder is kept in the data directory's Corvell.INI
// under [Backup] Folder, which every workstation sharing the data reads; a
// relative folder lies in the data directory, and the default folder is kept
// as no entry at all. OK makes the folder when missing and refuses one that
// cannot be written. GUI thread only.
#pragma once

#include "framework/window/window_manager.h"

#include <functional>
#include <memory>

namespace corvell {

class ErrorReporter;

class BackupSettingsWindow final : public WindowManager {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "BackupSettings";

    // requires: `reporter` outlives the window.
    BackupSettingsWindow(ExecutionContext& context, ErrorReporter& reporter);

    static const WindowDef& definition();

private:
    void browse();
    void accept();

    ErrorReporter& reporter_;
};

std::unique_ptr<WindowManager> makeBackupSettings(ExecutionContext& context, ErrorReporter& reporter);

}  // namespace corvell
