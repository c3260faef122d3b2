/*
 * Builds the window that checks the file as soon as it is first shown, and repairs it only when
 * the user presses Repair. Each job runs on a worker thread started by runInWorker. The worker
 * sends its progress and results back to the GUI thread through queued calls, and these update the
 * action label, the progress bar, the report and exitCode_. The Repair button is enabled only
 * after a check that returns no verdict. Closing is refused while worker_ is set.
 */
#include "repair_window.h"

#include "result_text.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace corvell::datafix {

// The widgets below are created without a parent and are owned by the window once the layout on
// this adopts them; Repair starts disabled until a check allows it.
RepairWindow::RepairWindow(std::unique_ptr<Repair> repair, QWidget* parent)
    : QWidget(parent), repair_(std::move(repair))
{
    const Request& r = repair_->request();
    setWindowTitle(QStringLiteral("DataFix - %1").arg(r.table));
    auto* names = new QFormLayout;
    auto* file = new QLabel(r.table);
    file->setObjectName(QStringLiteral("FILE"));
    names->addRow(QStringLiteral("File:"), file);
    auto* database = new QLabel(r.databasePath);
    database->setObjectName(QStringLiteral("DATABASE"));
    database->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addRow(QStringLiteral("Database:"), database);
    auto* example = new QLabel(r.examplePath);
    example->setObjectName(QStringLiteral("EXAMPLE"));
    names->addRow(QStringLiteral("Example file:"), example);

    text_ = new QPlainTextEdit;
    text_->setObjectName(QStringLiteral("REPORT"));
    text_->setReadOnly(true);
    text_->setMinimumSize(560, 220);
    action_ = new QLabel;
    action_->setObjectName(QStringLiteral("ACTION"));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("PROGRESS"));
    progress_->setRange(0, 100);
    progress_->setValue(0);

    repairButton_ = new QPushButton(QStringLiteral("&Repair"));
    repairButton_->setObjectName(QStringLiteral("REPAIR"));
    repairButton_->setToolTip(QStringLiteral("Copy the database aside, then rebuild the file from every record that can be read"));
    // Only startCheck enables it, and only when the file is damaged and checkVerdict gives no
    // reason to stop.
    repairButton_->setEnabled(false);
    closeButton_ = new QPushButton(QStringLiteral("&Close"));
    closeButton_->setObjectName(QStringLiteral("CLOSE"));
    connect(repairButton_, &QPushButton::clicked, this, &RepairWindow::startRepair);
    connect(closeButton_, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(repairButton_);
    buttons->addWidget(closeButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    // Stretch factor 1 gives the report the extra height when the window is resized.
    layout->addWidget(text_, 1);
    layout->addWidget(action_);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
}

RepairWindow::~RepairWindow()
{
    // worker_ is cleared only by the finished handler on the GUI thread, so it can still be set
    // here after the work itself has returned.
    if (worker_)
        worker_->wait();  // closing is refused while it runs; this only waits for its last signal
}

// Qt calls this on every show; checkStarted_ makes the check run only on the first one.
void RepairWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!checkStarted_) {
        checkStarted_ = true;
        startCheck();
    }
}

// Covers the Close button and the window frame's close alike.
void RepairWindow::closeEvent(QCloseEvent* event)
{
    if (worker_) {
        event->ignore();  // a repair is not left half-way
        return;
    }
    QWidget::closeEvent(event);
}

void RepairWindow::report(const QStringList& lines)
{
    for (const QString& line : lines)
        text_->appendPlainText(line);
}

// Clearing busy does not re-enable Repair, so once a repair ends the button stays disabled.
void RepairWindow::setBusy(bool busy)
{
    closeButton_->setEnabled(!busy);
    if (busy)
        repairButton_->setEnabled(false);
}

// The finished signal comes from the worker thread but is handled on this window's thread. The
// result calls the work queued earlier are therefore applied before busy is cleared and the thread
// is deleted.
void RepairWindow::runInWorker(std::function<void()> work)
{
    setBusy(true);
    worker_ = QThread::create(std::move(work));
    connect(worker_, &QThread::finished, this, [this] {
        worker_->deleteLater();
        worker_ = nullptr;
        setBusy(false);
    });
    worker_->start();
}

void RepairWindow::startCheck()
{
    action_->setText(QStringLiteral("Checking the file..."));
    // A range of 0 to 0 makes the bar show activity with no percentage.
    progress_->setRange(0, 0);  // a check's length is not known
    runInWorker([this] {
        // Shared so that the queued lambda, which copies the pointer, keeps the findings alive
        // after this worker lambda returns.
        auto findings = std::make_shared<Findings>();
        const Status s = repair_->check(findings.get());
        // Widgets are touched only here, on the GUI thread, never from the worker.
        QMetaObject::invokeMethod(this, [this, s, findings] {
            progress_->setRange(0, 100);
            if (!s.ok()) {
                progress_->setValue(0);
                action_->setText(QStringLiteral("The file could not be checked."));
                report({failureText(s)});
                exitCode_ = kExitFailed;
                return;
            }
            report(findingsText(*findings));
            const QString verdict = checkVerdict(*findings);
            if (!verdict.isEmpty()) {
                // A sound file with reports elsewhere shows "Not repaired." and exits with
                // kExitFailed. A sound file with no reports at all shows "The file is sound." and
                // exits with kExitDone.
                action_->setText(findings->damaged() || !findings->elsewhere.isEmpty() ? QStringLiteral("Not repaired.")
                                                                                       : QStringLiteral("The file is sound."));
                report({verdict});
                exitCode_ = findings->damaged() || !findings->elsewhere.isEmpty() ? kExitFailed : kExitDone;
                progress_->setValue(100);
                return;
            }
            action_->setText(QStringLiteral("Press Repair to copy the database aside and rebuild the file."));
            exitCode_ = kExitFailed;  // damaged until repaired
            repairButton_->setEnabled(true);
        }, Qt::QueuedConnection);
    });
}

void RepairWindow::startRepair()
{
    repairButton_->setEnabled(false);
    // A blank line separates the repair's report from the check's.
    text_->appendPlainText(QString());
    runInWorker([this] {
        auto outcome = std::make_shared<Outcome>();
        const Status s = repair_->repair(
            [this](const QString& step, int percent) {
                QMetaObject::invokeMethod(this, [this, step, percent] {
                    action_->setText(step);
                    if (percent >= 0)
                        progress_->setValue(percent);
                }, Qt::QueuedConnection);
            },
            outcome.get());
        QMetaObject::invokeMethod(this, [this, s, outcome] {
            if (!s.ok()) {
                action_->setText(QStringLiteral("The repair failed."));
                // A failed repair may still have made the copy, so its path is reported whenever
                // it is set.
                if (!outcome->backupPath.isEmpty())
                    report({QStringLiteral("Copy of the damaged database: %1").arg(outcome->backupPath)});
                report({failureText(s)});
                exitCode_ = kExitFailed;
                return;
            }
            action_->setText(QStringLiteral("Repaired."));
            report(outcomeText(*outcome));
            exitCode_ = kExitDone;
        }, Qt::QueuedConnection);
    });
}

}  // namespace corvell::datafix
