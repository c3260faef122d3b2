#include "sales/invoice_item_form.h"

#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "framework/entry/picture_edit.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "platform/record_buffer.h"
#include "sales/invoice_calculations.h"
#include "sales/sales_controls.h"

#include <QCheckBox>

namespace corvell {

using namespace corvell::sales;

namespace {

class UpdateInvItem final : public FormWindow {
public:
    UpdateInvItem(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdateInvItem"), updateInvItemWindow(), std::move(design))
    {
        useFile(QStringLiteral("Company"));
    }

protected:
    void primeForm() override
    {
        // The line belongs to the invoice being edited in this context; its number is held as text.
        RecordBuffer& invoice = context().data().buffer(QStringLiteral("Invoice"));
        RecordBuffer& item = file().buffer();
        (void)item.setValue(u"ITM:INVNO", invoice.text(invoice.layout().fieldIndex(u"INV:NO")).trimmed());
    }

    bool openRecord() override
    {
        if (!FormWindow::openRecord())
            return false;
        terms_ = context().services().companyTerms(context().data());
        if (!viewOnly()) {
            LineAmounts line = readLine(file().buffer());
            openLine(line, terms_);
            store(line);
        }
        return true;
    }

    void setupParts() override
    {
        FormWindow::setupParts();
        for (const char* name : {"ITM:QUANTITY", "ITM:PRICE"})
            if (auto* edit = control<PictureEdit>(QLatin1String(name)))
                connect(edit, &PictureEdit::committed, this, [this, edit] {
                    LineAmounts line = readLine(file().buffer());
                    repriceLine(line, terms_);
                    store(line, edit);
                    display();
                });
        // The form has taken the box into its flag when this runs.
        for (int box = 1; box <= 2; ++box)
            if (auto* check = control<QCheckBox>(box == 1 ? QStringLiteral("ITM:DO_NOT_TAX_1") : QStringLiteral("ITM:DO_NOT_TAX_2")))
                connect(check, &QCheckBox::clicked, this, [this, box, check] {
                    LineAmounts line = readLine(file().buffer());
                    applyTaxBox(line, box, terms_);
                    store(line, check);
                    refresh();
                });
    }

    // The line is saved only when its invoice's amounts still fit with it:
    // otherwise it is refused here, naming the invoice's amount, and not later
    // by the invoice when it cannot store its totals.
    bool readyToWrite() override
    {
        if (amountRefused())
            return true;  // the line's own refusal is shown again
        const RecordBuffer& invoice = context().data().buffer(u"Invoice");
        const long long no = invoice.integer(invoice.layout().fieldIndex(u"INV:NO"));
        const auto sums = sumInvoiceLines(file(), no);
        if (!sums)
            return true;  // a failed read: the invoice keeps the sums it had
        // The file's sums with the line as stored replaced by the line as it is now.
        const LineAmounts stored = readLine(file().original());
        const LineAmounts now = readLine(file().buffer());
        InvoiceAmounts amounts = readInvoice(invoice);
        amounts.subtotal = sums->subtotal - stored.extended + now.extended;
        amounts.tax1 = sums->tax1 - stored.tax1 + now.tax1;
        amounts.tax2 = sums->tax2 - stored.tax2 + now.tax2;
        recalculateTotals(amounts);
        RecordBuffer check = invoice;
        setRefusedAmount(writeInvoice(check, amounts), control(QStringLiteral("ITM:QUANTITY")));
        return true;
    }

private:
    // The amounts into the record, or refused when one does not fit (Save then
    // refuses too, until they fit).
    void store(const LineAmounts& line, QWidget* at = nullptr)
    {
        setRefusedAmount(writeLine(file().buffer(), line), at);
    }

    CompanyTerms terms_;
};

}  // namespace

const WindowDef& updateInvItemWindow()
{
    static const WindowDef def{
        QStringLiteral("Update the InvItem File"),
        false,
        false,
        {
            entry("?ITM:PRDNO", "Product #:", "s10"),
            entry("?ITM:DESCRIPTION", "Description:", "s30", "Description"),
            entry("?ITM:QUANTITY", "Quantity:", "n6"),
            entry("?ITM:PRICE", "Price:", "n$10.2", "Price (Single Unit)"),
            controls::check(QStringLiteral("?ITM:DO_NOT_TAX_1"), QStringLiteral("Do Not Tax with Rate 1")),
            [] {
                ControlDef c = entry("?ITM:TAX1:3", "Tax1:", "n$10.2");
                c.field = QStringLiteral("ITM:TAX1");
                return c;
            }(),
            controls::check(QStringLiteral("?ITM:DO_NOT_TAX_2"), QStringLiteral("Do Not Tax with Rate 2")),
            entry("?ITM:TAX2", "Tax2:", "n$10.2"),
            entry("?ITM:EXTENDED", "Extended:", "n$10.2"),
            button("?OK", "Save", "", ControlFlag::Default),
            button("?CANCEL", "Close"),
        },
    };
    return def;
}

std::unique_ptr<WindowManager> makeUpdateInvItem(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("InvItem");
    design.insertTitle = QStringLiteral("Adding a InvItem Record");
    design.changeTitle = QStringLiteral("Changing a InvItem Record");
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
    design.history = {"ITM:PRDNO", "ITM:DESCRIPTION", "ITM:QUANTITY", "ITM:PRICE",
                      "ITM:DO_NOT_TAX_1", "ITM:DO_NOT_TAX_2", "ITM:TAX1:3", "ITM:TAX2", "ITM:EXTENDED"};
    return std::make_unique<UpdateInvItem>(context, std::move(design));
}

}  // namespace corvell
