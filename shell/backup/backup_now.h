// BackupNow: Start > Backup Now. Takes a backup of the data directory (the
// database and the user list) into the backup folder while everyone goes on
// working, on a worker thread, under a "Backup Now" window with the file
// being written, a thermometer and Cancel. The copy is checked before it
// gets its name; Cancel or a failure leaves no file behind. What happened is
// said in a message when the window closes. GUI thread only.
#pragma once

#include "backup/database_backup.h"
#include "framework/window/window_manager.h"

#include <atomic>
#include <memory>
#include <thread>

class QProgressBar;

namespace corvell {

class ErrorReporter;

class BackupNowWindow final : public WindowManager {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "BackupNow";

    // requires: `reporter` outlives the window.
    BackupNowWindow(ExecutionContext& context, ErrorReporter& reporter);
    ~BackupNowWindow() override;

    bool running() const { return thread_.joinable() && !done_; }
    QProgressBar* thermometer() const { return thermometer_; }

    static const WindowDef& definition();

protected:
    bool openRecord() override;
    bool mayClose(Response response) override;

private:
    void begin();
    void cancelPressed();
    void ended(const BackupOutcome& outcome);

    ErrorReporter& reporter_;
    QProgressBar* thermometer_ = nullptr;
    std::atomic_bool cancel_{false};
    bool done_ = false;
    std::thread thread_;
};

std::unique_ptr<WindowManager> makeBackupNow(ExecutionContext& context, ErrorReporter& reporter);

}  // namespace corvell
