// WindowManager: the window of one procedure in one execution context. It runs
// the opening sequence (procedure name pushed, request taken, files opened,
// record primed, lists set up, position restored, title set), refresh, close
// (files closed, position written, response returned to the caller's
// continuation) and run(number, request) of its numbered children. Forms and
// browses derive from it; their parts (lists, lookups) hang on it. GUI thread only.
#pragma once

#include "framework/window/execution_context.h"
#include "framework/window/window_builder.h"
#include "framework/window/window_def.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QKeyEvent;

#include <memory>

namespace corvell {

class BrowsePart;

class WindowManager : public QWidget {
    Q_OBJECT
public:
    using Continuation = ExecutionContext::Continuation;

    WindowManager(ExecutionContext& context, QString procedure, const WindowDef& def);
    ~WindowManager() override;

    ExecutionContext& context() { return context_; }
    const QString& procedure() const { return procedure_; }
    const WindowDef& definition() const { return def_; }
    Request request() const { return request_; }
    Response response() const { return response_; }
    bool viewOnly() const { return request_ == Request::View; }

    // The window's numbered children: child 1 is the first name, and so on.
    void setChildren(QStringList procedures) { children_ = std::move(procedures); }
    // A file opened through its relation manager when the window opens.
    void useFile(const QString& label)
    {
        if (!files_.contains(label, Qt::CaseInsensitive))
            files_ << label;
    }
    // Changing records through this window needs `right` (task_rights.h), read
    // as the window opens: without it a change opens in view mode, and an insert
    // or delete is refused with "Access Restricted".
    void setUpdateRight(unsigned right) { updateRight_ = right; }
    // A control that ends the window with `response` when pressed (forms ask first).
    void addCloseControl(const QString& name, Response response);
    void setContinuation(Continuation then) { continuation_ = std::move(then); }

    // Runs the opening sequence; called by the context that made the window.
    void open();
    // Runs child `number` with `request`; `then` receives its response. In view
    // mode every run answers "cancelled" without running anything.
    virtual void run(int number, Request request, Continuation then);
    // The refresh step: the window's own work, its lists, its controls. Does
    // nothing while Save's accept-all pass runs.
    void refresh(bool force = false);
    // Asks to close with `response` (a form may ask "Save Record" first).
    void requestClose(Response response);
    // Ends the window with `response`: files closed, position written, response handed back.
    void finish(Response response);
    bool finished() const { return finished_; }
    bool shown() const { return frame_ != nullptr; }

    // A control by its object name (the use name without "?"); nullptr when absent.
    QWidget* control(const QString& name) const { return controls_.byName.value(name); }
    template <class T>
    T* control(const QString& name) const { return qobject_cast<T*>(control(name)); }
    const BuiltControls& controls() const { return controls_; }

    // A list of this window; the window refreshes it and owns it.
    void addBrowse(std::unique_ptr<BrowsePart> browse);
    const std::vector<std::unique_ptr<BrowsePart>>& browses() const { return browses_; }

    // Leaves every row its lists have open for editing in place (each may ask
    // "Save Record"); false when one stays open.
    bool leaveEditedRows();

    // Takes the window's values into the record (a form inside a form first does
    // this, so a child sees the latest parent values). Windows without entries have none.
    virtual void takeValues() {}

    // The widget that carries the window's frame (itself, or its MDI sub-window).
    QWidget* frame() const { return frame_; }

protected:
    // Step 3: the window's own parts, after its files are open.
    virtual void setupParts() {}
    // Step 4 (forms): prime or load the record. False when the window ended here
    // without being shown (the delete request).
    virtual bool openRecord() { return true; }
    // Step 7: the title for the request.
    virtual QString titleFor(Request request) const;
    // Work in front of the standard refresh (related records, totals).
    virtual void refreshWindow(bool force) { Q_UNUSED(force); }
    // Redisplays every control from the record.
    virtual void display() {}
    // Whether a close with `response` may go ahead; may itself end the window.
    virtual bool mayClose(Response response) { Q_UNUSED(response); return true; }
    // The response of a close by the window's frame or Escape.
    virtual Response closeResponse() const { return Response::Cancelled; }
    // Gives the focus back to `to` after a child window closed.
    virtual void focusBack(QWidget* to) { to->setFocus(Qt::ActiveWindowFocusReason); }
    // The accept-all pass is running: refresh waits.
    void setAcceptingAll(bool on) { acceptingAll_ = on; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Alt with a letter that underlines one of this window's buttons presses
    // that button while the window has the focus, before the frame's menu
    // takes the same letter.
    bool eventFilter(QObject* watched, QEvent* event) override;

    HoldsOf holdsOf() const;

private:
    // The window takes input again after a child closed: the focus goes back to
    // the control that had it (or the first that takes it), not to the frame.
    void regainFocus();
    // Opening step 2: the request as the user's rights allow it; false when the window ended here.
    bool allowUpdates();
    // The enabled, shown button of this window whose mnemonic is `event`'s Alt+letter; nullptr when none.
    QAbstractButton* mnemonicButton(const QKeyEvent* event) const;

private:
    ExecutionContext& context_;
    QString procedure_;
    const WindowDef& def_;
    BuiltControls controls_;
    QStringList children_;
    QStringList files_;
    QStringList opened_;
    Continuation continuation_;
    std::unique_ptr<ProcedureScope> scope_;
    std::vector<std::unique_ptr<BrowsePart>> browses_;
    Request request_ = Request::None;
    unsigned updateRight_ = 0;
    Response response_ = Response::None;
    QWidget* frame_ = nullptr;
    // The control that last took the focus: a child window disables this one,
    // which takes the focus from it, so the window's own focus widget is gone
    // by the time the child closes.
    QPointer<QWidget> lastFocus_;
    bool pushed_ = false;
    bool finished_ = false;
    bool acceptingAll_ = false;
    bool built_ = false;
};

}  // namespace corvell
