// Statement: one prepared SQLite statement as an object, finalized by its
// destructor. Values are always bound, never spliced into the SQL: QString
// as text, double as real, anything else as an integer. Internal to platform/.
#pragma once

#include "platform/sqlite_database.h"
#include "platform/status.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace corvell::sqlite {

class Statement {
public:
    // `persistent`: kept prepared for many uses (a connection's statement cache).
    Statement(const Database& db, const QString& sql, bool persistent = false);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Good when the statement is ready; else why preparing failed.
    const Status& status() const { return status_; }
    bool ready() const { return stmt_ != nullptr; }

    void bind(int index, const QVariant& value);
    void bindInteger(int index, long long value);

    // SQLITE_ROW or SQLITE_DONE; anything else is a failure that failure() describes.
    int step();
    // Runs the statement to its end, passing over any rows: good, or why it failed.
    Status run();
    // Ready to run again: the result is reset and the bound values cleared.
    void reset();
    // The Status of the last failed step (or of preparing).
    Status failure() const;

    long long integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArrayView utf8(int column) const;  // the text as stored, valid until the next step
    // How many virtual machine steps the last run took (for progress estimates).
    int machineSteps() const;

    // Resets the statement when the scope that used it ends.
    class Use {
    public:
        explicit Use(Statement& s) : s_(s) {}
        ~Use() { s_.reset(); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Statement& s_;
    };

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    Status status_;
};

}  // namespace corvell::sqlite
