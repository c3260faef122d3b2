#include "framework/form/form_window.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/message_table.h"
#include "framework/form/calendar_window.h"
#include "framework/window/field_owner.h"
#include "framework/window/field_value.h"
#include "framework/entry/picture_edit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace corvell {

namespace {

// A zero number or a text of blanks.
bool isBlank(const PictureValue& value)
{
    if (const auto* d = std::get_if<Decimal>(&value))
        return d->isZero();
    return std::get<QString>(value).trimmed().isEmpty();
}

}  // namespace

FormWindow::FormWindow(ExecutionContext& context, QString procedure, const WindowDef& def, FormSpec design)
    : WindowManager(context, std::move(procedure), def), spec_(std::move(design)),
      file_(context.data().file(spec_.file))
{
    useFile(spec_.file);
    const Catalog& catalog = context.data().catalog();
    // A lookup fetches from its file while the form is open.
    for (const LookupSpec& l : std::as_const(spec_.lookups))
        if (const LayoutPtr other = fileOfField(catalog, l.field))
            useFile(other->label());
    for (const ControlDef& c : def.controls) {
        if (c.kind == ControlKind::Check && !c.field.isEmpty()) {
            const LayoutPtr owner = fileOfField(catalog, c.field);
            auto* box = control<QCheckBox>(objectNameFor(c.use));
            Q_ASSERT_X(owner && box, "FormWindow", qPrintable(c.use));
            if (owner && box)
                checks_.push_back({box, owner->label(), owner->fieldIndex(c.field)});
            continue;
        }
        if (c.kind != ControlKind::Entry || c.field.isEmpty())
            continue;
        const LayoutPtr owner = fileOfField(catalog, c.field);
        auto* edit = control<PictureEdit>(objectNameFor(c.use));
        Q_ASSERT_X(owner && edit, "FormWindow", qPrintable(c.use));
        if (!owner || !edit)
            continue;
        bindings_.push_back({edit, owner->label(), owner->fieldIndex(c.field)});
    }
}

const FormWindow::Binding* FormWindow::bindingOf(const QWidget* control) const
{
    for (const Binding& b : bindings_)
        if (b.edit == control)
            return &b;
    return nullptr;
}

void FormWindow::displayBinding(const Binding& b, bool force)
{
    // A redisplay (a list scrolled, a sum taken) never throws away what is typed.
    if (!force && b.edit->holdsTypedText())
        return;
    b.edit->setValue(pictureValueOf(context().data().buffer(b.label), b.field, b.edit->holds()));
}

bool FormWindow::storeBinding(const Binding& b)
{
    RecordBuffer& record = context().data().buffer(b.label);
    if (record.setValue(b.field, variantOf(b.edit->value())))
        return true;
    // The field cannot hold the value (too many digits): it keeps its own, shown
    // again, and the entry beeps and keeps the focus, so Save stops there.
    displayBinding(b, true);
    refuse(b.edit);
    return false;
}

void FormWindow::sayRefusal(PictureEdit* edit, ParseError error)
{
    // The entry is named by its prompt, as the user reads it.
    QString caption = edit->objectName();
    if (auto* prompt = control<QLabel>(edit->objectName() + QStringLiteral(":Prompt")))
        caption = prompt->text().remove(u'&').trimmed();
    while (caption.endsWith(u':'))
        caption.chop(1);
    ContextReporter& reporter = context().reporter();
    reporter.errorContext().field = caption;
    reporter.raise(msg::EntryRefused, edit->refusal(error));
}

void FormWindow::refuse(PictureEdit* edit)
{
    QApplication::beep();
    edit->setFocus(Qt::OtherFocusReason);
    rejected_ = edit;
}

void FormWindow::takeValues()
{
    for (const Binding& b : std::as_const(bindings_)) {
        if (b.edit->isReadOnly())
            continue;
        (void)b.edit->commit();
        (void)storeBinding(b);  // a value the field cannot hold is refused there
    }
    if (!viewOnly())
        for (const CheckBinding& c : std::as_const(checks_))
            (void)context().data().buffer(c.label).setValue(c.field, c.box->isChecked() ? 1 : 0);
}

void FormWindow::display()
{
    for (const Binding& b : std::as_const(bindings_))
        displayBinding(b);
    for (const CheckBinding& c : std::as_const(checks_))
        c.box->setChecked(context().data().buffer(c.label).integer(c.field) != 0);
}

void FormWindow::focusFirst()
{
    for (QWidget* w : controls().inOrder) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FormWindow::setupParts()
{
    if (auto* ok = control<QAbstractButton>(spec_.ok)) {
        connect(ok, &QAbstractButton::clicked, this, &FormWindow::save);
        if (auto* push = qobject_cast<QPushButton*>(ok); push && !viewOnly())
            push->setDefault(true);
    }
    if (auto* cancel = control<QAbstractButton>(spec_.cancel))
        connect(cancel, &QAbstractButton::clicked, this, [this] { requestClose(Response::Cancelled); });
    for (const Binding& b : std::as_const(bindings_)) {
        b.edit->installEventFilter(this);
        connect(b.edit, &PictureEdit::rejected, this, [this, edit = b.edit](ParseError error) {
            refuse(edit);
            if (PictureEdit::refusalNeedsWords(error))
                sayRefusal(edit, error);
        });
        connect(b.edit, &PictureEdit::committed, this, [this, b] {
            rejected_ = nullptr;
            (void)storeBinding(b);
        });
    }
    // A click takes the box's state into its field at once, before the form's own handling.
    for (const CheckBinding& c : std::as_const(checks_)) {
        c.box->installEventFilter(this);
        connect(c.box, &QCheckBox::clicked, this, [this, c](bool on) {
            (void)context().data().buffer(c.label).setValue(c.field, on ? 1 : 0);
        });
    }
    for (const LookupSpec& l : std::as_const(spec_.lookups)) {
        if (auto* button = control<QAbstractButton>(l.button))
            connect(button, &QAbstractButton::clicked, this, [this, l] { lookupPressed(l); });
        if (auto* edit = control<PictureEdit>(l.entry)) {
            if (l.validate == LookupSpec::Validate::OnAccept)
                connect(edit, &PictureEdit::committed, this, [this, l] {
                    if (!validating_)
                        validateLookup(l);
                });
        }
    }
    for (const CalendarSpec& c : std::as_const(spec_.calendars))
        if (auto* button = control<QAbstractButton>(c.button))
            connect(button, &QAbstractButton::clicked, this, [this, c] { calendarPressed(c); });
}

bool FormWindow::openRecord()
{
    switch (request()) {
    case Request::View:
        break;  // no actions, no question, no Save
    case Request::Insert: {
        const bool preset = context().takePreset(file_.label());
        if (file_.primeRecord(preset) != Level::Benign)
            return false;
        primeForm();
        break;
    }
    case Request::Change:
        break;  // the record is in the buffer
    case Request::Delete: {
        // No window: confirm, then delete with the integrity rules.
        const Outcome deleted = context().data().relation(file_.label()).deleteRecord(true);
        finish(deleted.ok() ? Response::Completed : Response::Cancelled);
        return false;
    }
    default:
        context().reporter().raise(msg::CannotUpdate);
        return false;
    }
    opened_ = std::make_unique<RecordBuffer>(file_.buffer());
    if (viewOnly()) {
        for (const Binding& b : std::as_const(bindings_))
            b.edit->setReadOnly(true);
        for (const CheckBinding& c : std::as_const(checks_))
            c.box->setEnabled(false);
    }
    display();
    QMetaObject::invokeMethod(this, [this] { focusFirst(); }, Qt::QueuedConnection);
    return true;
}

QString FormWindow::titleFor(Request request) const
{
    switch (request) {
    case Request::Insert:
        return spec_.titleField.isEmpty() ? spec_.insertTitle : spec_.insertTitle + QStringLiteral("  (New)");
    case Request::Change: {
        if (spec_.titleField.isEmpty())
            return spec_.changeTitle;
        const RecordBuffer& record = const_cast<FileManager&>(file_).buffer();
        return spec_.changeTitle + QStringLiteral("  (") + record.text(record.layout().fieldIndex(spec_.titleField)).trimmed() + u')';
    }
    default:
        return WindowManager::titleFor(request);
    }
}

bool FormWindow::recordChanged()
{
    takeValues();
    return opened_ && !(file_.buffer() == *opened_);
}

bool FormWindow::acceptControl(QWidget* control)
{
    if (const Binding* b = bindingOf(control)) {
        if (!b->edit->isReadOnly() && b->edit->commit() != ParseError::None)
            return false;  // the entry beeped and took the focus
        if (!storeBinding(*b))
            return false;
    }
    // Save checks the values of the lookups that check on accepting; an entry
    // checked when it gets the focus has been checked then. An entry whose list
    // was just cancelled is not opened again: Save names the value instead.
    for (const LookupSpec& l : std::as_const(spec_.lookups))
        if (l.validate == LookupSpec::Validate::OnAccept && l.checkedBySave && control == this->control(l.entry)
            && control != quiet_ && !validateLookup(l))
            return false;
    return true;
}

bool FormWindow::takeValuesForWriting()
{
    takeValues();
    // A value checked as it was taken opened its select browse: the user picks first.
    if (!context().isTop(this))
        return false;
    // Text just refused (typed, then Save clicked) stops here: the entry beeped and has the focus.
    if (rejected_) {
        rejected_->setFocus(Qt::OtherFocusReason);
        rejected_ = nullptr;
        return false;
    }
    return true;
}

void FormWindow::run(int number, Request request, Continuation then)
{
    auto held = std::make_shared<FileManager::Held>(file_.hold());
    QPointer<FormWindow> self(this);
    WindowManager::run(number, request, [self, held, then = std::move(then)](Response r) {
        if (!self)
            return;
        self->file_.giveBack(*held);
        if (then)
            then(r);
    });
}

void FormWindow::setRefusedAmount(const std::optional<money::Misfit>& misfit, QWidget* at)
{
    if (!misfit) {
        refused_.reset();
        refusedAt_ = nullptr;
        return;
    }
    const bool shown = refused_ && *refused_ == *misfit;
    refused_ = misfit;
    if (at)
        refusedAt_ = at;
    if (!shown && !writing_)
        money::refuse(context().reporter(), *misfit);
}

bool FormWindow::amountsFit()
{
    if (!refused_)
        return true;
    money::refuse(context().reporter(), *refused_);
    if (refusedAt_)
        refusedAt_->setFocus(Qt::OtherFocusReason);
    else
        focusFirst();
    return false;
}

bool FormWindow::readyToPrint()
{
    if (finished() || !context().isTop(this) || !leaveEditedRows() || finished())
        return false;
    if (!takeValuesForWriting())
        return false;
    if (viewOnly())
        return true;
    writing_ = true;
    const bool ready = readyToWrite();
    writing_ = false;
    return ready && amountsFit();
}

void FormWindow::keepAsOpened()
{
    if (opened_)
        *opened_ = file_.buffer();
}

QString FormWindow::promptOf(const QString& entry) const
{
    for (const ControlDef& c : definition().controls)
        if (objectNameFor(c.use) == entry) {
            QString prompt = c.text;
            prompt.remove(u'&');
            prompt = prompt.trimmed();
            if (prompt.endsWith(u':'))
                prompt.chop(1);
            return prompt.isEmpty() ? entry : prompt;
        }
    return entry;
}

bool FormWindow::lookupsFound()
{
    DataContext& data = context().data();
    for (const LookupSpec& l : std::as_const(spec_.lookups)) {
        auto* edit = control<PictureEdit>(l.entry);
        const LayoutPtr other = fileOfField(data.catalog(), l.field);
        if (l.validate == LookupSpec::Validate::Never || !edit || edit->isReadOnly() || !other)
            continue;
        if (l.blankAccepted && isBlank(edit->value()))
            continue;
        FileManager& otherFile = data.file(other->label());
        (void)otherFile.buffer().setValue(l.field, variantOf(edit->value()));
        if (otherFile.fetch(l.key) == Level::Benign)
            continue;
        otherFile.buffer().clear();
        context().reporter().errorContext().field = promptOf(l.entry);
        context().reporter().raise(msg::NotInFile, other->label());
        // Back to the entry to type another value, without its list opening on the way in.
        quiet_ = edit;
        edit->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void FormWindow::save()
{
    if (finished() || !context().isTop(this))
        return;
    // A row typed into in place is saved or given up first: the form may sum its list.
    if (!leaveEditedRows() || finished())
        return;
    // 1. The window's values into the record.
    if (!takeValuesForWriting())
        return;
    // 2. View mode only closes.
    if (viewOnly()) {
        finish(Response::Cancelled);
        return;
    }
    // 3. The accept-all pass, in tab order; refresh waits meanwhile. A check
    // that opens a select browse stops it: Save never goes on under an open window.
    setAcceptingAll(true);
    bool accepted = true;
    for (QWidget* w : controls().inOrder) {
        if (!acceptControl(w) || !context().isTop(this)) {
            accepted = false;
            break;
        }
    }
    setAcceptingAll(false);
    if (!accepted || !lookupsFound())
        return;
    writing_ = true;
    const bool ready = readyToWrite();
    writing_ = false;
    if (!ready || !amountsFit())
        return;
    // 4. The history copy.
    context().setHistory(procedure(), file_.buffer());
    // 5. Insert.
    if (request() == Request::Insert) {
        if (file_.insert() == Level::Benign)
            finish(Response::Completed);
        else
            focusFirst();
        return;
    }
    // 6. Change.
    const bool historyKey = spec_.historyKey.key() != Qt::Key_unknown;
    for (;;) {
        const Outcome changed = context().data().relation(file_.label()).update(historyKey);
        if (changed.ok()) {
            finish(Response::Completed);
            return;
        }
        // A refused write (not a rule, not a change made elsewhere) may be tried again.
        if (changed.is(Status::Kind::Ok) || changed.is(Status::Kind::ChangedElsewhere)) {
            display();  // a change made elsewhere was read back
            focusFirst();
            return;
        }
        switch (context().reporter().raise(msg::RetryUpdate, Buttons(Button::Yes) | Button::No | Button::Cancel,
                                           Button::Cancel)) {
        case Reply::Yes: continue;
        case Reply::No: finish(Response::Cancelled); return;
        default: focusFirst(); return;
        }
    }
}

bool FormWindow::mayClose(Response response)
{
    Q_UNUSED(response);
    const Request r = request();
    if ((r == Request::Insert || r == Request::Change) && recordChanged()) {
        switch (context().reporter().raise(msg::SaveRecord, Buttons(Button::Yes) | Button::No | Button::Cancel,
                                           Button::Cancel)) {
        case Reply::Yes:
            save();
            return false;  // Save closes the form itself when it succeeds
        case Reply::No:
            break;
        default:
            focusFirst();
            return false;
        }
    }
    // A cancelled insert gives back the record reserved for it.
    if (r == Request::Insert && file_.cancelAutoInc() != Level::Benign)
        return false;
    return true;
}

void FormWindow::restoreHistory(QWidget* control)
{
    if (!spec_.history.contains(control->objectName()))
        return;
    const RecordBuffer* history = context().history(procedure());
    for (const CheckBinding& c : std::as_const(checks_)) {
        if (c.box != control)
            continue;
        RecordBuffer& record = context().data().buffer(c.label);
        (void)record.setValue(c.field, history ? history->value(c.field) : QVariant(0));
        c.box->setChecked(record.integer(c.field) != 0);
        return;
    }
    const Binding* b = bindingOf(control);
    // A read-only entry shows a value the user may not change (the record's number): the key leaves it alone.
    if (!b || b->edit->isReadOnly())
        return;
    RecordBuffer blank(file_.layout().shared_from_this());
    const RecordBuffer& from = history ? *history : blank;
    RecordBuffer& record = context().data().buffer(b->label);
    (void)record.setValue(b->field, from.value(b->field));
    displayBinding(*b, true);
    b->edit->setModified(false);
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && w) {
        auto* e = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (spec_.historyKey.key() != Qt::Key_unknown && e->key() == spec_.historyKey.key() &&
            mods == spec_.historyKey.keyboardModifiers()) {
            restoreHistory(w);
            return true;
        }
        if (spec_.enterIsTab && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && mods == Qt::NoModifier
            && !qobject_cast<QPushButton*>(w)) {
            focusNextChild();
            return true;
        }
    }
    // An entry whose select browse was just cancelled has the focus back: it is
    // not checked again until the user has left it.
    if (event->type() == QEvent::FocusOut && w && w == quiet_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            quiet_ = nullptr;
    }
    if (event->type() == QEvent::FocusIn && w && !validating_ && context().isTop(this)) {
        for (const LookupSpec& l : std::as_const(spec_.lookups)) {
            if (w != control(l.entry))
                continue;
            if (l.validate == LookupSpec::Validate::OnFocus && w != quiet_)
                validateLookup(l);
            else if (l.validate == LookupSpec::Validate::OnAccept && l.checkWhenLeft && w != quiet_)
                if (auto* edit = qobject_cast<PictureEdit*>(w); edit && !edit->isReadOnly())
                    edit->setModified(true);  // leaving it runs the check
        }
    }
    return WindowManager::eventFilter(watched, event);
}

void FormWindow::focusBack(QWidget* to)
{
    // The list a lookup's "..." button opened serves the button's entry: the
    // focus goes back to the entry, where the chosen value now stands.
    for (const LookupSpec& l : std::as_const(spec_.lookups))
        if (!l.button.isEmpty() && to == control(l.button))
            if (QWidget* entry = control(l.entry); entry && entry->isEnabled() && entry->isVisibleTo(this))
                to = entry;
    // The focus given back after a child window closed is no entering of an
    // entry checked on entering: its list does not open for it.
    for (const LookupSpec& l : std::as_const(spec_.lookups))
        if (l.validate == LookupSpec::Validate::OnFocus && to == control(l.entry))
            quiet_ = to;
    WindowManager::focusBack(to);
}

void FormWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter that no control took (on a list, on the tab bar) moves on like Tab
    // where the form says so; on a button it still presses that button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (spec_.enterIsTab && enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && !qobject_cast<QPushButton*>(focusWidget())) {
        focusNextChild();
        return;
    }
    WindowManager::keyPressEvent(event);
}

// ---------------------------------------------------------------- lookups

void FormWindow::lookupPressed(const LookupSpec& lookup)
{
    takeValues();
    DataContext& data = context().data();
    const LayoutPtr other = fileOfField(data.catalog(), lookup.field);
    auto* edit = control<PictureEdit>(lookup.entry);
    if (!other || !edit)
        return;
    (void)data.buffer(other->label()).setValue(lookup.field, variantOf(edit->value()));
    run(lookup.child, Request::Select, [this, lookup, other, edit](Response r) {
        if (r == Response::Completed && edit) {
            const QString from = lookup.selectedField.isEmpty() ? lookup.field : lookup.selectedField;
            const QVariant v = context().data().buffer(other->label()).value(from);
            if (const Binding* b = bindingOf(edit))
                (void)context().data().buffer(b->label).setValue(b->field, v);
        }
        refresh(true);
    });
}

bool FormWindow::validateLookup(const LookupSpec& lookup)
{
    DataContext& data = context().data();
    const LayoutPtr other = fileOfField(data.catalog(), lookup.field);
    auto* edit = control<PictureEdit>(lookup.entry);
    if (!other || !edit)
        return true;
    if (lookup.blankAccepted && isBlank(edit->value()))
        return true;  // no value: nothing to look up
    FileManager& otherFile = data.file(other->label());
    (void)otherFile.buffer().setValue(lookup.field, variantOf(edit->value()));
    if (otherFile.fetch(lookup.key) == Level::Benign)
        return true;
    // Not on file: the user picks one.
    validating_ = true;
    run(lookup.child, Request::Select, [this, lookup, other, edit](Response r) {
        if (r == Response::Completed) {
            validating_ = false;
            const QString from = lookup.selectedField.isEmpty() ? lookup.field : lookup.selectedField;
            const QVariant v = context().data().buffer(other->label()).value(from);
            if (const Binding* b = bindingOf(edit))
                (void)context().data().buffer(b->label).setValue(b->field, v);
            refresh(true);
        } else {
            // Back to the entry, without checking it again on the way in (an
            // entry checked on focus would open the list again at once).
            validating_ = false;
            quiet_ = edit;
            edit->setFocus(Qt::OtherFocusReason);
        }
    });
    return false;
}

void FormWindow::calendarPressed(const CalendarSpec& calendar)
{
    takeValues();
    auto* edit = control<PictureEdit>(calendar.entry);
    const Binding* b = edit ? bindingOf(edit) : nullptr;
    if (!b)
        return;
    const long long start = context().data().buffer(b->label).integer(b->field);
    const Binding binding = *b;
    openCalendar(context(), calendar.title, start, [this, binding](Response r, long long day) {
        if (r != Response::Completed)
            return;
        (void)context().data().buffer(binding.label).setValue(binding.field, qlonglong(day));
        displayBinding(binding, true);
        refresh(true);
    });
}

}  // namespace corvell
