// Transaction: a storage transaction as an object. Begin it, do the writes,
// commit; leaving the scope without a commit rolls every write back. Nested
// transactions join the outer one, and a rollback anywhere undoes it all.
#pragma once

#include "platform/storage_connection.h"

namespace corvell {

class Transaction {
public:
    explicit Transaction(StorageConnection& connection) : connection_(connection) {}
    ~Transaction()
    {
        if (active_)
            connection_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Status begin()
    {
        Status s = connection_.begin();
        active_ = s.ok();
        return s;
    }
    Status commit()
    {
        active_ = false;
        return connection_.commit();
    }
    void rollback()
    {
        if (active_)
            connection_.rollback();
        active_ = false;
    }

private:
    StorageConnection& connection_;
    bool active_ = false;
};

}  // namespace corvell
