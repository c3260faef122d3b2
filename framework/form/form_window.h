// FormWindow: the standard form over one record. It primes the record for
// insert (file manager, then the form's own prime step), deletes without a
// window for the delete request, binds its entries to fields by name, and runs
// Save (the accept-all pass, then insert or change with their messages), Close
// (with "Save Record" when something changed), the history key, Enter as Tab,
// lookups and calendar buttons. Procedures derive from it or use it as it is.
#pragma once

#include "framework/core/picture_parse.h"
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
    // Presses Save: the steps of the standard form.
    void save();
    // True when the record differs from the copy taken when the form opened.
    bool recordChanged();

protected:
    // The form's own prime step for insert, after the file manager's.
    virtual void primeForm() {}
    // A control's accepted handling during the accept-all pass; false stops Save
    // (the control has the focus).
    virtual bool acceptControl(QWidget* control);

    bool openRecord() override;
    QString titleFor(Request request) const override;
    void setupParts() override;
    void display() override;
    bool mayClose(Response response) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    void displayBinding(const Binding& b);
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

    FormSpec spec_;
    FileManager& file_;
    QList<Binding> bindings_;
    QList<CheckBinding> checks_;
    std::unique_ptr<RecordBuffer> opened_;   // the record as the form opened with it
    bool validating_ = false;
    QPointer<QWidget> quiet_;                 // an entry given the focus back after a cancelled look-up, until left
    QPointer<PictureEdit> rejected_;          // the entry whose text was last refused, until one is accepted
};

}  // namespace corvell
