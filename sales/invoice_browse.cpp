/*
 * Declares the invoice browse window and builds it over the Invoice file, with two sort orders
 * each bound to its tab's locator and a per-row icon rule for the Date column. The icon rule is
 * invoiceShowsCheckMark, which reads the three payment-type fields; those fields are not among the
 * displayed columns, so design.reads names them. Add, Open and Delete run UpdateInvoice as the
 * window's child.
 */
#include "sales/invoice_browse.h"

#include "framework/browse/browse_window.h"
#include "platform/record_buffer.h"
#include "sales/sales_controls.h"

namespace corvell {

using namespace corvell::sales;

bool invoiceShowsCheckMark(const RecordBuffer& invoice)
{
    // Blank means empty after trimming, so a field of only spaces counts as unset; the first field
    // found filled ends the check with true.
    for (const char* f : {"INV:PMT1TYPE", "INV:PMT2TYPE", "INV:PMT3TYPE"})
        if (!invoice.text(invoice.layout().fieldIndex(QString::fromLatin1(f))).trimmed().isEmpty())
            return true;
    return false;
}

const WindowDef& browseInvoiceWindow()
{
    // The Date column comes first, as in design.columns; each sort tab holds its one locator
    // entry.
    static const WindowDef def{
        QStringLiteral("Browse the Invoice File"),
        true,
        true,
        {
            list("?BROWSE:1", "Browsing Records",
                 "58C(1)|MI~Date~C(0)@d2@47C(1)|M~Invoice #~C(0)@s12@92L(1)|M~Name~@s30@75L(1)|M~Address~@s30@"
                 "54R(1)|~Total~R(2)@n$-12.2@65R(1)|~Payments Rcvd~R(2)@n$-12.2@44R(1)|~Balance~R(2)@n$-12.2@"),
            button("?INSERT:2", "Add", "Add a new invoice").withIcon(QStringLiteral("add")),
            button("?CHANGE:2", "Open", "Change current highlighted invoice.").withIcon(QStringLiteral("open")),
            button("?DELETE:2", "&Delete", "Delete Current highlighted invoice.").withIcon(QStringLiteral("delete")),
            sheet("?CURRENTTAB"),
            tab("?TAB1", "By Invoice #", "Invoice Number").holding(1),
            locator("?INV:NO", "Search by Invoice #:", "s12", "Invoice Number"),
            tab("?TAB2", "By Date").holding(1),
            locator("?INV:DATE", "Date:", "d1"),
            button("?CLOSE", "Close", "", ControlFlag::NewRow).withIcon(QStringLiteral("close")),
        },
        QStringLiteral("invoice"),
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseInvoice(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Invoice");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"INV:DATE", "INV:NO", "INV:NAME", "INV:ADDRESS", "INV:TOTAL", "INV:PAYMENTSRCVD", "INV:BALANCE"};
    // Orders follow the tabs: INV:NOKEY with the INV:NO locator on By Invoice #, INV:KEYDATE with
    // the INV:DATE locator on By Date.
    design.orders = {{QStringLiteral("INV:NOKEY"), LocatorKind::Incremental, QStringLiteral("INV:NO")},
                     {QStringLiteral("INV:KEYDATE"), LocatorKind::Incremental, QStringLiteral("INV:DATE")}};
    design.sheet = QStringLiteral("CURRENTTAB");
    // The Date column's one icon, the tick mark, on invoices that carry payment types.
    design.icons = {IconSpec{{}, [](const RecordBuffer& r) { return invoiceShowsCheckMark(r) ? 1 : 0; }}};
    design.reads = {"INV:PMT1TYPE", "INV:PMT2TYPE", "INV:PMT3TYPE"};  // what the tick mark's rule reads
    design.insert = QStringLiteral("INSERT:2");
    design.change = QStringLiteral("CHANGE:2");
    design.remove = QStringLiteral("DELETE:2");
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseInvoice"), browseInvoiceWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    // UpdateInvoice must match the registered name of the invoice form.
    window->setChildren({QStringLiteral("UpdateInvoice")});
    return window;
}

}  // namespace corvell
