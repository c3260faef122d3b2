// A 1,000,000-record Invoice list written to a CSV file through the list's
// own export (BrowseInvoice, Export to CSV: the key order read a page at a
// time, every cell formatted as the list shows it, amounts plain, the file
// written through a save file in slices under the export window) against a
// raw SQLite SELECT of the same columns in the same order written straight to
// a file with the same quoting, synced and renamed into place as the save
// file is (goal at most 2). Prints the median of three runs of each.
// Run headless: QT_QPA_PLATFORM=offscreen bench_csv_export [records].
#include "bench/bench_support.h"
#include "bench/raw_sqlite.h"
#include "dictionary/declarations.h"
#include "dictionary/relation_declarations.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_window.h"
#include "framework/browse/csv_export_window.h"
#include "framework/browse/keyed_source.h"
#include "framework/core/error_reporter.h"
#include "framework/window/procedure_registry.h"
#include "framework/window/window_host.h"
#include "framework/window/workspace.h"
#include "platform/settings_store.h"
#include "platform/sql_text.h"
#include "sales/sales_procedures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace corvell;
using namespace corvell::bench;

namespace {

// The export window of the run still open.
bool exporting()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* wm = qobject_cast<WindowManager*>(w);
        if (wm && wm->objectName() == QLatin1String("ExportToCsv") && !wm->finished())
            return true;
    }
    return false;
}

// A field as RFC 4180 wants it, for the raw side.
void putField(const char* text, int size, std::string* out)
{
    bool quote = size > 0 && (text[0] == ' ' || text[size - 1] == ' ');
    for (int i = 0; i < size && !quote; ++i)
        quote = text[i] == ',' || text[i] == '"' || text[i] == '\n' || text[i] == '\r';
    if (!quote) {
        out->append(text, size_t(size));
        return;
    }
    *out += '"';
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"')
            *out += '"';
        *out += text[i];
    }
    *out += '"';
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const long long records = argc > 1 ? std::atoll(argv[1]) : 1000000;
    QTemporaryDir dir;
    Catalog catalog;
    declareRecords(catalog);
    declareRelations(catalog);
    ErrorReporter reporter;
    ProcedureRegistry registry;
    registerSalesProcedures(registry);
    SettingsStore settings(dir.filePath("Corvell.INI"));
    TopLevelHost host;
    Workspace workspace(catalog, dir.path(), reporter, registry, settings, host);
    {
        ExecutionContext& maker = workspace.newContext();
        for (const char* f : {"Invoice", "InvItem", "Payments", "Customer", "Employee", "Company"}) {
            (void)maker.data().relation(QString::fromLatin1(f)).open();  // creates the tables and their keys
            maker.data().relation(QString::fromLatin1(f)).close();
        }
    }
    const LayoutPtr inv = catalog.find(u"Invoice");
    sqlite3* raw = nullptr;
    sqlite3_open(QDir(dir.path()).filePath("Corvell.db").toUtf8().constData(), &raw);
    std::printf("filling %lld invoices...\n", records);
    sqlite3_exec(raw, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    {
        const int no = inv->fieldIndex(u"INV:NO"), date = inv->fieldIndex(u"INV:DATE"),
                  name = inv->fieldIndex(u"INV:NAME"), address = inv->fieldIndex(u"INV:ADDRESS"),
                  total = inv->fieldIndex(u"INV:TOTAL"), paid = inv->fieldIndex(u"INV:PAYMENTSRCVD"),
                  balance = inv->fieldIndex(u"INV:BALANCE");
        fillTable(raw, *inv, records, [&](int f, long long r) -> QVariant {
            if (f == no)
                return r;
            if (f == date)
                return 70000 + r % 9000;
            if (f == name)
                return QStringLiteral("Customer %1").arg(r % 5000);
            if (f == address)
                return r % 10 == 0 ? QStringLiteral("%1 Main St, Suite %2").arg(r % 900).arg(r % 7)
                                   : QStringLiteral("%1 Oak Lane").arg(r % 900);
            if (f == total)
                return double(r % 1000000) / 100;
            if (f == paid)  // DECIMAL fields keep cents
                return r % 1000000 / 2;
            if (f == balance)
                return r % 1000000 - r % 1000000 / 2;
            return {};
        });
    }
    sqlite3_exec(raw, "COMMIT; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    std::printf("filled\n\n");

    ExecutionContext* ctx = workspace.start("BrowseInvoice");
    auto* window = qobject_cast<BrowseWindow*>(ctx->top());
    BrowsePart& browse = window->browse();
    const QString target = dir.filePath("Invoice.csv");
    csvExportAccess().askFile = [&](QWidget*, const QString&, std::function<void(const QString&)> done) {
        done(target);
    };
    long long engineBytes = 0;
    const double engine = medianMs(3, [&] {
        browse.exportCsv();
        while (exporting())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        engineBytes = QFileInfo(target).size();
    });

    // The same columns in the same order, straight from SQLite: the list's own
    // query over the whole key, every shown column's text written as it comes.
    const std::vector<int>& rowColumns = browse.rowColumns();
    std::vector<int> shown;   // result column of each list column
    for (const char* f : {"INV:DATE", "INV:NO", "INV:NAME", "INV:ADDRESS", "INV:TOTAL", "INV:PAYMENTSRCVD",
                          "INV:BALANCE"}) {
        const int column = inv->columnOf(inv->fieldIndex(QString::fromLatin1(f)));
        shown.push_back(2 + int(std::find(rowColumns.begin(), rowColumns.end(), column) - rowColumns.begin()));
    }
    const int key = inv->keyIndex(u"INV:NOKEY");
    const QByteArray sqlText = sql::edgePage(*inv, key, Direction::Forward, &rowColumns).toUtf8();
    const QByteArray rawTarget = dir.filePath("raw.csv").toUtf8(), rawTemp = rawTarget + ".tmp";
    long long rawBytes = 0;
    const double rawMs = medianMs(3, [&] {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, sqlText.constData(), -1, &stmt, nullptr);
        sqlite3_bind_int64(stmt, 1, records + 1);
        std::FILE* out = std::fopen(rawTemp.constData(), "wb");
        std::string text = "Date,Invoice #,Name,Address,Total,Payments Rcvd,Balance\r\n";
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (size_t c = 0; c < shown.size(); ++c) {
                if (c > 0)
                    text += ',';
                putField(reinterpret_cast<const char*>(sqlite3_column_text(stmt, shown[c])),
                         sqlite3_column_bytes(stmt, shown[c]), &text);
            }
            text += "\r\n";
            if (text.size() >= 256 * 1024) {
                std::fwrite(text.data(), 1, text.size(), out);
                text.clear();
            }
        }
        std::fwrite(text.data(), 1, text.size(), out);
        sqlite3_finalize(stmt);
        std::fflush(out);
        fsync(fileno(out));
        std::fclose(out);
        std::rename(rawTemp.constData(), rawTarget.constData());
        rawBytes = QFileInfo(QString::fromUtf8(rawTarget)).size();
    });
    std::printf("%lld records: the export wrote %lld bytes, the raw SELECT %lld\n", records, engineBytes, rawBytes);
    for (const QString& path : {target, QString::fromUtf8(rawTarget)}) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            std::printf("  %s", f.readLine().constData()), std::printf("  %s", f.readLine().constData());
    }
    // The reading alone: the list's pages through a source like the export's.
    const double reading = medianMs(3, [&] {
        KeyedSource source(ctx->data().file(u"Invoice"), key, {}, rowColumns);
        std::vector<ListRow> rows;
        std::unique_ptr<ListRow> last;
        do {
            (void)source.read(Direction::Forward, last.get(), CsvExport::kPageRows, &rows);
            if (!rows.empty())
                last = std::make_unique<ListRow>(rows.back());
        } while (int(rows.size()) == CsvExport::kPageRows);
    });
    report("export to CSV: the invoice list", engine, rawMs, "<= 2");
    report("  of which reading the list's pages", reading, rawMs, "-");
    sqlite3_close(raw);
    return 0;
}
