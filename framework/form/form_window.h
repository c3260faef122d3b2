// FormWindow: the standard form over one record. It primes the record for
// insert (file manager, then the form's own prime step), deletes without a
// window for the delete request, binds its entries to fields by name, and runs
// Save (the accept-all pass, then insert or change with their messages), Close
// (with "Save Record" when something changed), the history key, Enter as Tab,
// lookups and calendar buttons. Procedures derive from it or use it as it is.
#pragma once

#include "framework/core/picture_parse.h"
#include "dictionary/money.h"
#include "framework/form/form_spec.h"
#include "framework/window/window_manager.h"

#include <QPointer>

namespace corvell {

class FileManager;
class PictureEdit;
}  // namespace corvell

class QCheckBox;

namespace corvell {

class FormWindow : public WindowManager {
    Q_OBJECT
public:
    FormWindow(ExecutionContext& context, QString procedure, const WindowDef& def, FormSpec design);

    const FormSpec& design() const { return spec_; }
    FileManager& file() { return file_; }

    void takeValues() override;
    // A child window may read other records of this form's file into its buffer
    // (a lookup into the same file, a form opened from this one): the form's
    // record is given back as it was when the child ends.
    void run(int number, Request request, Continuation then) override;
    // Presses Save: the steps of the standard form. Nothing happens while a
    // window of this context is open above the form.
    void save();
    // True when the record differs from the copy taken when the form opened.
    bool recordChanged();

protected:
    // The form's own prime step for insert, after the file manager's.
    virtual void primeForm() {}
    // A control's accepted handling during the accept-all pass; false stops Save
    // (the control has the focus).
    virtual bool acceptControl(QWidget* control);
    // Save's last step before writing, after the accept-all pass: the form's own
    // amounts and rules. False stops Save; the form has said why.
    virtual bool readyToWrite() { return true; }

    // An amount of the record that does not fit its field (nullopt: all fit). A
    // refusal is shown once for the same amount; Save and Print refuse while it
    // stands, showing it again with the focus on `at` (when given).
    void setRefusedAmount(const std::optional<money::Misfit>& misfit, QWidget* at = nullptr);
    bool amountRefused() const { return refused_.has_value(); }
    // The window's values into the record before Print writes it: false when it
    // must not go on: a window of this context is open above the form, an entry
    // refused its text (it has the focus), a check the values ran opened a
    // window, or an amount is refused.
    bool readyToPrint();
    // The record as it stands becomes the copy Close compares with: what the
    // form's own opening steps set is no change of the user's.
    void keepAsOpened();

    bool openRecord() override;
    QString titleFor(Request request) const override;
    void setupParts() override;
    void display() override;
    bool mayClose(Response response) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusBack(QWidget* to) override;

    // Shows the record's value in an entry and takes it back.
    struct Binding {
        PictureEdit* edit = nullptr;
        QString label;        // the file whose buffer holds the field
        int field = -1;
    };
    const QList<Binding>& bindings() const { return bindings_; }
    // A check box shows a flag field: 1 checked, 0 not.
    struct CheckBinding {
        QCheckBox* box = nullptr;
        QString label;        // the file whose buffer holds the field
        int field = -1;
    };
    const Binding* bindingOf(const QWidget* control) const;
    // Shows the field's value in its entry; an entry holding typed text not yet
    // accepted keeps it, unless `force`.
    void displayBinding(const Binding& b, bool force = false);
    // Takes the entry's value into its field; false when the field cannot hold it
    // (the entry then shows the field's value again, beeps and keeps the focus).
    bool storeBinding(const Binding& b);
    // An entry's text or value was refused: a beep, and the entry keeps the focus until it is accepted.
    void refuse(PictureEdit* edit);
    // Tells why `edit` refused its text, naming the entry by its prompt.
    void sayRefusal(PictureEdit* edit, ParseError error);
    void focusFirst();

private:
    void lookupPressed(const LookupSpec& lookup);
    // Checks a typed value; false when it was not found and the select browse was run.
    bool validateLookup(const LookupSpec& lookup);
    void calendarPressed(const CalendarSpec& calendar);
    void restoreHistory(QWidget* control);
    // The values into the record for Save or Print; false when they stop there.
    bool takeValuesForWriting();
    // Save's check that every looked-up value is on file; false after "Field
    // contents error", with the focus on the entry.
    bool lookupsFound();
    // A refused amount shown again, the focus on its entry; false when one stands.
    bool amountsFit();
    // An entry's prompt without its "&" and ":", as messages name it.
    QString promptOf(const QString& entry) const;

    FormSpec spec_;
    FileManager& file_;
    QList<Binding> bindings_;
    QList<CheckBinding> checks_;
    std::unique_ptr<RecordBuffer> opened_;   // the record as the form opened with it
    bool validating_ = false;
    QPointer<QWidget> quiet_;                 // an entry given the focus back after a cancelled look-up, until left
    QPointer<PictureEdit> rejected_;          // the entry whose text was last refused, until one is accepted
    std::optional<money::Misfit> refused_;    // an amount of the record that does not fit
    bool writing_ = false;                    // Save's or Print's last check runs: a refusal is shown once, by it
    QPointer<QWidget> refusedAt_;             // where the focus goes when it is shown again
};

}  // namespace corvell
