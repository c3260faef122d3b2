/*
 * Program-wide state shared by every context. The last vendor id is guarded by a mutex, and
 * company terms are read straight from a context's connection. A stack of login handles, newest
 * first, tracks sessions, with handle_ as the current one. Rights come from the login store for
 * the current handle, and the printer is created on first use.
 */
#include "framework/window/program_services.h"

#include "dictionary/data_context.h"
#include "platform/login_store.h"
#include "platform/task_rights.h"

#include <QPrinter>

namespace corvell {

ProgramServices::ProgramServices() = default;
ProgramServices::~ProgramServices() = default;

QString ProgramServices::lastVendorId() const
{
    // The mutex lets contexts on any thread read and set the id.
    QMutexLocker lock(&vendorLock_);
    return lastVendorId_;
}

void ProgramServices::setLastVendorId(const QString& id)
{
    QMutexLocker lock(&vendorLock_);
    lastVendorId_ = id;
}

CompanyTerms ProgramServices::companyTerms(DataContext& data) const
{
    CompanyTerms terms;
    // Without a Company file, or with no record in it, the terms keep their defaults and found
    // stays false.
    const LayoutPtr layout = data.catalog().find(u"Company");
    if (!layout)
        return terms;
    // Straight from the connection: the file manager would raise messages, and
    // its buffer may hold a record the caller is editing.
    Status s;
    StorageConnection* connection = data.connection(&s);
    std::vector<Row> rows;
    if (!connection || !connection->readPage(*layout, -1, Direction::Forward, nullptr, true, 1, &rows).ok() ||
        rows.empty())
        return terms;
    const RecordBuffer& company = rows.front().record;
    terms.taxRate1 = company.decimal(layout->fieldIndex(u"COM:TAXRATE1"));
    terms.taxRate2 = company.decimal(layout->fieldIndex(u"COM:TAXRATE2"));
    terms.shopFees = company.real(layout->fieldIndex(u"COM:SFEES"));
    terms.environmentFees = company.real(layout->fieldIndex(u"COM:ENVFEES"));
    terms.found = true;
    return terms;
}

void ProgramServices::beginSession(long long handle)
{
    // Zero means no session, so it cannot be pushed; the new handle becomes both the stack's front
    // and the current one.
    Q_ASSERT(handle != 0);
    loginStack_.prepend(handle);
    handle_ = handle;
}

// Falls back to the newest login still on the stack, or to 0 when none remains.
void ProgramServices::restoreSession() { handle_ = loginStack_.isEmpty() ? 0 : loginStack_.first(); }

void ProgramServices::endSession()
{
    // With no current session, nothing is logged out.
    if (handle_ == 0)
        return;
    if (logins_)
        logins_->logout(handle_);
    // Only the first occurrence of the handle leaves the stack; restoreSession() then picks the
    // next newest.
    loginStack_.removeOne(handle_);
    restoreSession();
}

unsigned ProgramServices::rights(const QString& procedure) const
{
    // No session or no login store grants nothing.
    return handle_ != 0 && logins_ ? logins_->allowed(handle_, procedure) : 0u;
}

bool ProgramServices::allows(unsigned right) const
{
    // Without a login store every right is allowed.
    if (!logins_)
        return true;
    // Every bit of `right` must be granted: asking for 3 when the procedure grants 1 fails.
    return (rights(QString::fromLatin1(task::kProcedure)) & right) == right;
}

QPrinter& ProgramServices::printer()
{
    // Made once, at high resolution, on first use, then reused by every later call.
    if (!printer_)
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

}  // namespace corvell
