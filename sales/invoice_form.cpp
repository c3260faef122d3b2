#include "sales/invoice_form.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_model.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_view.h"
#include "framework/core/message_table.h"
#include "framework/core/picture_format.h"
#include "framework/entry/picture_edit.h"
#include "framework/entry/memo_edit.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "platform/record_buffer.h"
#include "sales/form_parts.h"
#include "sales/invoice_calculations.h"
#include "sales/line_tax_column.h"
#include "sales/sales_controls.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace corvell {

using namespace corvell::sales;
using controls::group;

namespace {

ControlDef shows(const char* use, const char* prompt, const char* field, const char* picture, const char* tip = "",
                 ControlFlags flags = {})
{
    ControlDef c = entry(use, prompt, picture, tip, flags);
    c.field = QString::fromLatin1(field);
    return c;
}

ControlDef lookupButton(const char* use, const char* beside, const char* tip = "")
{
    ControlDef c = button(use, "...", tip);
    c.beside = QString::fromLatin1(beside);
    return c;
}

class UpdateInvoice final : public FormWindow {
public:
    UpdateInvoice(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdateInvoice"), updateInvoiceWindow(), std::move(design))
    {
        for (const char* f : {"InvItem", "Payments", "Customer", "Employee", "Company"})
            useFile(QLatin1String(f));

        BrowseSpec lines;
        lines.file = QStringLiteral("InvItem");
        lines.list = QStringLiteral("LIST");
        lines.columns = {"ITM:PRDNO", "ITM:DESCRIPTION", "ITM:QUANTITY", "ITM:PRICE", "ITM:EXTENDED", "ITM:TAX1"};
        // The tax column works the line's tax out of these as well.
        lines.reads = {"ITM:TAX2", "ITM:DO_NOT_TAX_1", "ITM:DO_NOT_TAX_2"};
        lines.orders = {{QStringLiteral("ITM:INVROWKEY"), LocatorKind::None, {}}};
        lines.range = {{QStringLiteral("ITM:INVNO"), QStringLiteral("INV:NO")}};
        lines.insert = QStringLiteral("INSERT");
        lines.change = QStringLiteral("CHANGE");
        lines.remove = QStringLiteral("DELETE");
        lines.deleteRight = 0;  // taking a line off is part of changing the document
        lines.form = 3;
        auto lineList = std::make_unique<BrowsePart>(*this, std::move(lines));
        lines_ = lineList.get();
        addBrowse(std::move(lineList));

        BrowseSpec payments;
        payments.file = QStringLiteral("Payments");
        payments.list = QStringLiteral("LIST:2");
        payments.columns = {"PAY:METHOD", "PAY:AMOUNT"};
        payments.orders = {{QStringLiteral("PAY:FK_INVOICENBR"), LocatorKind::None, {}}};
        payments.range = {{QStringLiteral("PAY:INVOICENBR"), QStringLiteral("INV:NO")}};
        payments.insert = QStringLiteral("INSERT:2");
        payments.change = QStringLiteral("CHANGE:2");
        payments.remove = QStringLiteral("DELETE:2");
        payments.editInPlace = {"PAY:METHOD", "PAY:AMOUNT"};
        auto paymentList = std::make_unique<BrowsePart>(*this, std::move(payments));
        payments_ = paymentList.get();
        addBrowse(std::move(paymentList));

        setChildren({QStringLiteral("SelectCustomer"), QStringLiteral("BrowseEmployee"), QStringLiteral("UpdateInvItem")});
    }

    void takeValues() override
    {
        FormWindow::takeValues();
        if (notes_ && !viewOnly())
            file().buffer().setMemo(notesMemo(), notes_->toPlainText());
    }

protected:
    void primeForm() override
    {
        (void)file().buffer().setValue(u"INV:COMPANYNBR", context().services().companyNumber());
    }

    bool openRecord() override
    {
        if (!FormWindow::openRecord())
            return false;
        // Fee defaults: a fee of exactly zero takes the company's.
        terms_ = context().services().companyTerms(context().data());
        amounts_ = readInvoice(file().buffer());
        applyFeeDefaults(amounts_, terms_);
        if (!viewOnly()) {
            resumLines();
            resumPayments();
            recalculate();
        }
        // A new invoice's fees and totals are part of its priming: closing it untouched asks nothing.
        if (request() == Request::Insert)
            keepAsOpened();
        return true;
    }

    QString titleFor(Request request) const override
    {
        if (request == Request::Insert)
            return FormWindow::titleFor(request) + QStringLiteral("  (New)");
        return FormWindow::titleFor(request);
    }

    // Save writes the totals of the lines and payments as they stand.
    bool readyToWrite() override
    {
        recalculate();
        return true;
    }

    void setupParts() override
    {
        // The memo holds a fixed number of characters: more is refused, never cut.
        notes_ = new MemoEdit(file().layout().decl().memos[notesMemo()].maxChars, this);
        connect(notes_, &MemoEdit::refused, this,
                [this](int wanted) { refuseNotes(context().reporter(), notes_->limit(), wanted); });
        notes_->setObjectName(QStringLiteral("INV:NOTES"));
        notes_->setToolTip(QStringLiteral("Key in any comments about this Invoice Here."));
        notes_->setAccessibleName(QStringLiteral("Notes"));
        notes_->setTabChangesFocus(true);
        notes_->setReadOnly(viewOnly());
        notes_->setMaximumHeight(notes_->fontMetrics().lineSpacing() * 4 + 12);
        if (QWidget* group = control(QStringLiteral("GROUP6")); group && group->layout())
            group->layout()->addWidget(notes_);
        QWidget::setTabOrder(control(QStringLiteral("DELETE:2")), notes_);
        QWidget::setTabOrder(notes_, control(QStringLiteral("INV:SUBTOTAL")));
        arrangeColumns();

        FormWindow::setupParts();
        // The "..." buttons read out as what they look up.
        if (QWidget* b = control(QStringLiteral("CALLLOOKUP:3")))
            b->setAccessibleName(QStringLiteral("Look up the customer"));
        if (QWidget* b = control(QStringLiteral("CALLLOOKUP:2")))
            b->setAccessibleName(QStringLiteral("Look up the employee"));
        if (QWidget* b = control(QStringLiteral("LIST")))
            b->setAccessibleName(QStringLiteral("Line Items"));
        if (QWidget* b = control(QStringLiteral("LIST:2")))
            b->setAccessibleName(QStringLiteral("Payments"));
        if (auto* view = control<BrowseView>(QStringLiteral("LIST")))
            view->setItemDelegateForColumn(5, new LineTaxColumn(view->format(), view));
        // Credit's picture is narrower than the other charges: the same width keeps the amounts in one column.
        if (QWidget* credit = control(QStringLiteral("INV:CREDIT")), *subtotal = control(QStringLiteral("INV:SUBTOTAL"));
            credit && subtotal)
            credit->setFixedWidth(subtotal->width());
        if (auto* credit = control<PictureEdit>(QStringLiteral("INV:CREDIT")))
            connect(credit, &PictureEdit::committed, this, [this] {
                amounts_.credit = readInvoice(file().buffer()).credit;
                recalculate();
                display();
            });
        // Each reload of a list sums its records again from the file.
        connect(lines_, &BrowsePart::reloaded, this, [this] { listChanged(lines_); });
        connect(payments_, &BrowsePart::reloaded, this, [this] { listChanged(payments_); });
        if (auto* print = control<QAbstractButton>(QStringLiteral("BUTTON11")))
            connect(print, &QAbstractButton::clicked, this, &UpdateInvoice::printInvoice);
        if (auto* empId = control<PictureEdit>(QStringLiteral("INV:EMPID")))
            connect(empId, &PictureEdit::committed, this, [this] { refresh(true); });
        if (viewOnly())
            if (auto* print = control(QStringLiteral("BUTTON11")))
                print->setEnabled(false);
    }

    void refreshWindow(bool force) override
    {
        FormWindow::refreshWindow(force);
        fetchRelated();
        recalculate();
    }

    void display() override
    {
        FormWindow::display();
        if (auto* name = control<PictureEdit>(QStringLiteral("EMPLOYEENAME")))
            name->setValue(employeeName_);
        // Notes typed and not yet taken into the record are kept.
        if (notes_ && !notes_->document()->isModified() && notes_->toPlainText() != file().buffer().memo(notesMemo()))
            notes_->setPlainText(file().buffer().memo(notesMemo()));
    }

private:
    int notesMemo() const { return const_cast<UpdateInvoice*>(this)->file().layout().memoIndex(u"INV:NOTES"); }

    // The builder stacks the groups; the Charges block, with the payments and
    // notes below it, goes to the right of the others, so the whole invoice
    // fits a laptop's screen, and each list shows several rows.
    void arrangeColumns()
    {
        auto* box = qobject_cast<QVBoxLayout*>(layout());
        QWidget* charges = control(QStringLiteral("CHARGES"));
        if (!box || !charges || box->count() < 2)
            return;
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        QList<QLayoutItem*> underCharges;  // payments and notes, below the charges they add up to
        QLayoutItem* buttons = box->takeAt(box->count() - 1);  // Print, Save, Close
        const auto holds = [this](QLayoutItem* item, const char* name) {
            return item->layout() && item->layout()->indexOf(control(QLatin1String(name))) >= 0;
        };
        while (box->count() > 0) {
            QLayoutItem* item = box->takeAt(0);
            if (holds(item, "CHARGES")) {
                right->addItem(item);
            } else if (holds(item, "GROUP5") || holds(item, "GROUP6")) {
                underCharges << item;
            } else {
                left->addItem(item);
                left->setStretch(left->count() - 1, holds(item, "GROUP4") ? 1 : 0);  // the lines take the spare height
            }
        }
        for (QLayoutItem* item : underCharges) {
            right->addItem(item);
            right->setStretch(right->count() - 1, holds(item, "GROUP5") ? 1 : 0);
        }
        auto* columns = new QHBoxLayout;
        columns->addLayout(left, 1);
        columns->addSpacing(12);
        columns->addLayout(right);
        box->addLayout(columns, 1);
        box->addItem(buttons);
        for (const char* name : {"LIST", "LIST:2"})
            if (auto* view = control<BrowseView>(QLatin1String(name))) {
                // Payments are few against an invoice; its lines run longer.
                const int rows = QLatin1String(name) == QLatin1String("LIST") ? 6 : 4;
                view->setMinimumHeight(view->rowHeight() * rows + view->horizontalHeader()->height() + 8);
                // Every column in sight: no amount is cut off at the right.
                view->setMinimumWidth(view->horizontalHeader()->length() + view->thumb()->sizeHint().width()
                                      + 2 * view->frameWidth() + 4);
            }
    }

    long long invoiceNumber() { return file().buffer().integer(file().layout().fieldIndex(u"INV:NO")); }

    // The customer and the employee of the invoice into their buffers, and the employee's name.
    void fetchRelated()
    {
        DataContext& data = context().data();
        RecordBuffer& invoice = file().buffer();
        FileManager& customers = data.file(u"Customer");
        customers.buffer().clear();
        (void)customers.buffer().setValue(u"CST:NO", invoice.integer(invoice.layout().fieldIndex(u"INV:CSTNO")));
        if (customers.fetch(u"CST:NOKEY") != Level::Benign)
            customers.buffer().clear();
        FileManager& employees = data.file(u"Employee");
        // The Emp. ID is text; leading blanks are read as the number it holds.
        const long long empId = numberFromText(invoice.text(invoice.layout().fieldIndex(u"INV:EMPID")).trimmed());
        employees.buffer().clear();
        employeeName_.clear();
        if (empId > 0) {
            (void)employees.buffer().setValue(u"EMP:EMPID", empId);
            if (employees.fetch(u"EMP:KEYEMPID") == Level::Benign) {
                const RecordBuffer& e = employees.buffer();
                employeeName_ = e.text(e.layout().fieldIndex(u"EMP:FNAME")).trimmed() + u' '
                                + e.text(e.layout().fieldIndex(u"EMP:LNAME")).trimmed();
            } else {
                employees.buffer().clear();
            }
        }
    }

    void listChanged(BrowsePart* list)
    {
        if (viewOnly())
            return;
        if (list == lines_)
            resumLines();
        else
            resumPayments();
        recalculate();
        display();
    }

    // A failed read keeps the sums the invoice had.
    void resumLines()
    {
        if (const auto sums = sumInvoiceLines(context().data().file(u"InvItem"), invoiceNumber())) {
            amounts_.subtotal = sums->subtotal;
            amounts_.tax1 = sums->tax1;
            amounts_.tax2 = sums->tax2;
        }
    }

    void resumPayments()
    {
        if (const auto sum = sumInvoicePayments(context().data().file(u"Payments"), invoiceNumber()))
            amounts_.paymentsReceived = *sum;
    }

    // Total, balance and change due into the record; an amount that does not
    // fit is refused once, the record keeps what it had, and Save and Print
    // refuse until the amounts fit again.
    void recalculate()
    {
        if (viewOnly())
            return;
        const InvoiceAmounts typed = readInvoice(file().buffer());
        amounts_.credit = typed.credit;
        recalculateTotals(amounts_);
        const auto misfit = writeInvoice(file().buffer(), amounts_);
        setRefusedAmount(misfit, control(QStringLiteral("INV:CREDIT")));
        if (misfit) {
            // The sums as taken are kept: the next reload or credit starts from them.
            const InvoiceAmounts sums = amounts_;
            amounts_ = readInvoice(file().buffer());
            amounts_.subtotal = sums.subtotal;
            amounts_.tax1 = sums.tax1;
            amounts_.tax2 = sums.tax2;
            amounts_.paymentsReceived = sums.paymentsReceived;
        }
    }

    // Print Invoice: the record is written as it stands, then printed from the file.
    // A write that fails is reported and nothing is printed.
    void printInvoice()
    {
        if (viewOnly() || !readyToPrint())
            return;
        const Status written = file().rewrite();
        if (!written.ok()) {
            file().report(msg::UpdateError, written);
            return;
        }
        QPointer<UpdateInvoice> self(this);
        context().run(QStringLiteral("PrintInvoice2"), Request::None, [self](Response) {
            if (self && !self->finished())
                self->refresh(true);
        });
    }

    BrowsePart* lines_ = nullptr;
    BrowsePart* payments_ = nullptr;
    MemoEdit* notes_ = nullptr;
    CompanyTerms terms_;
    InvoiceAmounts amounts_;
    QString employeeName_;
};

}  // namespace

const WindowDef& updateInvoiceWindow()
{
    static const WindowDef def{
        QStringLiteral("Edit Invoice"),
        true,
        true,
        {
            group(QStringLiteral("?GROUP1"), QStringLiteral("Invoice Information")).holding(4),
            entry("?INV:CSTNO", "Acct #:", "n_8B"),
            lookupButton("?CALLLOOKUP:3", "?INV:CSTNO", "Look up the customer"),
            shows("?INV:DATE:2", "Date:", "INV:DATE", "d1"),
            shows("?INV:NO:2", "Invoice #:", "INV:NO", "s8", "Invoice Number", ControlFlag::ReadOnly),
            group(QStringLiteral("?GROUP2"), QStringLiteral("Employee Information")).holding(3).onSameRow(),
            shows("?EMPLOYEENAME", "Name:", "", "s20", "Employee name", ControlFlag::ReadOnly),
            entry("?INV:EMPID", "Emp. ID:", "s6", "Employee Id"),
            lookupButton("?CALLLOOKUP:2", "?INV:EMPID",
                         "To select an employee, click this button or use the\nShift+E keys."),
            group(QStringLiteral("?GROUP3"), QStringLiteral("Customer Information")).holding(5),
            entry("?INV:NAME", "Name:", "s30"),
            entry("?INV:ADDRESS", "Address:", "s30"),
            entry("?INV:CITYSTATEZIP", "City, State, Zip:", "s30"),
            entry("?INV:PHONE1", "Phone 1:", "p(<<<)###-####pb"),
            entry("?INV:PHONE2", "Phone 2:", "p(<<<)###-####pb"),
            group(QStringLiteral("?GROUP4"), QStringLiteral("Line Items")).holding(4),
            list("?LIST", "",
                 "60L(2)~Product~@S12@112L(2)~Description~@s30@33R(2)~Qty~R(0)@n6@62R(2)~Price~R(0)@n$10.2@"
                 "44R(2)~Extended~R(0)@n$10.2@36R(2)~Tax~R(0)@N$-10.2@"),
            button("?INSERT", "Add", "Add a line").withIcon(QStringLiteral("add")),
            button("?CHANGE", "Open", "Change the highlighted line").withIcon(QStringLiteral("open")),
            button("?DELETE", "Delete", "Delete the highlighted line").withIcon(QStringLiteral("delete")),
            group(QStringLiteral("?GROUP5"), QStringLiteral("Payments")).holding(4),
            list("?LIST:2", "", "78L(2)|M~Method~L(0)@s50@44R(2)|M~Amount~R(12)@N$-10.2B@"),
            button("?INSERT:2", "Add", "Add a payment").withIcon(QStringLiteral("add")),
            button("?CHANGE:2", "Open", "Change the highlighted payment").withIcon(QStringLiteral("open")),
            button("?DELETE:2", "Delete", "Delete the highlighted payment").withIcon(QStringLiteral("delete")),
            // The notes editor is the form's own (a memo): it goes into this group.
            group(QStringLiteral("?GROUP6"), QStringLiteral("Notes")),
            group(QStringLiteral("?CHARGES"), QStringLiteral("Charges")).holding(8),
            // The sum of the lines: shown, never typed.
            shows("?INV:SUBTOTAL", "Subtotal:", "INV:SUBTOTAL", "n$-12.2", "", ControlFlag::ReadOnly),
            shows("?INV:TAX1:2", "Tax 1:", "INV:TAX1", "n$-12.2", "", ControlFlag::ReadOnly),
            shows("?INV:TAX2:2", "Tax 2:", "INV:TAX2", "n$-12.2", "", ControlFlag::ReadOnly),
            entry("?INV:CREDIT", "Credit:", "n$-8.2", "Credit"),
            shows("?INV:TOTAL", "Total:", "INV:TOTAL", "n$-12.2", "", ControlFlag::ReadOnly),
            shows("?INV:PAYMENTSRCVD:2", "Payments Rcvd:", "INV:PAYMENTSRCVD", "n$-12.2", "", ControlFlag::ReadOnly),
            shows("?INV:BALANCE", "Balance:", "INV:BALANCE", "n$-12.2", "", ControlFlag::ReadOnly),
            shows("?INV:CHANGE:2", "Change Due:", "INV:CHANGE", "n$-12.2", "", ControlFlag::ReadOnly),
            button("?BUTTON11", "Print Invoice", "Print this Invoice", ControlFlag::NewRow).withIcon(QStringLiteral("printer")),
            button("?OK", "Save"),
            button("?CANCEL", "Close"),
        },
    };
    return def;
}

std::unique_ptr<WindowManager> makeUpdateInvoice(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Invoice");
    design.insertTitle = QStringLiteral("Adding a Invoice Record");
    design.changeTitle = QStringLiteral("Changing a Invoice Record");
    // An account number of 0 and a blank Emp. ID are "none": neither entry is required.
    LookupSpec customer{QStringLiteral("INV:CSTNO"), QStringLiteral("CALLLOOKUP:3"), QStringLiteral("CST:NO"),
                        QStringLiteral("CST:NOKEY"), {}, 1, LookupSpec::Validate::OnAccept};
    customer.blankAccepted = true;
    customer.checkedBySave = false;   // checked when the entry is left, not by Save
    customer.checkWhenLeft = true;    // even when it was not typed over
    LookupSpec employee{QStringLiteral("INV:EMPID"), QStringLiteral("CALLLOOKUP:2"), QStringLiteral("EMP:EMPID"),
                        QStringLiteral("EMP:KEYEMPID"), {}, 2, LookupSpec::Validate::OnAccept};
    employee.blankAccepted = true;
    design.lookups = {customer, employee};
    return std::make_unique<UpdateInvoice>(context, std::move(design));
}

}  // namespace corvell
