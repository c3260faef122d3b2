// A small sales sheet of our own for driving the report engine: Shop (a
// header), Sale (its lines, holding the shop's number as text) and Note (a
// file the report never reads, whose buffer the caller fills), a report over
// them on a short page, and reading a PDF's text back with pdftotext.
#pragma once

#include "framework/report/report_definition.h"
#include "tests/support/window_scene.h"

#include <QProcess>
#include <QStandardPaths>

namespace corvell::test {

inline Catalog salesSheetCatalog()
{
    Catalog c;
    FileDecl shop;
    shop.label = "Shop";
    shop.prefix = "SHP";
    shop.diskName = "SHOP";
    shop.fields = {{"SHP:NO", FieldType::Long},
                   {"SHP:NAME", FieldType::String, 30},
                   {"SHP:TOTAL", FieldType::Decimal, 9, 2}};
    shop.keys = {{"SHP:NOKEY", "Shop Number Key", {"SHP:NO"}, true, false, true}};
    c.add(shop);

    FileDecl sale;
    sale.label = "Sale";
    sale.prefix = "SAL";
    sale.diskName = "SALE";
    sale.fields = {{"SAL:SHOPNO", FieldType::String, 10},
                   {"SAL:ITEM", FieldType::String, 20},
                   {"SAL:QTY", FieldType::Long},
                   {"SAL:AMOUNT", FieldType::Decimal, 7, 2}};
    sale.keys = {{"SAL:ITEMKEY", "Item Key", {"SAL:ITEM"}, false, true, false}};
    c.add(sale);

    FileDecl note;
    note.label = "Note";
    note.prefix = "NOT";
    note.diskName = "NOTE";
    note.fields = {{"NOT:TEXT", FieldType::String, 30}, {"NOT:SHOP", FieldType::Long}};
    c.add(note);
    return c;
}

// Page 3000 high with 500 margins: 2000 printable; header 400 and footer 200
// leave 1400 for the body: a group header (300) and five details (200) on the
// first page, seven details on each page after it; a group footer takes 300.
inline const ReportDefinition& salesSheet()
{
    static const ReportDefinition def = [] {
        ReportDefinition d;
        d.procedure = "PrintSalesSheet";
        d.view.primary = "Sale";
        d.view.joins = {{"Shop", "SHP:NOKEY", {"SAL:SHOPNO"}}};
        d.view.filter = "SAL:QTY > 0";
        d.otherFiles = {"Note"};
        d.locals = {{"LASTITEM", 8}};
        d.perRecord = [](ReportValues& v) {
            v.setLocal(u"LASTITEM", v.text(*v.find(u"SAL:ITEM")));
        };
        ReportLayout& l = d.layout;
        l.pageHeight = 3000;
        l.pageHeader.height = 400;
        l.pageHeader.items = {reportText(0, 0, "Sales Sheet"), reportValue(3000, 0, "NOT:TEXT", "@s30")};
        l.breakOn = "SAL:SHOPNO";
        l.groupHeader.height = 300;
        l.groupHeader.items = {reportText(0, 0, "Shop"), reportValue(1000, 0, "SHP:NAME", "@s30"),
                               reportRule(0, 250, 7500)};
        l.detail.height = 200;
        l.detail.items = {reportValue(0, 0, "SAL:ITEM", "@s20"), reportValue(2000, 0, "SAL:QTY", "@n6"),
                          reportValue(3000, 0, "SAL:AMOUNT", "@n$10.2")};
        l.groupFooter.height = 300;
        l.groupFooter.items = {reportLabel(2900, 0, "Total:"), reportValue(3000, 0, "SHP:TOTAL", "@N$-10.2"),
                               reportText(5000, 0, "Last"), reportValue(5600, 0, "LASTITEM", "@s20")};
        l.pageFooter.height = 200;
        l.pageFooter.items = {reportText(0, 0, "End of page")};
        return d;
    }();
    return def;
}

struct SalesSheetScene : WindowScene {
    SalesSheetScene() : WindowScene(salesSheetCatalog()) {}

    void shop(int no, const QString& name, const QString& total)
    {
        QVERIFY(put("Shop", {{"SHP:NO", no}, {"SHP:NAME", name}, {"SHP:TOTAL", total}}) > 0);
    }
    void sale(int shop, const QString& item, int qty, const QString& amount)
    {
        QVERIFY(put("Sale", {{"SAL:SHOPNO", QString::number(shop)}, {"SAL:ITEM", item}, {"SAL:QTY", qty},
                             {"SAL:AMOUNT", amount}}) > 0);
    }
    // `n` sales of shop 1, items "Item 01", "Item 02", ...
    void sales(int n)
    {
        shop(1, "Main Street", "99.50");
        for (int i = 1; i <= n; ++i)
            sale(1, QStringLiteral("Item %1").arg(i, 2, 10, QLatin1Char('0')), i, QStringLiteral("%1.25").arg(i));
    }
};

// The text of a PDF as `pdftotext -layout` reads it, one entry per page.
inline QStringList pdfPages(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines of a page's text with their blanks on either side removed, empty lines dropped.
inline QStringList pageLines(const QString& page)
{
    QStringList lines;
    for (const QString& l : page.split(u'\n'))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines;
}

// Blanks inside a line collapsed to one, for comparing a row of columns.
inline QString simplified(const QString& line) { return line.simplified(); }

}  // namespace corvell::test
