#include "purchasing/print_purchase_order.h"

#include "framework/report/progress_window.h"

namespace corvell {

namespace {

QString trimmed(ReportValues& v, QStringView field)
{
    QString t = v.text(*v.find(field));
    while (!t.isEmpty() && t.back() == u' ')
        t.chop(1);
    return t;
}

// City, state and zip joined by one blank each.
QString cityStateZip(ReportValues& v, QStringView city, QStringView state, QStringView zip)
{
    return trimmed(v, city) + u' ' + trimmed(v, state) + u' ' + trimmed(v, zip);
}

ReportItem text(int x, int y, const char* t) { return reportText(x, y, QString::fromLatin1(t)); }
ReportItem in(const ReportFont& font, ReportItem item)
{
    item.font = font;
    return item;
}
ReportItem value(int x, int y, const char* source, const char* picture, int width = 0)
{
    return reportValue(x, y, QString::fromLatin1(source), QString::fromLatin1(picture), width);
}

// The column titles and the rule under them, from `y` down.
QList<ReportItem> columnTitles(int y)
{
    return {
        text(31, y, "Product #"), text(948, y, "Description"), text(3479, y, "Qty"),   text(3833, y, "Amount"),
        text(4344, y, "Extended"), text(5677, y, "Tax 1"),     text(6187, y, "Tax 2"), text(6885, y, "Total"),
        reportRule(31, y + 187, 7372),
    };
}

ReportDefinition build()
{
    ReportDefinition d;
    d.procedure = QStringLiteral("PrintPurchaseOrder2");
    d.view.primary = QStringLiteral("PurItems");
    d.view.joins = {
        {QStringLiteral("PurHeadAlias"), QStringLiteral("PURA:KEYORDERNO"), {QStringLiteral("PIT:ORDETNO")}},
        {QStringLiteral("Vendor"), QStringLiteral("VEN:KEYVENDORID"), {QStringLiteral("PURA:VENDORID")}},
    };
    d.view.filter = QStringLiteral("PIT:OrdetNo = PUR:OrderNO");
    // The company heading the page is read by the run itself: the order prints
    // its company whichever window started it.
    d.firstRecordOf = {QStringLiteral("Company")};
    d.documentName = [](ReportValues& v) { return QStringLiteral("Purchase Order %1").arg(trimmed(v, u"PURA:ORDERNO")); };
    d.locals = {{QStringLiteral("COM_CSZ"), 100}, {QStringLiteral("VEN_CSZ"), 200}};
    d.perRecord = [](ReportValues& v) {
        v.setLocal(u"COM_CSZ", cityStateZip(v, u"COM:CITY", u"COM:STATE", u"COM:ZIP"));
        v.setLocal(u"VEN_CSZ", cityStateZip(v, u"VEN:CITY", u"VEN:STATE", u"VEN:ZIP"));
    };

    ReportLayout& l = d.layout;
    l.pageHeader.height = 1500;
    // The company's block and the order's are set a size smaller: their lines
    // stand closer than a line of the body.
    const ReportFont block{QStringLiteral("Arial"), 9, false};
    l.pageHeader.items = {
        reportText(3146, 21, QStringLiteral("Purchase Order"), ReportFont{QStringLiteral("Arial"), 12, true}),
        in(ReportFont{QStringLiteral("Arial"), 10, true}, value(104, 781, "COM:NAME", "@s30")),
        in(block, value(104, 927, "COM:ADDRESS", "@s35")),
        in(block, value(104, 1062, "COM_CSZ", "@s35")),
        in(block, text(104, 1198, "Ph#:")),
        in(block, value(437, 1198, "COM:PHONE", "@s20")),
        in(block, text(1562, 1198, "Fax#:")),
        in(block, value(1979, 1198, "COM:PHONE2", "@s20")),
        in(block, text(5375, 479, "PO #:")),
        in(block, value(6104, 479, "PURA:ORDERNO", "@s20")),
        in(block, text(5375, 635, "Date:")),
        in(block, value(6104, 635, "PURA:DATE", "@d2")),
        in(block, text(5240, 781, "Requisitioner:")),
        in(block, value(6104, 781, "PURA:REQUISTIONER", "@s20")),
        in(block, text(5437, 917, "Ship Via:")),
        in(block, value(6104, 917, "PURA:SHIPVIA", "@s20")),
        in(block, text(5437, 1052, "Terms:")),
        in(block, value(6104, 1052, "PURA:TERMS", "@s20")),
        // Placed at 5687 it would run into its value: it ends just left of it instead.
        in(block, reportLabel(6060, 1187, QStringLiteral("F.O.B. Point:"))),
        in(block, value(6104, 1187, "PURA:FOB_POINT", "@s20")),
    };

    // One group per order.
    l.breakOn = QStringLiteral("PURA:ORDERNO");
    l.groupHeader.height = 1950;
    l.groupHeader.items = {
        value(73, 594, "VEN:VENDORNAME", "@s30"),
        value(73, 823, "VEN:ADDRESS", "@s35"),
        value(73, 1052, "VEN_CSZ", "@s100"),
        text(4729, 73, "Ship To:"),
        value(4729, 333, "PURA:SHIPTONAME", "@s30"),
        value(4729, 594, "PURA:SHIPTOCOMPANYNAME", "@s30"),
        value(4729, 823, "PURA:SHIPTOSTREET", "@s35"),
        value(4729, 1052, "PURA:SHIPTOCSZ", "@s100"),
        value(4729, 1312, "PURA:SHIPTOPHONE", "@s100"),
    };
    l.groupHeader.items << columnTitles(1719);
    // The titles again on every further page the order runs onto.
    l.continuedHeader.height = 300;
    l.continuedHeader.items = columnTitles(31);
    // Every page says which of how many it is.
    l.pageFooter.height = 300;
    l.pageFooter.items = {reportPageNumber(7372, 60, QStringLiteral("Page %1 of %2"))};

    // Each amount ends where its column's title ends, so the columns line up on
    // their decimal points; the columns stand too close for ten-digit boxes.
    ReportItem qty = value(3167, 31, "PIT:QTY", "@s5", 528);
    qty.align = ReportItem::Align::Right;
    l.detail.height = 200;
    l.detail.items = {
        value(31, 31, "PIT:PRODUCTNO", "@S12"),
        value(948, 31, "PIT:DESCRIPTION", "@S30"),
        qty,
        value(3729, 31, "PIT:PRICE", "@n$10.2", 583),
        value(4344, 31, "PIT:EXTENDED", "@n$10.2", 587),
        value(5573, 31, "PIT:TAX1", "@n$10.2", 451),
        value(6083, 31, "PIT:TAX2", "@n$10.2", 451),
        value(6500, 31, "PIT:TOTAL", "@n$10.2", 693),
    };

    // The totals end where the Total column ends; their labels end just left of them.
    constexpr int valueX = 6437, valueWidth = 756, labelEnd = 6380;
    l.groupFooter.height = 1200;
    l.groupFooter.items = {reportRule(6542, 42, 698)};
    const std::pair<const char*, const char*> totals[] = {
        {"Sub Total:", "PURA:SUBTOTAL"}, {"Sales Tax:", "PURA:SALESTAX"}, {"Shipping + Handling:", "PURA:SHIP_HANDLE"},
        {"Other:", "PURA:OTHER"},        {"Total:", "PURA:HEADERTOTAL"},
    };
    const int ys[] = {260, 427, 583, 729, 990};
    for (size_t i = 0; i < std::size(totals); ++i)
        l.groupFooter.items << reportLabel(labelEnd, ys[i], QString::fromLatin1(totals[i].first))
                            << value(valueX, ys[i], totals[i].second, "@N$-10.2", valueWidth);
    return d;
}

}  // namespace

const ReportDefinition& purchaseOrderReport()
{
    static const ReportDefinition definition = build();
    return definition;
}

std::unique_ptr<WindowManager> makePrintPurchaseOrder2(ExecutionContext& context)
{
    return std::make_unique<ReportRunWindow>(context, purchaseOrderReport());
}

}  // namespace corvell
