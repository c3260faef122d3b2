/*
 * Lets a list's rows be typed into in place. open puts a PictureEdit on each editable column of
 * one model row, and each committed cell is stored into the model's row through setData. Leaving
 * the row with Enter, Escape, a row-moving key, or focus moving to another control of the window
 * first reads every cell. Then, following the user's answer, it writes the row, drops the changes
 * or keeps it open, and reports to the host through rowLeft. row_, new_, original_, ref_ and
 * rejected_ describe the open row, and close resets them; leaving_ stops a second leave while a
 * question or write is in progress.
 */
#include "framework/browse/row_editor.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_view.h"
#include "framework/core/message_table.h"
#include "framework/entry/cell_delegate.h"
#include "framework/window/field_value.h"
#include "framework/entry/picture_edit.h"
#include "framework/window/window_manager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>

namespace corvell {

RowEditor::RowEditor(RowHost& part, std::vector<int> columns) : part_(part), columns_(std::move(columns))
{
    // Sorted so that focusColumn's lower_bound and moveCell's cycling go by column index.
    std::sort(columns_.begin(), columns_.end());
    BrowseView* view = part_.view();
    const RecordLayout& layout = part_.file().layout();
    for (int c : columns_) {
        const int field = part_.model()->fieldOf(c);
        // Each editable column gets a CellDelegate built from its field's name and what the
        // field's type holds.
        view->setItemDelegateForColumn(
            c, new CellDelegate(view->format(), layout.field(field).name, fieldHolds(layout.field(field).type), view));
    }
}

RowEditor::~RowEditor() = default;

PictureEdit* RowEditor::edit(int column) const
{
    if (row_ < 0)
        return nullptr;
    return qobject_cast<PictureEdit*>(part_.view()->indexWidget(part_.model()->index(row_, column)));
}

int RowEditor::columnOf(const QObject* e) const
{
    for (int c : columns_)
        if (edit(c) == e)
            return c;
    return -1;
}

bool RowEditor::inList(const QWidget* w) const { return w == part_.view() || part_.view()->isAncestorOf(w); }

void RowEditor::open(int row, bool isNew, int column)
{
    BrowseModel* model = part_.model();
    BrowseView* view = part_.view();
    const ListRow* r = model->row(row);
    // An unknown row or no editable columns: nothing opens and the state stays as it was.
    if (!r || columns_.empty())
        return;
    row_ = row;
    new_ = isNew;
    // The record as read, kept to tell whether anything changed and to be written over on a save.
    original_ = r->row.record;
    ref_ = r->row.ref;
    rejected_ = nullptr;
    model->setOpenRow(row, columns_);
    view->setCurrentIndex(model->index(row, 0));
    for (int c : columns_) {
        view->openPersistentEditor(model->index(row, c));
        PictureEdit* e = edit(c);
        if (!e)
            continue;
        e->installEventFilter(this);
        connect(e, &PictureEdit::committed, this, [this, e, c] { store(e, c); });
        // A refused entry beeps and keeps the focus. When the error needs words, EntryRefused is
        // raised with the column's title as the field name.
        connect(e, &PictureEdit::rejected, this, [this, e, c](ParseError error) {
            refuse(e);
            if (PictureEdit::refusalNeedsWords(error)) {
                // Named by its column's title, as the user reads it.
                ContextReporter& reporter = part_.window().context().reporter();
                reporter.errorContext().field = part_.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
                reporter.raise(msg::EntryRefused, e->refusal(error));
            }
        });
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (rejected_ == e)
                rejected_ = nullptr;  // typed again: its next reading decides
        });
    }
    // The list holds still under an open row: it is left by moving to another row.
    view->thumb()->setEnabled(false);
    // Watches the application's focus only while the row is open; close disconnects it.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { focusChanged(now); });
    focusColumn(column);
}

void RowEditor::focusColumn(int column)
{
    if (!isOpen())
        return;
    // The first editable column at or after column, wrapping to the first: with columns {2, 5},
    // column 3 gives 5 and column 7 gives 2.
    auto at = std::lower_bound(columns_.begin(), columns_.end(), column);
    PictureEdit* e = edit(at == columns_.end() ? columns_.front() : *at);
    if (!e)
        return;
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
}

void RowEditor::moveCell(int step)
{
    const int at = columnOf(QApplication::focusWidget());
    auto it = std::find(columns_.begin(), columns_.end(), at);
    const int n = int(columns_.size());
    // Cycles with wraparound: with three columns, step 1 on the last gives index 0. Focus outside
    // every cell goes to the first.
    const int index = it == columns_.end() ? 0 : (int(it - columns_.begin()) + step + n) % n;
    focusColumn(columns_[size_t(index)]);
}

void RowEditor::store(PictureEdit* e, int column)
{
    if (!isOpen())
        return;
    BrowseModel* model = part_.model();
    // setData refuses a value with more digits than the field holds; on success, any earlier
    // refusal of this cell is forgotten.
    if (model->setData(model->index(row_, column), variantOf(e->value()), Qt::EditRole)) {
        if (rejected_ == e)
            rejected_ = nullptr;
        return;
    }
    // More digits than the field holds: the cell shows the row's value again.
    e->setValue(pictureValueOf(model->row(row_)->row.record, model->fieldOf(column), e->holds()));
    refuse(e);
}

void RowEditor::refuse(PictureEdit* e)
{
    QApplication::beep();
    rejected_ = e;
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
}

bool RowEditor::takeCells()
{
    // Commits the cells from left to right and stops at the first parse failure or as soon as a
    // refusal has set rejected_.
    for (int c : columns_) {
        PictureEdit* e = edit(c);
        if (!e || e->commit() != ParseError::None)
            break;
        if (rejected_)
            break;
    }
    if (!rejected_)
        return true;
    // The refused cell keeps the focus; leaving again reads it as it now stands.
    rejected_->setFocus(Qt::OtherFocusReason);
    rejected_ = nullptr;
    return false;
}

bool RowEditor::leave(Leave how)
{
    if (!isOpen())
        return true;
    // A leave that starts during another leave (for example, by focus moving while the Save Record
    // question is up) is refused.
    if (leaving_)
        return false;
    if (!takeCells())
        return false;
    const RecordBuffer& now = part_.model()->row(row_)->row.record;
    // An existing row left unchanged closes without writing. A new row always goes on to be
    // written or dropped.
    if (!new_ && now == *original_) {
        close();
        part_.rowLeft(nullptr);
        return true;
    }
    leaving_ = true;
    Reply reply = Reply::Yes;
    // Leave::Write skips the question and writes directly.
    if (how == Leave::Ask)
        reply = part_.window().context().reporter().raise(msg::SaveRecord,
                                                          Buttons(Button::Yes) | Button::No | Button::Cancel, Button::Yes);
    bool closed = false;
    switch (reply) {
    case Reply::Yes: closed = write(); break;
    case Reply::No: closed = drop(); break;
    // Cancel keeps the row open and returns the focus to it.
    default: refocus(); break;
    }
    leaving_ = false;
    return closed;
}

bool RowEditor::write()
{
    FileManager& file = part_.file();
    BrowseModel* model = part_.model();
    const RecordBuffer record = model->row(row_)->row.record;
    if (new_) {
        // The reserved record takes the row's values.
        file.buffer() = record;
        // A failed insert keeps the row open for correction.
        if (file.insert() != Level::Benign) {
            refocus();
            return false;
        }
    } else {
        // Written over the record as it was read, so a change made elsewhere since is noticed.
        file.buffer() = *original_;
        // The original record is set as current and marked saved, and only then are the typed
        // values put in the buffer for the relation's update.
        file.setCurrent(ref_);
        file.markSaved();
        file.buffer() = record;
        const Outcome changed = part_.window().context().data().relation(file.label()).update();
        if (!changed.ok()) {
            if (changed.is(Status::Kind::ChangedElsewhere)) {
                // Another station changed the record: the row shows it as it now stands, still open.
                original_ = file.buffer();
                ref_ = file.current();
                model->setRecord(row_, file.buffer());
                for (int c : columns_)
                    if (PictureEdit* e = edit(c))
                        e->setValue(pictureValueOf(file.buffer(), model->fieldOf(c), e->holds()));
            }
            refocus();
            return false;
        }
    }
    // The written record and its identity go to the host so it can show the row in its place.
    const RecordBuffer written = file.buffer();
    const long long id = file.current().id;
    close();
    part_.rowLeft(&written, id);
    return true;
}

bool RowEditor::drop()
{
    if (!isOpen())
        return true;
    // A new row's reserved record is given back with cancelAutoInc; if that fails, the row stays
    // open.
    if (new_ && part_.file().cancelAutoInc() != Level::Benign) {
        refocus();
        return false;
    }
    // Put back as it was, so the list finds its place again by the record it had.
    part_.model()->setRecord(row_, *original_);
    close();
    // changed true makes the list read its rows again.
    part_.rowLeft(nullptr, 0, true);
    return true;
}

void RowEditor::close()
{
    if (!isOpen())
        return;
    disconnect(focusWatch_);
    closeEditors();
    part_.model()->setOpenRow(-1);
    part_.view()->thumb()->setEnabled(true);
    row_ = -1;
    new_ = false;
    rejected_ = nullptr;
    lastColumn_ = -1;
}

void RowEditor::closeEditors()
{
    BrowseView* view = part_.view();
    bool hadFocus = false;
    for (int c : columns_) {
        if (PictureEdit* e = edit(c)) {
            // Checks for focus before the editors close, since closing them would take the focus
            // away.
            hadFocus = hadFocus || e->hasFocus();
            e->removeEventFilter(this);
            e->disconnect(this);
        }
    }
    // The list keeps the focus a cell had, rather than the next control of the window.
    if (hadFocus)
        view->setFocus(Qt::OtherFocusReason);
    for (int c : columns_)
        view->closePersistentEditor(part_.model()->index(row_, c));
}

// ---------------------------------------------------------------- focus

void RowEditor::focusChanged(QWidget* now)
{
    // Another control of the same window: the row is left once the focus has
    // settled (a button pressed meanwhile may leave it first, by its own action).
    if (!isOpen() || leaving_ || !now || inList(now) || !part_.window().isAncestorOf(now))
        return;
    // Queued so the check runs once the focus has settled and any button's own action has run.
    QMetaObject::invokeMethod(this, &RowEditor::focusLeft, Qt::QueuedConnection);
}

void RowEditor::focusLeft()
{
    QWidget* now = QApplication::focusWidget();
    // Checked again because the focus may have come back, or the row may have been left, since the
    // change was queued.
    if (!isOpen() || leaving_ || !now || inList(now) || !part_.window().isAncestorOf(now))
        return;
    (void)leave(Leave::Ask);
}

// ---------------------------------------------------------------- keys

bool RowEditor::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<PictureEdit*>(watched);
    if (!e || !isOpen())
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Records the column most recently focused.
        lastColumn_ = columnOf(e);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Ctrl+Tab and Alt+Tab are left to the window.
        if (mods & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        // A refused text keeps its cell (it beeped); the next Tab reads it again.
        if (e->commit() != ParseError::None || rejected_ == e) {
            rejected_ = nullptr;
            return true;
        }
        const bool back = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
        moveCell(back ? -1 : 1);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter with modifiers is not the editor's, and Escape below follows the same rule.
        if (mods != Qt::NoModifier)
            return false;
        (void)leave(Leave::Write);
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        (void)leave(Leave::Ask);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Moving to another row: the list does it once the row is left.
        if (!leave(Leave::Ask))
            return true;
        part_.view()->setFocus(Qt::OtherFocusReason);
        // Replays the key on the list so the highlight moves once the row is closed.
        QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers());
        QCoreApplication::sendEvent(part_.view(), &again);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace corvell
