// ProgramServices: what belongs to the whole program rather than to one
// execution context: the company number the frame reads, the first company
// record's rates and fees (read fresh through the asking context's data), the
// login session with its rights, the printer chosen in Printer Setup and the
// maintenance side of the storage, and the vendor id last entered on a purchase
// order. The program owns one; every execution context holds a reference to
// it. GUI thread only, except companyNumber() and the last vendor id, which
// any thread may read and write.
#pragma once

#include "platform/decimal.h"

#include <QList>
#include <QString>

#include <QMutex>

#include <atomic>
#include <memory>

class QPrinter;

namespace corvell {

class DataContext;
class LoginStore;
class StorageMaintenance;

// The rates and fees of the first company record, in the fields' own types.
struct CompanyTerms {
    Decimal taxRate1;              // COM:TAXRATE1, a fraction (0.10 is 10 %); zero when none was read
    Decimal taxRate2;              // COM:TAXRATE2
    double shopFees = 0;           // COM:SFEES, the default shop fees of an invoice
    double environmentFees = 0;    // COM:ENVFEES, the default environment fees of an invoice
    bool found = false;            // a company record was read
};

class ProgramServices {
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    // --- the company ---
    // The company number new invoices and purchase orders carry; 0 until the
    // frame has read it when it opens (it is then 1).
    long long companyNumber() const { return companyNumber_.load(std::memory_order_relaxed); }
    void setCompanyNumber(long long number) { companyNumber_.store(number, std::memory_order_relaxed); }
    // The first record of Company in file order, read now through `data`'s own
    // connection, so a rate just changed in the company window counts. An empty,
    // missing or unreadable file gives zero rates and fees; no message is shown.
    // Leaves `data`'s buffers and positions alone.
    CompanyTerms companyTerms(DataContext& data) const;

    // --- purchasing ---
    // The vendor id last entered in a purchase-order form in this run, in any
    // context; blank at start. A new order takes it as its vendor.
    QString lastVendorId() const;
    void setLastVendorId(const QString& id);

    // --- the login session (the frame logs in and out) ---
    // The login library's store; nullptr until start-up has opened it. requires:
    // `store` outlives this object or is replaced first.
    void setLogins(LoginStore* store) { logins_ = store; }
    LoginStore* logins() const { return logins_; }
    // The session of the user logged in at the frame; 0 when nobody is.
    long long loginHandle() const { return handle_; }
    // A successful login: `handle` goes to the front of the login stack.
    // requires: handle != 0.
    void beginSession(long long handle);
    // A refused login: the front entry of the stack becomes current again (0 when empty).
    void restoreSession();
    // Logs the current session out (when there is one), removes it from the
    // stack and makes the front entry current again.
    void endSession();
    // The rights mask of the session's user for `procedure`; 0 when nobody is logged in.
    unsigned rights(const QString& procedure) const;
    // Whether the session's user has `right` (task_rights.h), read from the
    // login store now. Nobody logged in has none. Windows run without a login
    // store (outside the program, as the window tests run them) check nothing.
    bool allows(unsigned right) const;

    // --- printing ---
    // The printer chosen in Printer Setup for the session; the default printer
    // until then. Made on first use.
    QPrinter& printer();

    // --- the storage's maintenance side ---
    // nullptr until the program has set it (a storage without one offers no maintenance).
    StorageMaintenance* maintenance() const { return maintenance_; }
    void setMaintenance(StorageMaintenance* maintenance) { maintenance_ = maintenance; }

private:
    std::atomic<long long> companyNumber_{0};
    mutable QMutex vendorLock_;    // guards lastVendorId_
    QString lastVendorId_;
    LoginStore* logins_ = nullptr;
    long long handle_ = 0;
    QList<long long> loginStack_;  // front first
    std::unique_ptr<QPrinter> printer_;
    StorageMaintenance* maintenance_ = nullptr;
};

}  // namespace corvell
