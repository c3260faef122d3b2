#include "framework/window/window_manager.h"

#include "framework/browse/browse_view.h"

#include "dictionary/relation_manager.h"
#include "framework/core/message_table.h"
#include "framework/browse/browse_part.h"
#include "framework/window/field_owner.h"
#include "framework/window/program_services.h"
#include "framework/window/window_host.h"
#include "framework/window/window_position.h"

#include "platform/task_rights.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace corvell {

WindowManager::WindowManager(ExecutionContext& context, QString procedure, const WindowDef& def)
    : context_(context), procedure_(std::move(procedure)), def_(def)
{
    setObjectName(procedure_);
    setWindowTitle(def_.title);
    controls_ = buildWindow(def_, this, holdsOf());
}

WindowManager::~WindowManager()
{
    // Ended without finish() (the program is closing): give back what the window holds.
    if (!finished_)
        for (const QString& label : std::as_const(opened_))
            context_.data().relation(label).close();
}

HoldsOf WindowManager::holdsOf() const
{
    const Catalog* catalog = &context_.data().catalog();
    return [catalog](const QString& field) {
        const LayoutPtr file = fileOfField(*catalog, field);
        if (!file)
            return Holds::Text;
        const FieldType t = file->field(file->fieldIndex(field)).type;
        return isText(t) ? Holds::Text : Holds::Number;
    };
}

void WindowManager::addCloseControl(const QString& name, Response response)
{
    auto* button = control<QAbstractButton>(name);
    Q_ASSERT_X(button, "addCloseControl", qPrintable(name));
    if (button)
        connect(button, &QAbstractButton::clicked, this, [this, response] { requestClose(response); });
}

void WindowManager::addBrowse(std::unique_ptr<BrowsePart> browse) { browses_.push_back(std::move(browse)); }

void WindowManager::open()
{
    // 1. The procedure's name names the messages raised while it runs.
    scope_ = std::make_unique<ProcedureScope>(context_.reporter(), procedure_);
    // 2. The request is taken; the global pair is cleared.
    request_ = context_.takeRequest();
    if (!allowUpdates())
        return;
    // 3. Files and parts.
    for (const QString& label : std::as_const(files_)) {
        if (context_.data().relation(label).open() != Level::Benign) {
            finish(Response::Cancelled);
            return;
        }
        opened_ << label;
    }
    setupParts();
    // 4. Forms prime or delete here.
    if (!openRecord()) {
        if (!finished_)
            finish(response_ == Response::None ? Response::Cancelled : response_);
        return;
    }
    // 5. Lists: their orders and update controls.
    for (const auto& b : browses_)
        b->setup();
    // Each list wide enough for its columns, up to a width any screen shows.
    for (auto* list : findChildren<BrowseView*>())
        if (const int columns = list->horizontalHeader()->length(); columns > 0 && list->minimumWidth() == 0)
            list->setMinimumWidth(std::min(columns + list->verticalScrollBar()->sizeHint().width()
                                               + 2 * list->frameWidth() + 4,
                                           900));
    // A button's mnemonic is the window's own while any of its controls has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        if (w->focusPolicy() != Qt::NoFocus)
            w->installEventFilter(this);
    // 7. The title (set before showing, so no other caption flashes).
    setWindowTitle(titleFor(request_));
    // 6. Shown where it was left.
    context_.windowOpened(this);
    pushed_ = true;
    frame_ = context_.host().adopt(this);
    frame_->adjustSize();
    fitIntoVisibleArea(frame_);
    if (def_.resizable) {
        if (def_.minimumIsDesigned)
            frame_->setMinimumSize(frame_->size());
    } else {
        frame_->setFixedSize(frame_->size());
    }
    const bool maximized = restoreWindowPosition(frame_, context_.settings(), procedure_, def_.resizable);
    if (maximized)
        frame_->showMaximized();
    else
        frame_->show();
    frame_->activateWindow();
    frame_->raise();
    refresh(true);
}

bool WindowManager::allowUpdates()
{
    const bool updates = request_ == Request::Insert || request_ == Request::Change || request_ == Request::Delete;
    if (updateRight_ == 0 || !updates || context_.services().allows(updateRight_))
        return true;
    if (request_ == Request::Change) {
        request_ = Request::View;
        return true;
    }
    context_.reporter().raise(msg::AccessRestricted, task::name(task::Right(updateRight_)));
    finish(Response::Cancelled);
    return false;
}

QString WindowManager::titleFor(Request request) const
{
    return request == Request::View ? QStringLiteral("View Record") : def_.title;
}

void WindowManager::run(int number, Request request, Continuation then)
{
    if (viewOnly()) {
        if (then)
            then(Response::Cancelled);
        return;
    }
    const QString name = number >= 1 && number <= children_.size() ? children_[number - 1] : QString::number(number);
    context_.run(name, request, std::move(then));
}

void WindowManager::refresh(bool force)
{
    if (acceptingAll_ || finished_)
        return;
    refreshWindow(force);
    for (const auto& b : browses_)
        b->refresh(force);
    display();
}

bool WindowManager::leaveEditedRows()
{
    for (const auto& b : browses_)
        if (!b->leaveRow())
            return false;
    return true;
}

void WindowManager::requestClose(Response response)
{
    if (finished_ || !context_.isTop(this))
        return;
    // A row typed into in place is saved or given up before the window closes.
    if (!leaveEditedRows() || finished_)
        return;
    if (!mayClose(response) || finished_)
        return;
    finish(response);
}

void WindowManager::finish(Response response)
{
    if (finished_)
        return;
    finished_ = true;
    response_ = response;
    for (const auto& b : browses_)
        b->stop();
    if (frame_)
        saveWindowPosition(frame_, context_.settings(), procedure_, def_.resizable);
    for (const QString& label : std::as_const(opened_))
        context_.data().relation(label).close();
    opened_.clear();
    scope_.reset();
    context_.setGlobalResponse(response);
    Continuation then = std::move(continuation_);
    WindowManager* below = nullptr;
    if (pushed_)
        below = context_.windowClosed(this);
    if (frame_)
        context_.host().release(this);
    else
        deleteLater();
    if (then)
        then(response);
    // The window below regains the focus: its refresh step runs.
    if (below && !below->finished()) {
        below->refresh(false);
        if (below->frame() && context_.isTop(below)) {
            below->frame()->activateWindow();
            below->frame()->raise();
            below->regainFocus();
            // Again once this window's frame has gone: its going may move the focus.
            QTimer::singleShot(0, below, [below] { below->regainFocus(); });
        }
    }
}

void WindowManager::closeEvent(QCloseEvent* event)
{
    if (finished_) {
        event->accept();
        return;
    }
    // Closing by the frame is Close; never while a child of this context is open.
    event->ignore();
    requestClose(closeResponse());
}

void WindowManager::regainFocus()
{
    if (finished_ || !context_.isTop(this))
        return;
    const QWidget* now = QApplication::focusWidget();
    if (now && isAncestorOf(now))
        return;
    const auto takes = [this](const QWidget* w) {
        return w && isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this);
    };
    // The window's own focus widget, when a child's ending set it; else the
    // control the child took the focus from.
    QWidget* to = focusWidget();
    if (!takes(to))
        to = lastFocus_;
    if (!takes(to)) {
        to = nullptr;
        for (QWidget* w : controls_.inOrder)
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
                to = w;
                break;
            }
    }
    if (to)
        focusBack(to);
}

QAbstractButton* WindowManager::mnemonicButton(const QKeyEvent* event) const
{
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || event->key() < Qt::Key_0
        || event->key() > Qt::Key_Z)
        return nullptr;
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(event->key())));
    const auto buttons = findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        if (b->isEnabled() && b->isVisibleTo(this) && QKeySequence::mnemonic(b->text()) == pressed)
            return b;
    return nullptr;
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto* control = qobject_cast<QWidget*>(watched); control && isAncestorOf(control))
            lastFocus_ = control;
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (QAbstractButton* button = mnemonicButton(key)) {
            // Taken as a key of this window, so no shortcut of the frame fires.
            event->accept();
            if (event->type() == QEvent::KeyPress && !finished_ && context_.isTop(this))
                button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WindowManager::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        requestClose(closeResponse());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter on a button presses that button; elsewhere the default button.
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
            focused->click();
            return;
        }
        const auto buttons = findChildren<QPushButton*>();
        for (QPushButton* b : buttons) {
            if (b->isDefault() && b->isVisible() && b->isEnabled()) {
                b->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

}  // namespace corvell
