// The dictionary's relations at work on real files: cascades, restricts and
// their order, cross-type linking values, and alias files over their base.
#include "storage_fixture.h"

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"

#include <QTest>

using namespace corvell;
using corvell::test::StorageFixture;

namespace {

using Values = QList<std::pair<QString, QVariant>>;

Catalog dictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

struct Scene {
    StorageFixture fx{dictionary()};
    std::unique_ptr<DataContext> ctx = fx.newContext();

    // Stores a record as it is, without numbering or rules.
    long long put(const QString& label, const Values& values)
    {
        FileManager& f = ctx->file(label);
        if (f.openCount() == 0 && ctx->relation(label).open() != Level::Benign)
            return 0;
        RecordBuffer b(f.buffer().layoutPtr());
        for (const auto& [field, value] : values)
            if (!b.setValue(field, value))
                return 0;
        Status s;
        RowRef ref;
        return ctx->connection(&s)->insert(f.layout(), b, &ref).ok() ? ref.id : 0;
    }
    // Reads the record at `id` into the file's buffer, as a window would before changing it.
    bool load(const QString& label, long long id)
    {
        FileManager& f = ctx->file(label);
        if (f.openCount() == 0 && ctx->relation(label).open() != Level::Benign)
            return false;
        f.setCurrent({id, 0});
        return f.rereadCurrent().ok();
    }
    // The values of `field` over the whole file, in file order.
    QStringList column(const QString& label, const QString& field)
    {
        FileManager& f = ctx->file(label);
        std::vector<Row> rows;
        (void)f.readPage(-1, Direction::Forward, nullptr, false, 10000, &rows);
        QStringList out;
        for (const Row& r : rows)
            out << r.record.text(r.record.layout().fieldIndex(field));
        return out;
    }
    long long count(const QString& label) { return column(label, ctx->file(label).layout().field(0).name).size(); }
};

}  // namespace

class TestRelations : public QObject {
    Q_OBJECT
private slots:
    void customerDeleteRefusedByFirstChild_data();
    void customerDeleteRefusedByFirstChild();
    void customerNumberChangeCascades();
    void invoiceDelete_data();
    void invoiceDelete();
    void invoiceNumberChangeReachesPaymentsNotLines();
    void purchaseOrderWithLinesIsRefused();
    void vendorIdChange_data();
    void vendorIdChange();
    void deleteRestrictedByParent_data();
    void deleteRestrictedByParent();
    void reportDefinitionCascadeReachesEveryDetail();
    void productPairsWithVendorByCutNumber();
    void aliasWritesAreSeenThroughBase();
    void openingMakesRelatedFilesAvailable();
    void childStaysAvailableAfterItsOwnClose();
    void filesOpenedOnUseCloseWithTheirOpener_data();
    void filesOpenedOnUseCloseWithTheirOpener();
    void cancelledInvoiceGivesBackWhatWasSavedWithIt_data();
    void cancelledInvoiceGivesBackWhatWasSavedWithIt();
};

void TestRelations::customerDeleteRefusedByFirstChild_data()
{
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QString>("named");
    QTest::newRow("invoice") << QStringList{"Invoice"} << "Invoice";
    QTest::newRow("vehicle") << QStringList{"Vehicle"} << "Vehicle";
    QTest::newRow("work order") << QStringList{"WorkOrderHeader"} << "WorkOrderHeader";
    QTest::newRow("invoice before vehicle") << QStringList{"Vehicle", "Invoice"} << "Invoice";
    QTest::newRow("vehicle before work order") << QStringList{"WorkOrderHeader", "Vehicle"} << "Vehicle";
    QTest::newRow("none") << QStringList{} << "";
}

void TestRelations::customerDeleteRefusedByFirstChild()
{
    QFETCH(QStringList, children);
    QFETCH(QString, named);
    Scene s;
    const long long customer = s.put("Customer", {{"CST:NO", 7}, {"CST:LNAME", "Adams"}});
    for (const QString& child : children) {
        if (child == "Invoice")
            s.put("Invoice", {{"INV:NO", 1}, {"INV:CSTNO", 7}});
        else if (child == "Vehicle")
            s.put("Vehicle", {{"VEH:VEHID", "1"}, {"VEH:NO", 7}});
        else
            s.put("WorkOrderHeader", {{"WOH:WORKORDERNO", 1}, {"WOH:CUSTOMERID", 7}});
    }
    QVERIFY(s.load("Customer", customer));
    s.fx.presenter->answer({Reply::Yes});
    const Outcome level = s.ctx->relation(u"Customer").deleteRecord();
    if (named.isEmpty()) {
        QCOMPARE(level, Level::Benign);
        QCOMPARE(s.count("Customer"), 0LL);
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{11});
        return;
    }
    QCOMPARE(level, Level::Notify);
    QVERIFY(level.is(Status::Kind::Ok));  // refused by a rule, not by the storage
    QCOMPARE(s.fx.presenter->numbers(), (QList<int>{11, 33}));
    QCOMPARE(s.fx.presenter->messages().last().text,
             QString("This record is referenced from the file %1. This record cannot be deleted while these "
                     "references exist.").arg(named));
    QCOMPARE(s.count("Customer"), 1LL);
}

void TestRelations::customerNumberChangeCascades()
{
    Scene s;
    const long long customer = s.put("Customer", {{"CST:NO", 7}});
    s.put("Customer", {{"CST:NO", 8}});
    for (int i = 1; i <= 3; ++i)
        s.put("Invoice", {{"INV:NO", i}, {"INV:CSTNO", i == 3 ? 8 : 7}});
    s.put("Vehicle", {{"VEH:VEHID", "1"}, {"VEH:NO", 7}, {"VEH:PRIORITY", 1}});
    s.put("WorkOrderHeader", {{"WOH:WORKORDERNO", 1}, {"WOH:CUSTOMERID", 7}});
    QVERIFY(s.load("Customer", customer));
    QVERIFY(s.ctx->buffer(u"Customer").setValue(u"CST:NO", 70));
    QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Benign);
    QVERIFY(s.fx.presenter->numbers().isEmpty());
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), (QStringList{"70", "70", "8"}));
    QCOMPARE(s.column("Vehicle", "VEH:NO"), QStringList{"70"});
    QCOMPARE(s.column("WorkOrderHeader", "WOH:CUSTOMERID"), QStringList{"7"});  // no update rule
    QCOMPARE(s.column("Customer", "CST:NO"), (QStringList{"70", "8"}));
}

void TestRelations::invoiceDelete_data()
{
    QTest::addColumn<bool>("withPayment");
    QTest::newRow("without payments: lines go with it") << false;
    QTest::newRow("with a payment: refused, lines stay") << true;
}

void TestRelations::invoiceDelete()
{
    QFETCH(bool, withPayment);
    Scene s;
    const long long invoice = s.put("Invoice", {{"INV:NO", 12}, {"INV:CSTNO", 7}});
    s.put("Invoice", {{"INV:NO", 13}});
    for (int row = 1; row <= 3; ++row)
        s.put("InvItem", {{"ITM:INVNO", "12"}, {"ITM:ROW", row}});
    s.put("InvItem", {{"ITM:INVNO", "13"}, {"ITM:ROW", 4}});
    if (withPayment)
        s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 12}, {"PAY:AMOUNT", "5.00"}});
    QVERIFY(s.load("Invoice", invoice));
    const Outcome level = s.ctx->relation(u"Invoice").deleteRecord(false);
    if (withPayment) {
        QCOMPARE(level, Level::Notify);
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{33});
        QVERIFY(s.fx.presenter->messages().last().text.contains("from the file Payments."));
        QCOMPARE(s.column("InvItem", "ITM:INVNO"), (QStringList{"12", "12", "12", "13"}));  // the cascade was undone
        QCOMPARE(s.count("Invoice"), 2LL);
    } else {
        QCOMPARE(level, Level::Benign);
        QCOMPARE(s.column("InvItem", "ITM:INVNO"), QStringList{"13"});
        QCOMPARE(s.column("Invoice", "INV:NO"), QStringList{"13"});
    }
}

void TestRelations::invoiceNumberChangeReachesPaymentsNotLines()
{
    Scene s;
    const long long invoice = s.put("Invoice", {{"INV:NO", 12}});
    s.put("InvItem", {{"ITM:INVNO", "12"}, {"ITM:ROW", 1}});
    s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 12}});
    s.put("Payments", {{"PAY:PAYMENTID", 2}, {"PAY:INVOICENBR", 12}});
    QVERIFY(s.load("Invoice", invoice));
    QVERIFY(s.ctx->buffer(u"Invoice").setValue(u"INV:NO", 99));
    QCOMPARE(s.ctx->relation(u"Invoice").update(), Level::Benign);
    QCOMPARE(s.column("Payments", "PAY:INVOICENBR"), (QStringList{"99", "99"}));
    QCOMPARE(s.column("InvItem", "ITM:INVNO"), QStringList{"12"});
}

void TestRelations::purchaseOrderWithLinesIsRefused()
{
    Scene s;
    const long long order = s.put("PurHead", {{"PUR:ORDERNO", 5}});
    s.put("PurItems", {{"PIT:ORDETNO", "5"}, {"PIT:LINENO", 1}});
    QVERIFY(s.load("PurHead", order));
    QCOMPARE(s.ctx->relation(u"PurHead").deleteRecord(false), Level::Notify);
    QVERIFY(s.fx.presenter->messages().last().text.contains("from the file PurItems."));
    QCOMPARE(s.count("PurHead"), 1LL);
    QCOMPARE(s.count("PurItems"), 1LL);
}

void TestRelations::vendorIdChange_data()
{
    QTest::addColumn<QString>("newId");
    QTest::addColumn<QStringList>("orders");
    QTest::newRow("letter case only: nothing rewritten") << "ACME" << QStringList{"acme", "other"};
    QTest::newRow("new id: orders follow") << "ACME2" << QStringList{"ACME2", "other"};
    // Letters beyond ASCII fold as the keys fold them.
    QTest::newRow("accented, letter case only") << "ÀCMÉ" << QStringList{"àcmé", "other"};
    QTest::newRow("accented, new id") << "ÀCMÉ2" << QStringList{"ÀCMÉ2", "other"};
}

void TestRelations::vendorIdChange()
{
    QFETCH(QString, newId);
    QFETCH(QStringList, orders);
    Scene s;
    const QString oldId = newId.startsWith(u'À') ? "àcmé" : "acme";
    const long long vendor = s.put("Vendor", {{"VEN:VENDORID", oldId}});
    s.put("Vendor", {{"VEN:VENDORID", "other"}});
    s.put("PurHead", {{"PUR:ORDERNO", 1}, {"PUR:VENDORID", oldId}});
    s.put("PurHead", {{"PUR:ORDERNO", 2}, {"PUR:VENDORID", "other"}});
    QVERIFY(s.load("Vendor", vendor));
    QVERIFY(s.ctx->buffer(u"Vendor").setValue(u"VEN:VENDORID", newId));
    QCOMPARE(s.ctx->relation(u"Vendor").update(), Level::Benign);
    QCOMPARE(s.column("PurHead", "PUR:VENDORID"), orders);
    QCOMPARE(s.column("Vendor", "VEN:VENDORID").first(), newId);
}

void TestRelations::deleteRestrictedByParent_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("refused");
    QTest::newRow("employee on an invoice") << "Employee" << "Invoice" << true;
    QTest::newRow("company with a work order") << "Company" << "WorkOrderHeader" << true;
    QTest::newRow("company with an invoice") << "Company" << "Invoice" << false;
    QTest::newRow("company with a purchase order") << "Company" << "PurHead" << false;
    QTest::newRow("product on an invoice line") << "Product" << "InvItem" << true;
    QTest::newRow("product on a line in other letter case") << "Product" << "InvItem:a100" << false;
}

void TestRelations::deleteRestrictedByParent()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QFETCH(bool, refused);
    Scene s;
    long long id = 0;
    if (parent == "Employee")
        id = s.put("Employee", {{"EMP:EMPID", 3}});
    else if (parent == "Company")
        id = s.put("Company", {{"COM:RECID", 1}});
    else
        id = s.put("Product", {{"PRD:NO", "A100"}});
    if (child == "Invoice")
        s.put("Invoice", {{"INV:NO", 1}, {"INV:EMPID", "3"}, {"INV:COMPANYNBR", 1}});
    else if (child == "WorkOrderHeader")
        s.put("WorkOrderHeader", {{"WOH:WORKORDERNO", 1}, {"WOH:COMPANYNBR", 1}});
    else if (child == "PurHead")
        s.put("PurHead", {{"PUR:ORDERNO", 1}, {"PUR:COMPANYID", 1}});
    else  // "InvItem:code" names the line's product as typed
        s.put("InvItem", {{"ITM:ROW", 1}, {"ITM:PRDNO", child.section(':', 1).isEmpty() ? "A100" : child.section(':', 1)},
                          {"ITM:INVNO", "1"}});
    child = child.section(':', 0, 0);
    QVERIFY(s.load(parent, id));
    const Outcome level = s.ctx->relation(parent).deleteRecord(false);
    QCOMPARE(level, refused ? Level::Notify : Level::Benign);
    QCOMPARE(s.count(parent), refused ? 1LL : 0LL);
    QCOMPARE(s.count(child), 1LL);
    if (refused)
        QVERIFY(s.fx.presenter->messages().last().text.contains("from the file " + child + "."));
}

void TestRelations::reportDefinitionCascadeReachesEveryDetail()
{
    Scene s;
    const long long definition = s.put("RRDefinition", {{"RRDFN:DEFNCODE", 1}});
    s.put("RRDefinition", {{"RRDFN:DEFNCODE", 2}});
    for (int code : {1, 2}) {
        s.put("RRDEFNFIELDS", {{"RRDFL:DEFNCODE", code}, {"RRDFL:NAME", QString("f%1").arg(code)}});
        s.put("RRDEFNFILES", {{"RRDFI:DEFNCODE", code}, {"RRDFI:RECORDNUMBER", code * 10}});
        for (const char* file : {"RRDEFNTOTAL", "RRDEFNCALCS", "RRDEFNSECOND"}) {
            const QString prefix = s.ctx->file(QString(file)).layout().decl().prefix;
            s.put(file, {{prefix + ":RECORDNUMBER", code * 10}});
        }
        s.put("RRDEFNBAND", {{"RRDFB:RECORDNUMBER", code * 10}});
        s.put("RRDEFNBANDCONTROLS", {{"RRDBC:RECORDNUMBER", code}, {"RRDBC:BANDNUMBER", code * 10}});
    }
    QVERIFY(s.load("RRDefinition", definition));
    QCOMPARE(s.ctx->relation(u"RRDefinition").deleteRecord(false), Level::Benign);
    for (const char* file : {"RRDefinition", "RRDEFNFIELDS", "RRDEFNFILES", "RRDEFNTOTAL", "RRDEFNCALCS",
                             "RRDEFNSECOND", "RRDEFNBAND", "RRDEFNBANDCONTROLS"})
        QVERIFY2(s.count(file) == 1, file);  // only definition 2's records stay
}

void TestRelations::productPairsWithVendorByCutNumber()
{
    // A product number is cut to the vendor id's ten characters.
    Scene s;
    const long long product = s.put("Product", {{"PRD:NO", "A100-LONGNUM"}});
    s.put("Vendor", {{"VEN:VENDORID", "A100-LONGN"}});
    QVERIFY(s.load("Product", product));
    QCOMPARE(s.ctx->relation(u"Product").deleteRecord(false), Level::Notify);
    QVERIFY(s.fx.presenter->messages().last().text.contains("from the file Vendor."));
    QVERIFY(s.ctx->buffer(u"Product").setValue(u"PRD:NO", "B200"));
    QCOMPARE(s.ctx->relation(u"Product").update(), Level::Benign);
    QCOMPARE(s.column("Vendor", "VEN:VENDORID"), QStringList{"B200"});
}

void TestRelations::aliasWritesAreSeenThroughBase()
{
    Scene s;
    FileManager& alias = s.ctx->file(u"Invoice_Alias");
    QCOMPARE(s.ctx->relation(u"Invoice_Alias").open(), Level::Benign);
    QCOMPARE(alias.primeRecord(), Level::Benign);
    QCOMPARE(alias.buffer().integer(0), 1LL);
    QVERIFY(alias.buffer().setValue(u"INVA:NAME", "Through the alias"));
    QCOMPARE(alias.insert(), Level::Benign);
    QCOMPARE(s.column("Invoice", "INV:NAME"), QStringList{"Through the alias"});
    // The base label numbers after the alias's record, and both buffers stay apart.
    FileManager& base = s.ctx->file(u"Invoice");
    QCOMPARE(s.ctx->relation(u"Invoice").open(), Level::Benign);
    QCOMPARE(base.primeRecord(), Level::Benign);
    QCOMPARE(base.buffer().integer(0), 2LL);
    QCOMPARE(alias.buffer().text(alias.layout().fieldIndex(u"INVA:NAME")), QString("Through the alias"));
    // The alias's own rule: its lines follow a change of its number.
    s.put("InvItem", {{"ITM:INVNO", "1"}, {"ITM:ROW", 1}});
    QVERIFY(alias.buffer().setValue(u"INVA:NO", 41));
    QCOMPARE(s.ctx->relation(u"Invoice_Alias").update(), Level::Benign);
    QCOMPARE(s.column("InvItem", "ITM:INVNO"), QStringList{"41"});
    QVERIFY(s.fx.presenter->numbers().isEmpty());
}

void TestRelations::openingMakesRelatedFilesAvailable()
{
    Scene s;
    QCOMPARE(s.ctx->relation(u"Customer").open(), Level::Benign);
    // Payments is reached through Invoice; using it needs no open of its own.
    FileManager& payments = s.ctx->file(u"Payments");
    payments.setOrder(0);
    QCOMPARE(payments.next(), Level::NoRecord);
    QVERIFY(s.fx.presenter->numbers().isEmpty());
}

void TestRelations::childStaysAvailableAfterItsOwnClose()
{
    // A window opens and closes the invoices while the customer's window stays
    // open; the customer's rules must still reach the invoices.
    Scene s;
    const long long customer = s.put("Customer", {{"CST:NO", 7}});
    s.put("Invoice", {{"INV:NO", 1}, {"INV:CSTNO", 7}});
    s.ctx->closeAll();  // as stored by another window, now closed
    QVERIFY(s.load("Customer", customer));  // the customer's window opens first
    QCOMPARE(s.ctx->relation(u"Invoice").open(), Level::Benign);
    s.ctx->relation(u"Invoice").close();
    QVERIFY(s.ctx->buffer(u"Customer").setValue(u"CST:NO", 70));
    QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Benign);
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), QStringList{"70"});
    QVERIFY(s.fx.presenter->numbers().isEmpty());
    QVERIFY(s.fx.exitCodes.isEmpty());
}

void TestRelations::filesOpenedOnUseCloseWithTheirOpener_data()
{
    QTest::addColumn<bool>("contextEnds");
    QTest::newRow("the opener closes") << false;
    QTest::newRow("the context ends") << true;
}

void TestRelations::filesOpenedOnUseCloseWithTheirOpener()
{
    // Payments is opened on first use through the customer's relations; its
    // lock must not outlast the customer's window, or maintenance is refused.
    QFETCH(bool, contextEnds);
    Scene s;
    auto maintenance = s.fx.newContext();
    const RecordLayout& payments = s.ctx->file(u"Payments").layout();
    QCOMPARE(s.ctx->relation(u"Customer").open(), Level::Benign);
    s.ctx->file(u"Payments").setOrder(0);
    QCOMPARE(s.ctx->file(u"Payments").next(), Level::NoRecord);
    Status st;
    QVERIFY(maintenance->connection(&st)->lockExclusive(payments).is(Status::Kind::Locked));
    if (contextEnds)
        s.ctx->closeAll();
    else
        s.ctx->relation(u"Customer").close();
    QVERIFY(maintenance->connection(&st)->lockExclusive(payments).ok());
}

void TestRelations::cancelledInvoiceGivesBackWhatWasSavedWithIt_data()
{
    QTest::addColumn<bool>("withPayment");
    QTest::newRow("lines saved: deleted with it") << false;
    QTest::newRow("a payment saved: refused, the form keeps it") << true;
}

void TestRelations::cancelledInvoiceGivesBackWhatWasSavedWithIt()
{
    // A new invoice gets lines (and maybe a payment) saved under its reserved
    // number before the user abandons it: its delete rules apply.
    QFETCH(bool, withPayment);
    Scene s;
    QCOMPARE(s.ctx->relation(u"Invoice").open(), Level::Benign);
    FileManager& invoice = s.ctx->file(u"Invoice");
    QCOMPARE(invoice.primeRecord(), Level::Benign);
    QCOMPARE(invoice.buffer().integer(0), 1LL);
    FileManager& line = s.ctx->file(u"InvItem");
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(line.primeRecord(), Level::Benign);
        QVERIFY(line.buffer().setValue(u"ITM:INVNO", "1"));
        QCOMPARE(line.insert(), Level::Benign);
    }
    if (withPayment)
        s.put("Payments", {{"PAY:PAYMENTID", 1}, {"PAY:INVOICENBR", 1}, {"PAY:AMOUNT", "5.00"}});
    QVERIFY(invoice.buffer().setValue(u"INV:NAME", "Typed, not saved"));
    const Outcome cancelled = invoice.cancelAutoInc();
    if (withPayment) {
        QCOMPARE(cancelled, Level::Notify);
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{33});
        QVERIFY(invoice.hasReservation());  // still held: the form stays open on it
        QCOMPARE(invoice.buffer().text(invoice.layout().fieldIndex(u"INV:NAME")), QString("Typed, not saved"));
        QCOMPARE(s.count("Invoice"), 1LL);
        QCOMPARE(s.count("InvItem"), 2LL);
        return;
    }
    QCOMPARE(cancelled, Level::Benign);
    QVERIFY(!invoice.hasReservation());
    QCOMPARE(s.count("Invoice"), 0LL);
    QCOMPARE(s.count("InvItem"), 0LL);
    // The next invoice takes the number back, and none of the abandoned lines.
    QCOMPARE(invoice.primeRecord(), Level::Benign);
    QCOMPARE(invoice.buffer().integer(0), 1LL);
    QVERIFY(s.fx.presenter->numbers().isEmpty());
}

QTEST_GUILESS_MAIN(TestRelations)
#include "tst_relations.moc"
