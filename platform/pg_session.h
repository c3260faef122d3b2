// PgSession: one connection to the database server as an object (closed by
// its destructor), with text-parameter statements, prepared statements cached
// by name, and the one mapping from the server's SQLSTATE codes to Status.
// Every part of the platform that talks to the server goes through it. Not
// thread-safe: one thread at a time. Internal to platform/.
//
// Statements whose rows nobody reads (BEGIN, a savepoint, a lock, a booking)
// can be queued to travel with the next statement: the queue and that
// statement go to the server as one pipeline, in one round trip.
//
// The connection string is never shown or logged: failures name the host and
// port only, and statement failures carry the server's own message.
#pragma once

#include "platform/status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QSet>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace corvell::pg {

// The result of one statement: rows of text cells (the server's text format).
class Result {
public:
    Result() = default;
    explicit Result(pg_result* res);
    ~Result();
    Result(Result&& other) noexcept;
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;  // the cell's raw text
    int length(int row, int column) const;        // its length in bytes (0 when null)
    QByteArrayView utf8(int row, int column) const;  // the same without a copy, while the result lives
    QByteArray blob(int row, int column) const;   // a bytea cell, unescaped
    long long toLongLong(int row, int column) const;  // 0 when null
    double toDouble(int row, int column) const;       // 0 when null
    // Rows changed by an INSERT/UPDATE/DELETE.
    long long affected() const;

private:
    pg_result* res_ = nullptr;
};

// A statement's parameters, in the server's text format; a null QVariant is SQL NULL.
using Params = std::vector<QVariant>;

class Session {
public:
    static constexpr int kConnectTimeoutSeconds = 5;
    // A link that drops without a word is noticed within about 20 seconds:
    // probes after 10 s idle, every 3 s, 3 unanswered end it; data the server
    // has not acknowledged within 20 s ends it too.
    static constexpr int kKeepaliveIdleSeconds = 10;
    static constexpr int kKeepaliveIntervalSeconds = 3;
    static constexpr int kKeepaliveCount = 3;
    static constexpr int kUnacknowledgedMs = 20000;

    Session() = default;
    ~Session();
    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects with the keyword/value `connection` string, refused (see
    // refusal()) when it says more than where and as whom to connect. The
    // session's text encoding, isolation level and keepalives are the
    // engine's, whatever the server's defaults. On failure the session stays
    // closed and `status` names the host and port only.
    static Session connect(const QString& connection, Status* status);
    bool isOpen() const { return conn_ != nullptr; }
    void close();

    // "host:port" of the server this session reaches (or would reach): for messages.
    static QString placeOf(const QString& connection);
    // True when the connection string has a password keyword (password, sslpassword).
    static bool hasPassword(const QString& connection);
    // Why the setting `connection` cannot be used (not a connection string, a
    // secret in it, a keyword other than host, hostaddr, port, dbname, user,
    // the SSL mode and files, connect_timeout and application_name), naming
    // keywords but never values; empty when it can.
    static QString refusal(const QString& connection);

    // Runs SQL without parameters (several statements are allowed).
    Status exec(const QString& sql);
    // Runs one statement with text parameters; `result` (may be null) receives its rows.
    Status exec(const QString& sql, const Params& params, Result* result = nullptr);
    // Runs the statement prepared under `name`, preparing it from `sql` the
    // first time (the cache lives as long as the session).
    Status execPrepared(const QByteArray& name, const QString& sql, const Params& params,
                        Result* result = nullptr);
    // False once the link is known lost: the next statement connects again, with nothing prepared.
    // The same with the text made only when it is needed (the first use, or
    // the first after the session was joined again).
    Status execPrepared(const QByteArray& name, const std::function<QString()>& sql, const Params& params,
                        Result* result = nullptr);
    bool isPrepared(const QByteArray& name) const { return !linkLost() && prepared_.contains(name); }
    // Forgets every prepared statement (after the tables they read changed shape).
    Status dropPrepared();

    // Queues one statement whose rows are not wanted, to be sent with the next
    // statement this session runs (or by flush()). When a queued statement
    // fails, the statement it travels with reports that failure, and neither
    // it nor anything queued after the failure runs: the transaction is then
    // failed, as after any failed statement.
    void defer(const QString& sql);
    void deferPrepared(const QByteArray& name, const QString& sql, const Params& params);
    // Sends what is queued, alone; good when nothing is.
    Status flush();

    // Transactions; the helpers map failures like every other statement.
    // BEGIN is queued (it never waits), so it costs no round trip of its own;
    // a transaction that ran nothing ends without reaching the server.
    Status begin();
    Status commit();
    Status rollback();
    // True while a transaction is open on this session (or its BEGIN is queued).
    bool inTransaction() const;
    // True when the last failure left the session's transaction aborted.
    bool transactionFailed() const;

    // A lost link (the server restarted, ended the session, or the network
    // dropped it): a session the server ended while idle has said so on its
    // socket, which each action's first statement looks at; otherwise the
    // statement that finds the loss reports it, in those words. Outside a
    // transaction the statement connects again first and runs the owner's
    // `restore` (its settings, its locks); inside one, every statement and the
    // commit fail until commit() or rollback() ends it, so the transaction is
    // reported as failed, never half-saved.
    void setRestore(std::function<Status()> restore) { restore_ = std::move(restore); }
    // The setting this session was made from (it holds no secret: connect() refuses those).
    QString setting() const { return setting_; }
    // True when the session knows its link is gone (it connects again on its next statement).
    bool linkLost() const;
    // Connects again now, with the same setting, and restores; refused while a lost transaction waits.
    Status reconnect();
    // The same, step by step, for a caller with an event loop: reconnectStart()
    // (false when it cannot start), then reconnectPoll() each time the socket
    // is ready as the last answer asked (first: to write), until Done (then
    // reconnectFinish() restores) or Failed. Superseded: a statement connected
    // at once meanwhile.
    enum class Poll { Read, Write, Done, Failed, Superseded };
    bool reconnectStart();
    Poll reconnectPoll();
    Status reconnectFinish();
    // The socket of the link (-1 when there is none), for a caller that waits on it.
    int socket() const;
    // True while a transaction that lost its link waits for commit() or rollback().
    bool transactionLost() const { return transactionLost_; }
    // Reads what the server sent while nothing ran (a notice, the end of the
    // session); true when the link turned out to be gone.
    bool checkIdleLink();

    // The server's process id of this session (for tests and diagnostics).
    int backendPid() const;
    // The raw connection, for what the session does not wrap (COPY).
    // requires: nothing queued (flush() first).
    pg_conn* get() const { return conn_; }

private:
    // One statement: prepared under `name`, or unnamed when `name` is empty.
    struct Command {
        QByteArray name;
        QByteArray sql;
        Params params;
    };
    Status failureOf(pg_result* res) const;
    Status runOne(const Command& command, Result* result);
    // Sends the queue and then `last` (may be null) as one pipeline; `result`
    // receives the rows of `last`.
    Status runQueued(Command* last, Result* result);
    Status run(Command command, Result* result);
    Status runReady(Command command, Result* result);  // run() once ready() said yes
    // Before a statement: connects again when the link is known lost and no
    // transaction is in the way; the failure to report when it cannot.
    Status ready();
    // After a statement that failed: notes a transaction whose link was lost.
    Status noteFailure(Status failure, bool inTransactionBefore);
    Status lostTransaction() const;
    // What every way of connecting again does once libpq has a new link (or failed to make one).
    Status afterReset();

    pg_conn* conn_ = nullptr;
    QSet<QByteArray> prepared_;  // names prepared on the server
    std::vector<Command> queue_;
    bool beginQueued_ = false;  // queue_ starts with a BEGIN the server has not seen
    bool transactionLost_ = false;  // a transaction's link was lost; refused until commit/rollback
    bool mustReconnect_ = false;    // the link is up, but restoring the owner's state failed
    bool reconnecting_ = false;     // reconnectStart() ran; reconnectPoll() goes on
    std::function<Status()> restore_;
    QStringList hidden_;  // the setting's database and user, never shown in a message
    QString place_;       // "host:port", for messages
    QString setting_;     // the setting connected with, for another session of the same kind
};

// The Status for a failed statement with SQLSTATE `state` and the server's
// message `text`: 23505 DuplicateKey; 55P03 (lock timeout), 40001 and 40P01
// Busy; 25006 ReadOnly; 42P01 NoFile; 57014 (cancelled) Cancelled; anything
// else Io with the message as its driver text.
Status statusOf(const QByteArray& state, const QString& text);

// Text for a parameter: booleans as t/f, doubles exactly, dates as ISO, byte arrays
// as bytea hex (\\x...), anything else as its text.
QByteArray paramText(const QVariant& value);

}  // namespace corvell::pg
