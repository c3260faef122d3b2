// RepairWindow: the repair utility's own window. It names the file, the
// database and the example file, checks the file as soon as it opens (which
// changes nothing), shows what the check found, and repairs only when the
// user presses Repair; the work runs on a worker thread with the progress
// shown, and Close is refused until it is over. Lives on the GUI thread.
#pragma once

#include "repair.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace corvell::datafix {

class RepairWindow : public QWidget {
    Q_OBJECT
public:
    explicit RepairWindow(std::unique_ptr<Repair> repair, QWidget* parent = nullptr);
    ~RepairWindow() override;

    // What the exit status of the program should be, once the work is over.
    int exitCode() const { return exitCode_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startCheck();
    void startRepair();
    void runInWorker(std::function<void()> work);
    void report(const QStringList& lines);
    void setBusy(bool busy);

    std::unique_ptr<Repair> repair_;
    QLabel* action_;
    QPlainTextEdit* text_;
    QProgressBar* progress_;
    QPushButton* repairButton_;
    QPushButton* closeButton_;
    QThread* worker_ = nullptr;
    bool checkStarted_ = false;
    int exitCode_ = kExitDone;
};

}  // namespace corvell::datafix
