/*
 * Runs a backup of the data directory on a worker thread behind a small window. openRecord queues
 * begin, which shows the folder and file name and starts the thread. The thread sends each percent
 * and then the outcome back to the GUI thread by queued calls. It reads the window's state only
 * through the atomic cancel_ flag, which Cancel, closing and destruction all raise. ended joins
 * the thread, marks the window done, finishes it and shows what happened.
 */
#include "shell/backup/backup_now.h"

#include "backup/daily_backup.h"
#include "framework/core/error_reporter.h"
#include "framework/window/controls.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace corvell {

using namespace controls;

const WindowDef& BackupNowWindow::definition()
{
    static const WindowDef def{
        QStringLiteral("Backup Now"),
        false,
        false,
        {
            freeEntry("?FOLDER", "Backup folder :", "s60").readOnly(),
            freeEntry("?BACKUPFILE", "Backup :", "s40").readOnly(),
            // The thermometer is placed in code: the builder has no progress bar.
            button("?CANCEL", "&Cancel"),
        },
    };
    return def;
}

BackupNowWindow::BackupNowWindow(ExecutionContext& context, ErrorReporter& reporter)
    : WindowManager(context, QString::fromLatin1(kProcedure), definition()), reporter_(reporter)
{
    thermometer_ = new QProgressBar(this);
    thermometer_->setObjectName(QStringLiteral("PROGRESS"));
    thermometer_->setRange(0, 100);
    thermometer_->setValue(0);
    thermometer_->setMinimumWidth(260);
    thermometer_->setAccessibleName(tr("Progress"));
    auto* prompt = new QLabel(tr("Progress :"), this);
    prompt->setBuddy(thermometer_);
    // The prompt and progress bar go on a new last row of the first grid found in the main layout;
    // with no grid they are made but not laid out.
    QLayout* main = layout();
    for (int i = 0; main && i < main->count(); ++i)
        if (auto* grid = qobject_cast<QGridLayout*>(main->itemAt(i)->layout())) {
            const int row = grid->rowCount();
            grid->addWidget(prompt, row, 0);
            grid->addWidget(thermometer_, row, 1);
            break;
        }
    // Accessible names for the builder's controls; a control the window lacks is passed over.
    for (const auto& [name, accessible] :
         {std::pair{"FOLDER", "Backup folder"}, {"BACKUPFILE", "Backup file"}, {"CANCEL", "Cancel"}})
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->setAccessibleName(tr(accessible));
    if (auto* cancel = control<QAbstractButton>(QStringLiteral("CANCEL")))
        connect(cancel, &QAbstractButton::clicked, this, &BackupNowWindow::cancelPressed);
}

// Raising the flag before join makes the worker's next progress callback return false, so the join
// waits only until the copy stops rather than for the whole copy.
BackupNowWindow::~BackupNowWindow()
{
    // A backup under way stops and leaves nothing of itself.
    cancel_.store(true);
    if (thread_.joinable())
        thread_.join();
}

// Queued so begin runs from the event loop after opening returns, not inside it.
bool BackupNowWindow::openRecord()
{
    // The copy starts once the window stands on the screen.
    QMetaObject::invokeMethod(this, &BackupNowWindow::begin, Qt::QueuedConnection);
    return true;
}

void BackupNowWindow::begin()
{
    // A second call, or one after the window has finished, starts nothing, so each window runs at
    // most one copy.
    if (finished() || thread_.joinable())
        return;
    const QString dataDir = context().data().dataDir();
    const QString folder = backupFolder(dataDir);
    // The shown file name and the copy are both given this same time.
    const QDateTime when = QDateTime::currentDateTime();
    if (auto* e = control<QLineEdit>(QStringLiteral("FOLDER")))
        e->setText(QDir::toNativeSeparators(folder));
    if (auto* e = control<QLineEdit>(QStringLiteral("BACKUPFILE")))
        e->setText(backupFileName(when));
    // The lambda copies the paths and time. It reaches the window only through cancel_ and queued
    // calls.
    thread_ = std::thread([this, dataDir, folder, when] {
        const BackupOutcome outcome =
            backUpDataDirectory(dataDir, folder, when, [this](long long done, long long total) {
                // Worked out in 64 bits before narrowing: 3 of 8 bytes gives 300 / 8 = 37 percent.
                // A total of 0 shows 0.
                const int percent = total > 0 ? int(done * 100 / total) : 0;
                QMetaObject::invokeMethod(this, [this, percent] { thermometer_->setValue(percent); },
                                          Qt::QueuedConnection);
                // Returning false asks the copy to stop at this step.
                return !cancel_.load();
            });
        QMetaObject::invokeMethod(this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
    });
}

void BackupNowWindow::cancelPressed()
{
    // The copy stops at its next step (its first, when pressed before it began) and leaves no file.
    cancel_.store(true);
}

void BackupNowWindow::ended(const BackupOutcome& outcome)
{
    // With done_ set, running() and mayClose no longer count the window as busy.
    done_ = true;
    thread_.join();
    ShownMessage m;
    m.title = tr("Backup Now");
    // Cancelled is tested first, so a cancelled copy gets its own plain message rather than the
    // failure one.
    if (outcome.cancelled) {
        m.text = tr("The backup was cancelled; no file was left of it.");
    } else if (!outcome.ok()) {
        m.icon = MessageIcon::Exclamation;
        m.text = tr("The backup could not be taken:\n%1").arg(outcome.failure);
    } else {
        // A success fills the bar whatever the last reported step was.
        thermometer_->setValue(100);
        m.text = tr("The data was backed up and the copy checked:\n%1").arg(QDir::toNativeSeparators(outcome.databaseCopy));
        if (!outcome.userListCopy.isEmpty())
            m.text += u'\n' + tr("The user list went with it:\n%1").arg(QDir::toNativeSeparators(outcome.userListCopy));
    }
    // The window's response is set before the message is shown: Completed only for a good copy.
    finish(outcome.ok() ? Response::Completed : Response::Cancelled);
    reporter_.present(m);
}

// While the copy runs, a close request only raises the cancel flag and is refused; ended finishes
// the window once the thread has stopped.
bool BackupNowWindow::mayClose(Response response)
{
    Q_UNUSED(response);
    // Closing the window while the copy runs is a Cancel; the window closes when the copy has stopped.
    if (thread_.joinable() && !done_) {
        cancel_.store(true);
        return false;
    }
    return true;
}

std::unique_ptr<WindowManager> makeBackupNow(ExecutionContext& context, ErrorReporter& reporter)
{
    return std::make_unique<BackupNowWindow>(context, reporter);
}

}  // namespace corvell
