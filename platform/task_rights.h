// The named rights of the program, kept as bits of each user's rights mask
// for the frame's procedure "Main" in the login store. "Access" (bit 0) lets a
// user into the program at all; the others each guard one task. The supervisor
// has every right. Bits 5 to 31 have no name and are not consulted. The
// access settings show the names in bit order. Any context may read these.
#pragma once

#include <QString>
#include <QStringList>

namespace corvell::task {

// The procedure whose rights mask holds every right below.
inline constexpr auto kProcedure = "Main";

enum Right : unsigned {
    Access = 1u << 0,               // use the program
    CompanyAndTaxRates = 1u << 1,   // save the company record (its rates and fees); without it: view only
    DatabaseMaintenance = 1u << 2,  // Start > Database Maintenance and its actions
    DeleteRecords = 1u << 3,        // delete an invoice, order, payment, customer, vendor or employee
    Reports = 1u << 4,              // run the business reports
};

// The rights after "Access"; a user list that held only "Access" before they
// existed gives them to every user who had it (login_store.h).
inline constexpr unsigned kTasks = CompanyAndTaxRates | DatabaseMaintenance | DeleteRecords | Reports;

// The name of one right, as the access settings and "Access Restricted" show it.
inline QString name(Right right)
{
    switch (right) {
    case Access: return QStringLiteral("Access");
    case CompanyAndTaxRates: return QStringLiteral("Company and Tax Rates");
    case DatabaseMaintenance: return QStringLiteral("Database Maintenance");
    case DeleteRecords: return QStringLiteral("Delete Records");
    case Reports: return QStringLiteral("Reports");
    }
    return {};
}

// The 32 names of Main's rights, "|"-separated: the named ones, then empty names.
inline QString accessNames()
{
    QStringList names{name(Access), name(CompanyAndTaxRates), name(DatabaseMaintenance), name(DeleteRecords),
                      name(Reports)};
    while (names.size() < 32)
        names << QString();
    return names.join(u'|');
}

}  // namespace corvell::task
