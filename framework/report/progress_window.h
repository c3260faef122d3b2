// ReportRunWindow: the window of a report procedure, "Progress...": its
// thermometer, user string, "% Complete" text and Cancel. On each tick of its
// timer it reads the next slice of the view, so the window (and every other)
// stays responsive; when the view is exhausted it closes and opens the
// preview on the pages, and the procedure's response reaches the caller when
// the preview closes: "completed" when the pages were printed or saved,
// "cancelled" for Cancel, no records, a failure, or leaving the preview
// without output. Its position is kept under the procedure's name. GUI thread only.
#pragma once

#include "framework/report/report_definition.h"
#include "framework/report/report_run.h"
#include "framework/window/window_manager.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class QLabel;
class QProgressBar;

namespace corvell {

// How the run is sliced.
struct RunPacing {
    int intervalMs = 100;     // the timer: ten hundredths of a second (the first slice is read at once)
    int budgetMs = 50;        // a tick reads records for about this long at most
    int recordsPerTick = 0;   // 0: as many as the budget allows; n: exactly n records a tick
};

class ReportRunWindow final : public WindowManager {
    Q_OBJECT
public:
    // requires: `definition` outlives the window.
    ReportRunWindow(ExecutionContext& context, const ReportDefinition& definition, RunPacing pacing = {});
    ~ReportRunWindow() override;

    // The run while the window reads; nullptr once it has ended.
    const ReportRun* reportRun() const { return run_.get(); }

    // The definition of the "Progress..." window.
    static const WindowDef& progressWindow();

protected:
    bool openRecord() override;
    bool mayClose(Response response) override;

private:
    void tick();
    void showProgress();
    void openPreview();

    const ReportDefinition& definition_;
    RunPacing pacing_;
    std::unique_ptr<ReportRun> run_;
    QTimer timer_;
    QProgressBar* thermometer_ = nullptr;
    QLabel* percent_ = nullptr;
};

}  // namespace corvell
