// MainFrame: the program's frame "Main". An MDI frame with the Start menu and
// the toolbar of six framed groups whose buttons start each browse in a new
// execution context. It reads the company number, keeps Translations open for
// the session, logs the user in and checks the right to use it. Closing it first
// closes every window of every context by that window's own rules (a changed
// form may keep the program open), then logs out and keeps its position. It is
// also the host every window opens in.
#pragma once

#include "framework/window/window_host.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QMdiArea;

namespace corvell {

class DesktopKit;
class ErrorReporter;
class ExecutionContext;
class SettingsStore;
class Workspace;

struct FrameServices {
    Workspace* workspace = nullptr;       // starts each browse in a new context
    ExecutionContext* context = nullptr;  // the frame's own context; its services hold the login session
    SettingsStore* settings = nullptr;
    ErrorReporter* reporter = nullptr;    // shows the login library's own notices
    QString loginApplication;             // "invoice"
    QFont loginFont;                      // the login library's screens show this font
    std::function<void()> admitted;       // the user logged in with the right to use the frame
};

class MainFrame : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    static constexpr auto kProcedure = "Main";  // task::kProcedure: its rights mask holds every named right
    static constexpr auto kCaption = "Corvell  4.02";

    explicit MainFrame(FrameServices services);
    ~MainFrame() override;

    // Runs the opening steps; `closed` is called once the frame has closed (after
    // a failed login too). The frame deletes itself after that.
    void open(std::function<void()> closed);

    long long loginHandle() const;
    unsigned rights() const { return rights_; }
    QMdiArea* area() const { return area_; }

    // WindowHost: windows open as MDI children of the frame.
    QWidget* adopt(QWidget* window) override;
    void release(QWidget* window) override;

    // The names of the rights of Main the access settings show (task_rights.h): five named, 27 unnamed.
    static QString accessNames();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolbar();
    void readCompanyNumber();
    // The name of the company record the frame read; empty when it has none.
    QString companyName();
    // Writes `name` into the company record the frame read.
    void nameCompany(const QString& name);
    void loggedIn(long long handle);
    void openAccessSettings();
    void closeSteps();

    FrameServices services_;
    QMdiArea* area_ = nullptr;
    bool translationsOpen_ = false;
    bool shown_ = false;
    bool closing_ = false;
    QString pendingCompanyName_;   // typed on the first-user screen, until the company record exists
    unsigned rights_ = 0;
    std::function<void()> closed_;
};

}  // namespace corvell
