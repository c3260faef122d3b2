#include "sales/print_invoice.h"

#include "framework/report/progress_window.h"

namespace corvell {

namespace {

// A field's text without its trailing blanks.
QString trimmed(ReportValues& v, QStringView field)
{
    QString t = v.text(*v.find(field));
    while (!t.isEmpty() && t.back() == u' ')
        t.chop(1);
    return t;
}

// City, state and zip joined by one blank each: a blank state leaves two.
QString cityStateZip(ReportValues& v, QStringView city, QStringView state, QStringView zip)
{
    return trimmed(v, city) + u' ' + trimmed(v, state) + u' ' + trimmed(v, zip);
}

// The column titles and the rule under them, from `y` down.
QList<ReportItem> columnTitles(int y)
{
    return {
        reportText(31, y, QStringLiteral("Product #")),  reportText(1094, y, QStringLiteral("Description")),
        reportText(3604, y, QStringLiteral("Qty")),       reportText(4208, y + 10, QStringLiteral("Amount")),
        reportText(5208, y + 10, QStringLiteral("Tax 1")), reportText(6073, y + 10, QStringLiteral("Tax 2")),
        reportText(6969, y + 10, QStringLiteral("Total")), reportRule(31, y + 187, 7372),
    };
}

ReportDefinition build()
{
    ReportDefinition d;
    d.procedure = QStringLiteral("PrintInvoice2");
    d.view.primary = QStringLiteral("InvItem");
    d.view.joins = {{QStringLiteral("Invoice_Alias"), QStringLiteral("INVA:NOKEY"), {QStringLiteral("ITM:INVNO")}}};
    d.view.filter = QStringLiteral("ITM:INVNO = INV:NO");
    // The company heading the page is read by the run itself: the invoice
    // prints its company whichever window started it.
    d.firstRecordOf = {QStringLiteral("Company")};
    d.documentName = [](ReportValues& v) { return QStringLiteral("Invoice %1").arg(v.text(*v.find(u"INVA:NO")).trimmed()); };
    d.locals = {{QStringLiteral("CUSTOMERNAME"), 100}, {QStringLiteral("CUS_CSZ"), 100}, {QStringLiteral("COM_CSZ"), 100}};
    d.perRecord = [](ReportValues& v) {
        v.setLocal(u"CUSTOMERNAME", trimmed(v, u"CST:FNAME") + u' ' + trimmed(v, u"CST:LNAME"));
        v.setLocal(u"CUS_CSZ", cityStateZip(v, u"CST:CITY", u"CST:STATE", u"CST:ZIP"));
        v.setLocal(u"COM_CSZ", cityStateZip(v, u"COM:CITY", u"COM:STATE", u"COM:ZIP"));
    };

    ReportLayout& l = d.layout;
    const ReportFont title{QStringLiteral("Arial"), 12, true};
    const ReportFont name{QStringLiteral("Arial"), 10, true};

    l.pageHeader.height = 1500;
    // The company's block is set a size smaller: its lines stand closer than a line of the body.
    const ReportFont block{QStringLiteral("Arial"), 9, false};
    auto in = [](const ReportFont& font, ReportItem item) {
        item.font = font;
        return item;
    };
    l.pageHeader.items = {
        reportText(3469, 21, QStringLiteral("Invoice"), title),
        in(name, reportValue(104, 781, QStringLiteral("COM:NAME"), QStringLiteral("@s30"))),
        in(block, reportValue(104, 927, QStringLiteral("COM:ADDRESS"), QStringLiteral("@s35"))),
        in(block, reportValue(104, 1062, QStringLiteral("COM_CSZ"), QStringLiteral("@s35"))),
        reportText(104, 1198, QStringLiteral("Ph#:"), block),
        in(block, reportValue(437, 1198, QStringLiteral("COM:PHONE"), QStringLiteral("@s20"))),
        reportText(1562, 1198, QStringLiteral("Fax#:"), block),
        in(block, reportValue(1979, 1198, QStringLiteral("COM:PHONE2"), QStringLiteral("@s20"))),
        // The number a customer quotes, beside the date.
        reportText(5375, 479, QStringLiteral("Invoice #:")),
        reportValue(6104, 479, QStringLiteral("INVA:NO"), QStringLiteral("@s20")),
        reportText(5375, 635, QStringLiteral("Date:")),
        reportValue(6104, 635, QStringLiteral("INVA:DATE"), QStringLiteral("@d2")),
    };

    // One group per invoice.
    l.breakOn = QStringLiteral("ITM:INVNO");
    l.groupHeader.height = 1950;
    l.groupHeader.items = {
        reportValue(73, 594, QStringLiteral("CUSTOMERNAME"), QStringLiteral("@s30")),
        reportValue(73, 823, QStringLiteral("CST:ADDRESS"), QStringLiteral("@s35")),
        reportValue(73, 1052, QStringLiteral("CUS_CSZ"), QStringLiteral("@s100")),
    };
    l.groupHeader.items << columnTitles(1719);
    // The titles again on every further page the invoice runs onto.
    l.continuedHeader.height = 300;
    l.continuedHeader.items = columnTitles(31);
    // Every page says which of how many it is.
    l.pageFooter.height = 300;
    l.pageFooter.items = {reportPageNumber(7372, 60, QStringLiteral("Page %1 of %2"))};

    // Numbers stand to the right of their boxes, under the ends of their titles.
    l.detail.height = 200;
    l.detail.items = {
        reportValue(31, 31, QStringLiteral("ITM:PRDNO"), QStringLiteral("@S12")),
        reportValue(1094, 31, QStringLiteral("ITM:DESCRIPTION"), QStringLiteral("@s30")),
        reportValue(3292, 31, QStringLiteral("ITM:QUANTITY"), QStringLiteral("@n6"), 528),
        reportValue(3906, 31, QStringLiteral("ITM:PRICE"), QStringLiteral("@n$10.2")),
        reportValue(4771, 31, QStringLiteral("ITM:TAX1"), QStringLiteral("@n$10.2")),
        reportValue(5635, 31, QStringLiteral("ITM:TAX2"), QStringLiteral("@n$10.2")),
        reportValue(6500, 31, QStringLiteral("ITM:EXTENDED"), QStringLiteral("@n$10.2")),
    };

    // The totals end where the Total column ends; their labels end just left of them.
    constexpr int valueX = 6437, valueWidth = 835, labelEnd = 6380;
    // The fees stand under the items: the total they are part of reads from the lines above it.
    const std::pair<const char*, const char*> totals[] = {
        {"Items Sub Total:", "INVA:SUBTOTAL"},  {"Environment Fee:", "INVA:ENVIRONMENT"},
        {"Shop Fees:", "INVA:SHOPFEES"},        {"Credit:", "INVA:CREDIT"},
        {"Tax 1:", "INVA:TAX1"},                {"Tax 2:", "INVA:TAX2"},
        {"Total:", "INVA:TOTAL"},               {"Payments Received:", "INVA:PAYMENTSRCVD"},
        {"Balance:", "INVA:BALANCE"},
    };
    const int ys[] = {31, 197, 364, 531, 719, 896, 1073, 1271, 1479};
    l.groupFooter.height = 1700;
    for (size_t i = 0; i < std::size(totals); ++i) {
        l.groupFooter.items << reportLabel(labelEnd, ys[i], QString::fromLatin1(totals[i].first))
                            << reportValue(valueX, ys[i], QString::fromLatin1(totals[i].second),
                                           QStringLiteral("@N$-10.2"), valueWidth);
    }
    return d;
}

}  // namespace

const ReportDefinition& invoiceReport()
{
    static const ReportDefinition definition = build();
    return definition;
}

std::unique_ptr<WindowManager> makePrintInvoice2(ExecutionContext& context)
{
    return std::make_unique<ReportRunWindow>(context, invoiceReport());
}

}  // namespace corvell
