// The dictionary's relations at work on real files: cascades, restricts and
// their order, cross-type linking values, and alias files over their base.
#include "storage_fixture.h"

#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "platform/storage_open.h"
#include "tests/support/faulty_connection.h"

#include <QTest>

using namespace corvell;
using corvell::test::FaultyConnection;
using corvell::test::StorageFixture;

namespace {

using Values = QList<std::pair<QString, QVariant>>;

// The catalog Scene uses by default: the record declarations together with their relations.
Catalog dictionary()
{
    Catalog c;
    declareRecords(c);
    declareRelations(c);
    return c;
}

// Beside the dictionary's files, a head with three kinds of children: lines
// by number with notes below them that restrict on the same number, tags by
// a code compared without regard to case, and numbered items by number.
Catalog headsAndChildren()
{
    using namespace corvell::decl;
    Catalog c;
    FileDecl head{.label = "Head", .prefix = "HED", .diskName = "HEAD"};
    head.fields = {longField("HED:NO"), stringField("HED:CODE", 10)};
    // The head's number is its unique primary key and is the value that Line and Item link by.
    head.keys = {key("HED:NOKEY", "Head Number", {"HED:NO"}, Unique | Primary)};
    c.add(head);
    FileDecl line{.label = "Line", .prefix = "LIN", .diskName = "LINE"};
    line.fields = {longField("LIN:HEADNO")};
    line.keys = {key("LIN:HEADKEY", "Line Head", {"LIN:HEADNO"}, Duplicates)};
    c.add(line);
    FileDecl note{.label = "Note", .prefix = "NOT", .diskName = "NOTE"};
    note.fields = {longField("NOT:HEADNO")};
    note.keys = {key("NOT:HEADKEY", "Note Head", {"NOT:HEADNO"}, Duplicates)};
    c.add(note);
    FileDecl tag{.label = "Tag", .prefix = "TAG", .diskName = "TAG"};
    tag.fields = {longField("TAG:NO"), stringField("TAG:CODE", 10)};
    // A tag's key starts with its code compared without letter case, then its number;
    // cascadeRefoldsCaseBlindKey fetches on it.
    tag.keys = {key("TAG:CODEKEY", "Tag Code", {"TAG:CODE", "TAG:NO"}, Duplicates | NoCase)};
    c.add(tag);
    FileDecl item{.label = "Item", .prefix = "ITE", .diskName = "ITEM"};
    item.fields = {longField("ITE:ID"), longField("ITE:HEADNO")};
    item.keys = {key("ITE:IDKEY", "Item Id", {"ITE:ID"}, Unique | Primary),
                 key("ITE:HEADKEY", "Item Head", {"ITE:HEADNO"}, Duplicates)};
    // Item records are numbered on ITE:IDKEY; primeRecord on Item then holds a reservation, which
    // cascadeEndsAnotherSessionsBooking uses.
    item.numberedKey = "ITE:IDKEY";
    c.add(item);
    // Each relation names the parent, the child, the child's key, the parent field and the child
    // field it links by, then two rules. Line to Note uses Restrict twice, so a note under a line
    // blocks both rules.
    c.setRelations({{"Head", "Line", "LIN:HEADKEY", "HED:NO", "LIN:HEADNO", Rule::Cascade, Rule::Cascade},
                    {"Head", "Tag", "TAG:CODEKEY", "HED:CODE", "TAG:CODE", Rule::Cascade, Rule::Cascade},
                    {"Head", "Item", "ITE:HEADKEY", "HED:NO", "ITE:HEADNO", Rule::Cascade, Rule::Cascade},
                    {"Line", "Note", "NOT:HEADKEY", "LIN:HEADNO", "NOT:HEADNO", Rule::Restrict, Rule::Restrict}},
                   {{"Head", {{"Item"}, {"Tag"}, {"Line"}}},
                    {"Line", {{"Head", false}, {"Note"}}},
                    {"Note", {{"Line", false}}},
                    {"Tag", {{"Head", false}}},
                    {"Item", {{"Head", false}}}});
    return c;
}

// One fixture and one context per test. put, load, column, count and versions set up and read
// files directly, so the relation rules run only where a test calls them.
struct Scene {
    // With `faulty`, the context's storage fails where `faulty->setInjector` says.
    explicit Scene(Catalog catalog = dictionary(), bool faultyStorage = false) : fx(std::move(catalog))
    {
        if (!faultyStorage) {
            ctx = fx.newContext();
            return;
        }
        // The sink is kept in fx.sinks, so it lives as long as the fixture, which is needed
        // because the context holds a reference to it.
        fx.sinks.push_back(std::make_unique<ContextReporter>(fx.reporter));
        ctx = std::make_unique<DataContext>(fx.catalog, fx.dir.path(), *fx.sinks.back(),
                                            [this](const QString& dir, Status* st) -> std::unique_ptr<StorageConnection> {
                                                auto inner = openStorage(dir, st);
                                                // A failed open returns no connection, leaving
                                                // openStorage's report in st.
                                                if (!inner)
                                                    return nullptr;
                                                auto c = std::make_unique<FaultyConnection>(std::move(inner));
                                                faulty = c.get();
                                                return c;
                                            });
    }
    // Members are destroyed in reverse order, so ctx goes before the fixture it was built from.
    StorageFixture fx;
    std::unique_ptr<DataContext> ctx;
    FaultyConnection* faulty = nullptr;

    // Stores a record as it is, without numbering or rules.
    long long put(const QString& label, const Values& values)
    {
        FileManager& f = ctx->file(label);
        // A file not yet open is opened through its relation. A return of 0 means failure, and
        // most callers ignore it.
        if (f.openCount() == 0 && ctx->relation(label).open() != Level::Benign)
            return 0;
        // A fresh buffer on the file's layout, so the file's own buffer, which a window would
        // edit, is left as it was.
        RecordBuffer b(f.buffer().layoutPtr());
        for (const auto& [field, value] : values)
            if (!b.setValue(field, value))
                return 0;
        Status s;
        RowRef ref;
        // Inserting through the connection skips numbering and every relation rule.
        return ctx->connection(&s)->insert(f.layout(), b, &ref).ok() ? ref.id : 0;
    }
    // Reads the record at `id` into the file's buffer, as a window would before changing it.
    bool load(const QString& label, long long id)
    {
        FileManager& f = ctx->file(label);
        if (f.openCount() == 0 && ctx->relation(label).open() != Level::Benign)
            return false;
        // Only the id matters here; rereadCurrent then loads the stored record and its version
        // into the buffer.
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
    // The row count, taken as the length of the first field's column.
    long long count(const QString& label) { return column(label, ctx->file(label).layout().field(0).name).size(); }
    // The version of every record, in file order.
    QList<long long> versions(const QString& label)
    {
        std::vector<Row> rows;
        (void)ctx->file(label).readPage(-1, Direction::Forward, nullptr, false, 10000, &rows);
        QList<long long> out;
        for (const Row& r : rows)
            out << r.ref.version;
        return out;
    }
};

}  // namespace

class TestRelations : public QObject {
    Q_OBJECT
private slots:
    void customerDeleteRefusedByFirstChild_data();
    void customerDeleteRefusedByFirstChild();
    void customerNumberChangeCascades();
    void cascadedValueTheChildCannotHoldIsRefused();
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
    // Children that need no work of their own are written a file at a time.
    void cascadeBumpsEachChildOnce();
    void cascadeRefoldsCaseBlindKey();
    void ruleBelowChildStillApplies_data();
    void ruleBelowChildStillApplies();
    void failedChildWriteRollsBackEverything_data();
    void failedChildWriteRollsBackEverything();
    void cascadeEndsAnotherSessionsBooking_data();
    void cascadeEndsAnotherSessionsBooking();
};

void TestRelations::customerDeleteRefusedByFirstChild_data()
{
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QString>("named");
    QTest::newRow("invoice") << QStringList{"Invoice"} << "Invoice";
    QTest::newRow("vehicle") << QStringList{"Vehicle"} << "Vehicle";
    QTest::newRow("work order") << QStringList{"WorkOrderHeader"} << "WorkOrderHeader";
    // In both two-child rows the named file is the same whichever child was stored first, so the
    // dictionary's order of relations decides which refusal is reported.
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
    // The queued Yes answers the confirmation, number 11, that deleteRecord asks for when called
    // with no argument; the presenter records it in both outcomes.
    s.fx.presenter->answer({Reply::Yes});
    const Outcome level = s.ctx->relation(u"Customer").deleteRecord();
    if (named.isEmpty()) {
        QCOMPARE(level, Level::Benign);
        QCOMPARE(s.count("Customer"), 0LL);
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{11});
        return;
    }
    QCOMPARE(level, Level::Notify);
    // The outcome carries both a level and a status kind; Ok with Notify separates a rule's
    // refusal from a storage error.
    QVERIFY(level.is(Status::Kind::Ok));  // refused by a rule, not by the storage
    QCOMPARE(s.fx.presenter->numbers(), (QList<int>{11, 33}));
    QCOMPARE(s.fx.presenter->messages().last().text,
             QString("This record is referenced from the file %1. This record cannot be deleted while these "
                     "references exist.").arg(named));
    // The customer is still stored after the refusal.
    QCOMPARE(s.count("Customer"), 1LL);
}

void TestRelations::customerNumberChangeCascades()
{
    Scene s;
    const long long customer = s.put("Customer", {{"CST:NO", 7}});
    s.put("Customer", {{"CST:NO", 8}});
    // Invoices 1 and 2 belong to customer 7 and invoice 3 to customer 8, so the cascade must pick
    // out just the first two.
    for (int i = 1; i <= 3; ++i)
        s.put("Invoice", {{"INV:NO", i}, {"INV:CSTNO", i == 3 ? 8 : 7}});
    s.put("Vehicle", {{"VEH:VEHID", "1"}, {"VEH:NO", 7}, {"VEH:PRIORITY", 1}});
    s.put("WorkOrderHeader", {{"WOH:WORKORDERNO", 1}, {"WOH:CUSTOMERID", 7}});
    QVERIFY(s.load("Customer", customer));
    QVERIFY(s.ctx->buffer(u"Customer").setValue(u"CST:NO", 70));
    QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Benign);
    QVERIFY(s.fx.presenter->numbers().isEmpty());
    // Columns come back in file order: invoices 1 and 2 now read 70, and invoice 3 keeps 8.
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), (QStringList{"70", "70", "8"}));
    QCOMPARE(s.column("Vehicle", "VEH:NO"), QStringList{"70"});
    QCOMPARE(s.column("WorkOrderHeader", "WOH:CUSTOMERID"), QStringList{"7"});  // no update rule
    // The other customer, 8, is not touched by the change to 7.
    QCOMPARE(s.column("Customer", "CST:NO"), (QStringList{"70", "8"}));
}

void TestRelations::cascadedValueTheChildCannotHoldIsRefused()
{
    // An employee's number goes to its invoices as text of six characters: a
    // seventh digit would link them to another number, or to none.
    Scene s;
    const long long employee = s.put("Employee", {{"EMP:EMPID", 123456}});
    s.put("Invoice", {{"INV:NO", 1}, {"INV:EMPID", "123456"}});
    QVERIFY(s.load("Employee", employee));
    // Seven digits, one more than the invoice's six-character link field holds.
    QVERIFY(s.ctx->buffer(u"Employee").setValue(u"EMP:EMPID", 1234567));
    QCOMPARE(s.ctx->relation(u"Employee").update(), Level::Notify);
    QCOMPARE(s.fx.presenter->messages().size(), 1);
    QVERIFY2(s.fx.presenter->messages()[0].text.contains(QStringLiteral("1234567 does not fit a STRING(6) field")),
             qPrintable(s.fx.presenter->messages()[0].text));
    // Neither file changed, so the refusal came before the employee itself was written.
    QCOMPARE(s.column("Invoice", "INV:EMPID"), QStringList{"123456"});
    QCOMPARE(s.column("Employee", "EMP:EMPID"), QStringList{"123456"});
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
    // With false no confirmation is asked: in the refused case the presenter recorded only 33.
    const Outcome level = s.ctx->relation(u"Invoice").deleteRecord(false);
    if (withPayment) {
        QCOMPARE(level, Level::Notify);
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{33});
        QVERIFY(s.fx.presenter->messages().last().text.contains("from the file Payments."));
        QCOMPARE(s.column("InvItem", "ITM:INVNO"), (QStringList{"12", "12", "12", "13"}));  // the cascade was undone
        QCOMPARE(s.count("Invoice"), 2LL);
    } else {
        QCOMPARE(level, Level::Benign);
        // Invoice 13's line is not part of invoice 12's cascade.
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
    // The line still reads "12", so in this dictionary a change of invoice number does not reach
    // the invoice's lines.
    QCOMPARE(s.column("InvItem", "ITM:INVNO"), QStringList{"12"});
}

void TestRelations::purchaseOrderWithLinesIsRefused()
{
    Scene s;
    const long long order = s.put("PurHead", {{"PUR:ORDERNO", 5}});
    s.put("PurItems", {{"PIT:ORDETNO", "5"}, {"PIT:LINENO", 1}});
    QVERIFY(s.load("PurHead", order));
    // A purchase order with a line is refused; neither file loses a record.
    QCOMPARE(s.ctx->relation(u"PurHead").deleteRecord(false), Level::Notify);
    QVERIFY(s.fx.presenter->messages().last().text.contains("from the file PurItems."));
    QCOMPARE(s.count("PurHead"), 1LL);
    QCOMPARE(s.count("PurItems"), 1LL);
}

void TestRelations::vendorIdChange_data()
{
    QTest::addColumn<QString>("newId");
    QTest::addColumn<QStringList>("orders");
    // A new id that differs only in letter case counts as the same value, so the orders keep their
    // text ("acme" stays "acme").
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
    // The old id is the accented form for the accented rows, so each row's new id differs from it
    // in the way the row name says.
    const QString oldId = newId.startsWith(u'À') ? "àcmé" : "acme";
    const long long vendor = s.put("Vendor", {{"VEN:VENDORID", oldId}});
    s.put("Vendor", {{"VEN:VENDORID", "other"}});
    s.put("PurHead", {{"PUR:ORDERNO", 1}, {"PUR:VENDORID", oldId}});
    s.put("PurHead", {{"PUR:ORDERNO", 2}, {"PUR:VENDORID", "other"}});
    QVERIFY(s.load("Vendor", vendor));
    QVERIFY(s.ctx->buffer(u"Vendor").setValue(u"VEN:VENDORID", newId));
    QCOMPARE(s.ctx->relation(u"Vendor").update(), Level::Benign);
    QCOMPARE(s.column("PurHead", "PUR:VENDORID"), orders);
    // The changed vendor is the first one stored, so it comes first in file order.
    QCOMPARE(s.column("Vendor", "VEN:VENDORID").first(), newId);
}

void TestRelations::deleteRestrictedByParent_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("refused");
    QTest::newRow("employee on an invoice") << "Employee" << "Invoice" << true;
    QTest::newRow("company with a work order") << "Company" << "WorkOrderHeader" << true;
    // A company with an invoice or a purchase order can be deleted; only the work order refuses
    // it.
    QTest::newRow("company with an invoice") << "Company" << "Invoice" << false;
    QTest::newRow("company with a purchase order") << "Company" << "PurHead" << false;
    QTest::newRow("product on an invoice line") << "Product" << "InvItem" << true;
    // A line typed "a100" does not stop product "A100" from going, so this link compares the
    // product's text exactly.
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
    // "InvItem:a100" becomes "InvItem", the file label used for counting and in the message.
    child = child.section(':', 0, 0);
    QVERIFY(s.load(parent, id));
    const Outcome level = s.ctx->relation(parent).deleteRecord(false);
    QCOMPARE(level, refused ? Level::Notify : Level::Benign);
    QCOMPARE(s.count(parent), refused ? 1LL : 0LL);
    // The child is kept in every row, whether the parent was refused or deleted.
    QCOMPARE(s.count(child), 1LL);
    if (refused)
        QVERIFY(s.fx.presenter->messages().last().text.contains("from the file " + child + "."));
}

void TestRelations::reportDefinitionCascadeReachesEveryDetail()
{
    Scene s;
    const long long definition = s.put("RRDefinition", {{"RRDFN:DEFNCODE", 1}});
    s.put("RRDefinition", {{"RRDFN:DEFNCODE", 2}});
    // Every detail file gets one record for definition 1 and one for definition 2, linked by the
    // code or by code * 10 (10 and 20).
    for (int code : {1, 2}) {
        s.put("RRDEFNFIELDS", {{"RRDFL:DEFNCODE", code}, {"RRDFL:NAME", QString("f%1").arg(code)}});
        s.put("RRDEFNFILES", {{"RRDFI:DEFNCODE", code}, {"RRDFI:RECORDNUMBER", code * 10}});
        for (const char* file : {"RRDEFNTOTAL", "RRDEFNCALCS", "RRDEFNSECOND"}) {
            // These three files share a RECORDNUMBER field name under their own prefix, looked up
            // from the layout.
            const QString prefix = s.ctx->file(QString(file)).layout().decl().prefix;
            s.put(file, {{prefix + ":RECORDNUMBER", code * 10}});
        }
        s.put("RRDEFNBAND", {{"RRDFB:RECORDNUMBER", code * 10}});
        // Band controls hold the code as their record number and code * 10 as their band number.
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
    // The vendor id equals the product number cut to ten characters, "A100-LONGN", so the vendor
    // counts as a reference and the delete is refused.
    QCOMPARE(s.ctx->relation(u"Product").deleteRecord(false), Level::Notify);
    QVERIFY(s.fx.presenter->messages().last().text.contains("from the file Vendor."));
    QVERIFY(s.ctx->buffer(u"Product").setValue(u"PRD:NO", "B200"));
    // The same link carries an update: the vendor id becomes "B200".
    QCOMPARE(s.ctx->relation(u"Product").update(), Level::Benign);
    QCOMPARE(s.column("Vendor", "VEN:VENDORID"), QStringList{"B200"});
}

void TestRelations::aliasWritesAreSeenThroughBase()
{
    Scene s;
    FileManager& alias = s.ctx->file(u"Invoice_Alias");
    QCOMPARE(s.ctx->relation(u"Invoice_Alias").open(), Level::Benign);
    QCOMPARE(alias.primeRecord(), Level::Benign);
    // The alias numbers its first record 1, writing the number into field 0 of its buffer.
    QCOMPARE(alias.buffer().integer(0), 1LL);
    QVERIFY(alias.buffer().setValue(u"INVA:NAME", "Through the alias"));
    QCOMPARE(alias.insert(), Level::Benign);
    QCOMPARE(s.column("Invoice", "INV:NAME"), QStringList{"Through the alias"});
    // The base label numbers after the alias's record, and both buffers stay apart.
    FileManager& base = s.ctx->file(u"Invoice");
    QCOMPARE(s.ctx->relation(u"Invoice").open(), Level::Benign);
    QCOMPARE(base.primeRecord(), Level::Benign);
    // The base label draws from the same numbering, so it gets 2 after the alias's record.
    QCOMPARE(base.buffer().integer(0), 2LL);
    QCOMPARE(alias.buffer().text(alias.layout().fieldIndex(u"INVA:NAME")), QString("Through the alias"));
    // The alias's own rule: its lines follow a change of its number.
    s.put("InvItem", {{"ITM:INVNO", "1"}, {"ITM:ROW", 1}});
    // The alias buffer still holds the record it inserted, so update changes that record's number
    // from 1 to 41.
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
    // Payments is empty, so next finds no record; no presenter message means the unopened file
    // gave no error.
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
    // Closing every file leaves the two records as if another window had stored them and closed.
    s.ctx->closeAll();  // as stored by another window, now closed
    QVERIFY(s.load("Customer", customer));  // the customer's window opens first
    QCOMPARE(s.ctx->relation(u"Invoice").open(), Level::Benign);
    // The invoices' own close must not take them out of reach of the still-open customer.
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
    // A second context on the same directory plays the maintenance program that wants the file to
    // itself.
    auto maintenance = s.fx.newContext();
    const RecordLayout& payments = s.ctx->file(u"Payments").layout();
    QCOMPARE(s.ctx->relation(u"Customer").open(), Level::Benign);
    s.ctx->file(u"Payments").setOrder(0);
    // Reading Payments here is the first use that opens it, through the customer's relations.
    QCOMPARE(s.ctx->file(u"Payments").next(), Level::NoRecord);
    Status st;
    // While the first context holds Payments open, the exclusive lock is refused as Locked.
    QVERIFY(maintenance->connection(&st)->lockExclusive(payments).is(Status::Kind::Locked));
    if (contextEnds)
        s.ctx->closeAll();
    else
        s.ctx->relation(u"Customer").close();
    // After the opener closes, or the whole context closes, nothing holds Payments and the lock is
    // granted.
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
    // The first reserved invoice number is 1, and the lines below are saved under it.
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
    // Cancelling the reservation runs the invoice's delete rules against what was saved under the
    // reserved number.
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
    // Both lines went with the cancelled invoice.
    QCOMPARE(s.count("InvItem"), 0LL);
    // The next invoice takes the number back, and none of the abandoned lines.
    QCOMPARE(invoice.primeRecord(), Level::Benign);
    // Number 1 is handed out again, since no invoice was kept under it.
    QCOMPARE(invoice.buffer().integer(0), 1LL);
    QVERIFY(s.fx.presenter->numbers().isEmpty());
}

void TestRelations::cascadeBumpsEachChildOnce()
{
    Scene s;
    const long long customer = s.put("Customer", {{"CST:NO", 7}});
    for (int i = 1; i <= 3; ++i)
        s.put("Invoice", {{"INV:NO", i}, {"INV:CSTNO", i == 2 ? 8 : 7}});
    s.put("Vehicle", {{"VEH:VEHID", "1"}, {"VEH:NO", 7}, {"VEH:PRIORITY", 1}});
    s.put("Vehicle", {{"VEH:VEHID", "2"}, {"VEH:NO", 9}, {"VEH:PRIORITY", 2}});
    QVERIFY(s.load("Customer", customer));
    // Two changes in a row, 7 to 70 and then 70 to 71; each must reach the same children.
    for (int no : {70, 71}) {
        QVERIFY(s.ctx->buffer(u"Customer").setValue(u"CST:NO", no));
        QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Benign);
    }
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), (QStringList{"71", "8", "71"}));
    // Each update writes every linked child once, so the version goes from 1 to 3 over the two
    // changes; invoice 2, of customer 8, stays at 1.
    QCOMPARE(s.versions("Invoice"), (QList<long long>{3, 1, 3}));
    QCOMPARE(s.column("Vehicle", "VEH:NO"), (QStringList{"71", "9"}));
    // Vehicle 2 belongs to customer 9 and keeps version 1.
    QCOMPARE(s.versions("Vehicle"), (QList<long long>{3, 1}));
    QVERIFY(s.fx.presenter->numbers().isEmpty());
}

void TestRelations::cascadeRefoldsCaseBlindKey()
{
    Scene s(headsAndChildren());
    const long long head = s.put("Head", {{"HED:NO", 1}, {"HED:CODE", "abc"}});
    // Tags "abc" and "ABC" both match the head's code under the case-blind key; "abd" does not.
    s.put("Tag", {{"TAG:NO", 1}, {"TAG:CODE", "abc"}});
    s.put("Tag", {{"TAG:NO", 2}, {"TAG:CODE", "ABC"}});
    s.put("Tag", {{"TAG:NO", 3}, {"TAG:CODE", "abd"}});
    QVERIFY(s.load("Head", head));
    QVERIFY(s.ctx->buffer(u"Head").setValue(u"HED:CODE", "Émile"));
    QCOMPARE(s.ctx->relation(u"Head").update(), Level::Benign);
    QCOMPARE(s.column("Tag", "TAG:CODE"), (QStringList{"Émile", "Émile", "abd"}));
    // The two matched tags were each written once, version 1 to 2, and now hold the head's new
    // code as typed.
    QCOMPARE(s.versions("Tag"), (QList<long long>{2, 2, 1}));
    // The case-blind key finds them by the new code in any letter case, and none by the old.
    FileManager& tags = s.ctx->file(u"Tag");
    // Fetching with "éMILE" and number 2 finds the rewritten tag, and "abc" finds none, so the
    // key's folded value was recomputed on rewrite.
    for (const auto& [code, found] : {std::pair{"éMILE", Level::Benign}, std::pair{"abc", Level::NoRecord}}) {
        QVERIFY(tags.buffer().setValue(u"TAG:CODE", QString(code)));
        QVERIFY(tags.buffer().setValue(u"TAG:NO", 2));
        QCOMPARE(tags.fetch(u"TAG:CODEKEY"), found);
    }
}

void TestRelations::ruleBelowChildStillApplies_data()
{
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("withNote");
    QTest::newRow("change, a note below a line: refused") << true << true;
    QTest::newRow("change, no note") << true << false;
    QTest::newRow("delete, a note below a line: refused") << false << true;
    QTest::newRow("delete, no note") << false << false;
}

void TestRelations::ruleBelowChildStillApplies()
{
    // Items come first and are written by set; the lines, with a restrict below
    // them, are visited one by one, and a refusal there undoes the items too.
    QFETCH(bool, change);
    QFETCH(bool, withNote);
    Scene s(headsAndChildren());
    const long long head = s.put("Head", {{"HED:NO", 1}});
    s.put("Line", {{"LIN:HEADNO", 1}});
    // The line under head 2 is outside the head's cascade and keeps its number.
    s.put("Line", {{"LIN:HEADNO", 2}});
    s.put("Item", {{"ITE:ID", 1}, {"ITE:HEADNO", 1}});
    if (withNote)
        s.put("Note", {{"NOT:HEADNO", 1}});
    QVERIFY(s.load("Head", head));
    if (change)
        QVERIFY(s.ctx->buffer(u"Head").setValue(u"HED:NO", 5));
    const Outcome level = change ? s.ctx->relation(u"Head").update() : s.ctx->relation(u"Head").deleteRecord(false);
    if (withNote) {
        QCOMPARE(level, Level::Notify);
        // The presenter records 34 when a change is refused and 33 when a delete is refused.
        QCOMPARE(s.fx.presenter->numbers(), QList<int>{change ? 34 : 33});
        QVERIFY(s.fx.presenter->messages().last().text.contains("from the file Note."));
        QCOMPARE(s.column("Head", "HED:NO"), QStringList{"1"});
        QCOMPARE(s.column("Line", "LIN:HEADNO"), (QStringList{"1", "2"}));
        QCOMPARE(s.column("Item", "ITE:HEADNO"), QStringList{"1"});
        // The item's version is still 1, so the write made to it before the refusal was undone.
        QCOMPARE(s.versions("Item"), QList<long long>{1});
        return;
    }
    QCOMPARE(level, Level::Benign);
    QCOMPARE(s.column("Line", "LIN:HEADNO"), change ? (QStringList{"5", "2"}) : QStringList{"2"});
    QCOMPARE(s.column("Item", "ITE:HEADNO"), change ? QStringList{"5"} : QStringList{});
}

void TestRelations::failedChildWriteRollsBackEverything_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("named");
    QTest::newRow("the first child file") << "Invoice.dat" << "Invoice";
    QTest::newRow("the second, after the first was written") << "VEHICLE.dat" << "Vehicle";
}

void TestRelations::failedChildWriteRollsBackEverything()
{
    QFETCH(QString, table);
    QFETCH(QString, named);
    Scene s(dictionary(), true);
    const long long customer = s.put("Customer", {{"CST:NO", 7}});
    s.put("Invoice", {{"INV:NO", 1}, {"INV:CSTNO", 7}});
    s.put("Vehicle", {{"VEH:VEHID", "1"}, {"VEH:NO", 7}});
    // The puts above made the context open its connection, so the wrapper now exists.
    QVERIFY(s.faulty);
    // Each update on the named table fails with an I/O error; names are compared without letter
    // case because the tables differ in case.
    s.faulty->setInjector([&](FaultyConnection::Op op, const QString& t) {
        return op == FaultyConnection::Op::Update && t.compare(table, Qt::CaseInsensitive) == 0
                   ? Status::make(Status::Kind::Io, 13, "database or disk is full")
                   : Status::good();
    });
    QVERIFY(s.load("Customer", customer));
    QVERIFY(s.ctx->buffer(u"Customer").setValue(u"CST:NO", 70));
    QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Notify);
    // The storage failure is shown as message 28, naming the file whose write failed.
    QCOMPARE(s.fx.presenter->numbers(), QList<int>{28});
    QCOMPARE(s.fx.presenter->messages().last().text,
             QString("An error (database or disk is full (13)) was experienced when making changes to the %1 file.").arg(named));
    // The customer, both child files and the invoice's version are all back to what they were
    // before the update.
    QCOMPARE(s.column("Customer", "CST:NO"), QStringList{"7"});
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), QStringList{"7"});
    QCOMPARE(s.column("Vehicle", "VEH:NO"), QStringList{"7"});
    QCOMPARE(s.versions("Invoice"), QList<long long>{1});
    // Once the storage works again the same change goes through.
    s.faulty->setInjector({});
    QCOMPARE(s.ctx->relation(u"Customer").update(), Level::Benign);
    QCOMPARE(s.column("Invoice", "INV:CSTNO"), QStringList{"70"});
    QCOMPARE(s.column("Vehicle", "VEH:NO"), QStringList{"70"});
}

void TestRelations::cascadeEndsAnotherSessionsBooking_data()
{
    QTest::addColumn<bool>("change");
    QTest::newRow("change") << true;
    QTest::newRow("delete") << false;
}

void TestRelations::cascadeEndsAnotherSessionsBooking()
{
    // Another session reserved an item and wrote it under the head; the
    // cascade rewrites (or deletes) it, so its booking ends there, as a save
    // elsewhere would end it, and nothing is left to release as abandoned.
    QFETCH(bool, change);
    Scene s(headsAndChildren());
    const long long head = s.put("Head", {{"HED:NO", 1}});
    {
        // The other session lives only inside this block, so its context is gone before the
        // reservations are checked.
        auto other = s.fx.newContext();
        QCOMPARE(other->relation(u"Item").open(), Level::Benign);
        FileManager& item = other->file(u"Item");
        // Priming reserves an item number, and update writes the item under head 1 while the
        // reservation is still held.
        QCOMPARE(item.primeRecord(), Level::Benign);
        QVERIFY(item.buffer().setValue(u"ITE:HEADNO", 1));
        QCOMPARE(item.update(), Level::Benign);
        QVERIFY(item.hasReservation());
        QVERIFY(s.load("Head", head));
        if (change)
            QVERIFY(s.ctx->buffer(u"Head").setValue(u"HED:NO", 5));
        QCOMPARE(change ? s.ctx->relation(u"Head").update() : s.ctx->relation(u"Head").deleteRecord(false),
                 Level::Benign);
    }
    QCOMPARE(s.column("Item", "ITE:HEADNO"), change ? QStringList{"5"} : QStringList{});
    Status st;
    // Seeded with -1, so an empty result shows the call actually filled in the list.
    std::vector<long long> abandoned{-1};
    QVERIFY(s.ctx->connection(&st)->maintenance().abandonedReservations(s.ctx->file(u"Item").layout(), &abandoned).ok());
    QCOMPARE(abandoned.size(), size_t(0));
}

QTEST_GUILESS_MAIN(TestRelations)
#include "tst_relations.moc"
