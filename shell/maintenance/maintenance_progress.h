// MaintenanceProgress: the "Progress..." window of a maintenance batch: the
// current file, the action under way, a thermometer, the files left and
// Cancel. The batch (RuntimeFilemanager) opens it in its own context, fills
// it and closes it when the last tagged file is done; the user cannot close
// it: Cancel, Escape and the window's frame all ask the batch to cancel.
// GUI thread only.
#pragma once

#include "framework/window/window_manager.h"

#include <functional>

class QProgressBar;

namespace corvell {

class MaintenanceProgress final : public WindowManager {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "MaintenanceProgress";

    // `cancel` runs for every press of Cancel (or attempt to close the window).
    MaintenanceProgress(ExecutionContext& context, std::function<void()> cancel);

    void setCurrentFile(const QString& label);
    void setAction(const QString& text);
    void setProgress(int percent);
    void setFilesLeft(int files);

    QProgressBar* thermometer() const { return thermometer_; }

    static const WindowDef& definition();

protected:
    bool mayClose(Response response) override;

private:
    std::function<void()> cancel_;
    QProgressBar* thermometer_ = nullptr;
};

}  // namespace corvell
