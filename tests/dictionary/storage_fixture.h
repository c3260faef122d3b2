// A data context over a fresh data directory with a few small test files,
// the real error reporter and a scripted presenter that records every message.
#pragma once

#include "dictionary/catalog.h"
#include "dictionary/data_context.h"
#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/core/context_reporter.h"
#include "framework/core/error_reporter.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QDir>
#include <memory>

namespace corvell::test {

// Files shaped like the ones the windows use, small enough to read in a test.
inline Catalog storageCatalog()
{
    using namespace corvell::decl;
    Catalog c;
    FileDecl people;
    people.label = "People";
    people.prefix = "PPL";
    people.diskName = "PEOPLE";
    people.fields = {
        {"PPL:NO", FieldType::Long},
        {"PPL:LNAME", FieldType::String, 20},
        {"PPL:CODE", FieldType::String, 10},
        {"PPL:BALANCE", FieldType::Decimal, 7, 2},
        {"PPL:SINCE", FieldType::Long},
    };
    people.keys = {
        key("PPL:NOKEY", "People Number Key", {"PPL:NO"}, Unique | NoCase | Primary),
        key("PPL:NAMEKEY", "Last Name Key", {"PPL:LNAME"}, Duplicates | NoCase),
        key("PPL:CODEKEY", "Code Key", {"PPL:CODE"}, Unique),
        key("PPL:NAMESINCEKEY", "Name/Since Key", {"PPL:LNAME", "PPL:SINCE"}, Duplicates | NoCase),
    };
    people.memos = {{"PPL:NOTES", 1000}};
    people.numberedKey = "PPL:NOKEY";
    people.primes = {primeToday("PPL:SINCE")};
    c.add(people);

    FileDecl vendor;  // a text id numbered on a duplicates-allowed key
    vendor.label = "Supplier";
    vendor.prefix = "SUP";
    vendor.diskName = "Supplier.dat";
    vendor.fields = {{"SUP:ID", FieldType::String, 10}, {"SUP:NAME", FieldType::String, 30}};
    vendor.keys = {key("SUP:IDKEY", "Supplier Id Key", {"SUP:ID"}, Duplicates | NoCase)};
    vendor.numberedKey = "SUP:IDKEY";
    c.add(vendor);

    FileDecl hist;  // numbered within the group of its first component
    hist.label = "Hist";
    hist.prefix = "HST";
    hist.diskName = "HIST";
    hist.fields = {{"HST:OWNER", FieldType::Long}, {"HST:SEQ", FieldType::Short}, {"HST:PARENTNO", FieldType::Long}};
    hist.keys = {key("HST:OWNERKEY", "Owner Key", {"HST:OWNER", "HST:SEQ"}, Unique | Primary)};
    hist.numberedKey = "HST:OWNERKEY";
    hist.numberedComponent = 1;
    hist.primes = {primeFrom("HST:PARENTNO", "PPL:NO")};
    c.add(hist);

    FileDecl tiny;  // numbered on a byte and on a one-digit decimal
    tiny.label = "Tiny";
    tiny.prefix = "TNY";
    tiny.diskName = "TINY";
    tiny.fields = {{"TNY:ROW", FieldType::Byte}};
    tiny.keys = {key("TNY:ROWKEY", "Tiny Row Key", {"TNY:ROW"}, Unique | Primary)};
    tiny.numberedKey = "TNY:ROWKEY";
    c.add(tiny);

    FileDecl digit;
    digit.label = "Digit";
    digit.prefix = "DIG";
    digit.diskName = "DIGIT";
    digit.fields = {{"DIG:NO", FieldType::Decimal, 1, 0}};
    digit.keys = {key("DIG:NOKEY", "Digit Key", {"DIG:NO"}, Unique | Primary)};
    digit.numberedKey = "DIG:NOKEY";
    c.add(digit);

    FileDecl ticket;  // numbered, with no other unique key for reservations to clash on
    ticket.label = "Ticket";
    ticket.prefix = "TKT";
    ticket.diskName = "TICKET";
    ticket.fields = {{"TKT:NO", FieldType::Long}, {"TKT:WHO", FieldType::String, 20}};
    ticket.keys = {key("TKT:NOKEY", "Ticket Number Key", {"TKT:NO"}, Unique | Primary)};
    ticket.numberedKey = "TKT:NOKEY";
    c.add(ticket);

    FileDecl pair;  // two unique keys and no numbering
    pair.label = "Pair";
    pair.prefix = "PAR";
    pair.diskName = "PAIR";
    pair.fields = {{"PAR:B", FieldType::Long}, {"PAR:A", FieldType::String, 10}};
    pair.keys = {key("PAR:AKEY", "A Key", {"PAR:A"}, Unique | Primary), key("PAR:BKEY", "B Key", {"PAR:B"}, Unique)};
    c.add(pair);

    FileDecl lookup;  // never created by the program
    lookup.label = "Lookup";
    lookup.prefix = "LKP";
    lookup.diskName = "LOOKUP";
    lookup.createIfMissing = false;
    lookup.fields = {{"LKP:TEXT", FieldType::String, 20}};
    c.add(lookup);
    return c;
}

struct StorageFixture {
    explicit StorageFixture(Catalog cat = storageCatalog()) : catalog(std::move(cat))
    {
        presenter = std::make_shared<ScriptedPresenter>();
        reporter.setPresenter(presenter);
        reporter.setExitHandler([this](int code) { exitCodes << code; });
    }

    // A new execution context over the same data directory.
    std::unique_ptr<DataContext> newContext()
    {
        sinks.push_back(std::make_unique<ContextReporter>(reporter));
        return std::make_unique<DataContext>(catalog, dir.path(), *sinks.back());
    }

    TestDataDir dir;
    Catalog catalog;
    ErrorReporter reporter;
    std::shared_ptr<ScriptedPresenter> presenter;
    std::vector<std::unique_ptr<ContextReporter>> sinks;
    QList<int> exitCodes;
};

}  // namespace corvell::test
