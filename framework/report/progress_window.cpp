/*
 * Runs a report procedure in slices from a timer inside its "Progress..." window, so events keep
 * being handled between slices. `openRecord` creates the `ReportRun` and starts the timer. Each
 * `tick` reads records until a record count or a time budget is reached, then updates the
 * thermometer and percent text. When the run is done, the window hides and opens the preview, and
 * it finishes with the preview's response. Any other end of the run, empty pages, or closing the
 * window cancels.
 */
#include "framework/report/progress_window.h"

#include "framework/report/preview_window.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>

namespace corvell {

namespace {

// Records read between two looks at the clock while a tick has time left.
constexpr int kRecordsPerLook = 50;

}  // namespace

const WindowDef& ReportRunWindow::progressWindow()
{
    static const WindowDef def{
        QStringLiteral("Progress..."), false, false,
        {
            {ControlKind::Text, QStringLiteral("?PROGRESS:USERSTRING"), {}, {}, {}, {}, {}, {}},
            {ControlKind::Text, QStringLiteral("?PROGRESS:PCTTEXT"), QStringLiteral("0% Complete"), {}, {}, {}, {}, {}},
            {ControlKind::Button, QStringLiteral("?PROGRESS:CANCEL"), QStringLiteral("Cancel"), {}, {}, {}, {}, {}},
        }};
    return def;
}

ReportRunWindow::ReportRunWindow(ExecutionContext& context, const ReportDefinition& definition, RunPacing pacing)
    : WindowManager(context, definition.procedure, progressWindow()), definition_(definition), pacing_(pacing)
{
    // The thermometer comes first; the window builder has no progress bar.
    thermometer_ = new QProgressBar(this);
    thermometer_->setObjectName(QStringLiteral("PROGRESS:THERMOMETER"));
    thermometer_->setRange(0, 100);
    thermometer_->setValue(0);
    thermometer_->setTextVisible(false);
    thermometer_->setMinimumWidth(260);
    // The thermometer is placed first only when the built layout is a box layout; otherwise it
    // stays unplaced.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(0, thermometer_);
    percent_ = control<QLabel>(QStringLiteral("PROGRESS:PCTTEXT"));
    percent_->setAlignment(Qt::AlignCenter);
    control<QLabel>(QStringLiteral("PROGRESS:USERSTRING"))->setText(QString());
    addCloseControl(QStringLiteral("PROGRESS:CANCEL"), Response::Cancelled);
    for (const QString& label : definition_.files())
        useFile(label);
    connect(&timer_, &QTimer::timeout, this, &ReportRunWindow::tick);
}

ReportRunWindow::~ReportRunWindow() = default;

bool ReportRunWindow::openRecord()
{
    run_ = std::make_unique<ReportRun>(context().data(), definition_);
    // On any state other than `Reading`, the run is dropped and false is returned.
    if (run_->start() != ReportRun::State::Reading) {
        run_.reset();
        return false;   // the run has reported why; the window ends unseen
    }
    // The first slice is read as soon as the window shows, then one per tick.
    timer_.start(0);
    return true;
}

bool ReportRunWindow::mayClose(Response response)
{
    Q_UNUSED(response);
    // The timer stops before the run goes, so no later tick finds it gone; `tick` also checks.
    timer_.stop();
    if (run_)
        run_->cancel();
    run_.reset();
    return true;
}

void ReportRunWindow::tick()
{
    if (finished() || !run_)
        return;
    // The first tick comes at once from `start(0)`; resetting the interval here spaces every later
    // tick by `intervalMs`.
    timer_.setInterval(pacing_.intervalMs);
    QElapsedTimer clock;
    clock.start();
    ReportRun::State state;
    if (pacing_.recordsPerTick > 0) {
        state = run_->step(pacing_.recordsPerTick);
    } else {
        // At least one step always runs. With a 50 ms budget and steps taking 20 ms each, the
        // clock reads 20, 40 and 60, so three steps read 150 records.
        do
            state = run_->step(kRecordsPerLook);
        while (state == ReportRun::State::Reading && clock.elapsed() < pacing_.budgetMs);
    }
    showProgress();
    switch (state) {
    case ReportRun::State::Reading:
        return;
    case ReportRun::State::Done:
        openPreview();
        return;
    // Any state other than `Reading` or `Done` drops the run and ends the window cancelled.
    default:
        timer_.stop();
        run_.reset();
        finish(Response::Cancelled);
        return;
    }
}

void ReportRunWindow::showProgress()
{
    const int pct = run_->percent();
    thermometer_->setValue(pct);
    percent_->setText(QStringLiteral("%1% Complete").arg(pct));
}

void ReportRunWindow::openPreview()
{
    timer_.stop();
    // The pages and document name are taken before the run is destroyed.
    ReportPages pages = run_->takePages();
    const QString document = run_->documentName();
    run_.reset();
    if (pages.empty()) {
        finish(Response::Cancelled);
        return;
    }
    // The progress window goes; it ends (and answers its caller) with the preview.
    if (frame())
        frame()->hide();
    // The preview's response reaches this window only if it still exists, guarded by `QPointer`.
    context().open(std::make_unique<PreviewWindow>(context(), std::move(pages), document), Request::None,
                   [self = QPointer<ReportRunWindow>(this)](Response response) {
                       if (self)
                           self->finish(response);
                   });
}

}  // namespace corvell
