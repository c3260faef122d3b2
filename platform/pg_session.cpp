#include "pg_session.h"

#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace corvell::pg {

namespace {
constexpr auto kLinkLost = "The connection to the database server was lost";
}

// ---- Result ----

Result::Result(pg_result* res) : res_(res) {}
Result::~Result()
{
    if (res_)
        PQclear(res_);
}
Result::Result(Result&& other) noexcept : res_(other.res_) { other.res_ = nullptr; }
Result& Result::operator=(Result&& other) noexcept
{
    if (this != &other) {
        if (res_)
            PQclear(res_);
        res_ = other.res_;
        other.res_ = nullptr;
    }
    return *this;
}

int Result::rows() const { return res_ ? PQntuples(res_) : 0; }
int Result::columns() const { return res_ ? PQnfields(res_) : 0; }
bool Result::isNull(int row, int column) const { return !res_ || PQgetisnull(res_, row, column); }

QString Result::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QString::fromUtf8(PQgetvalue(res_, row, column), PQgetlength(res_, row, column));
}

QByteArray Result::bytes(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QByteArray(PQgetvalue(res_, row, column), PQgetlength(res_, row, column));
}

int Result::length(int row, int column) const { return res_ ? PQgetlength(res_, row, column) : 0; }

QByteArrayView Result::utf8(int row, int column) const
{
    if (isNull(row, column))
        return {};
    return QByteArrayView(PQgetvalue(res_, row, column), PQgetlength(res_, row, column));
}

QByteArray Result::blob(int row, int column) const
{
    if (isNull(row, column))
        return {};
    size_t length = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res_, row, column)),
                                         &length);
    if (!raw)
        return {};
    QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(length));
    PQfreemem(raw);
    return out;
}

// Both read the server's text by std::from_chars: the same correctly rounded
// values as strtoll/strtod, at a fraction of their cost, for every cell of a page.
long long Result::toLongLong(int row, int column) const
{
    if (isNull(row, column))
        return 0;
    const char* text = PQgetvalue(res_, row, column);
    long long n = 0;
    (void)std::from_chars(text, text + PQgetlength(res_, row, column), n);
    return n;
}

double Result::toDouble(int row, int column) const
{
    if (isNull(row, column))
        return 0;
    const char* text = PQgetvalue(res_, row, column);
    const int length = PQgetlength(res_, row, column);
    double d = 0;
    const auto [end, error] = std::from_chars(text, text + length, d);
    if (error == std::errc::result_out_of_range || end != text + length)
        return std::strtod(text, nullptr);  // what from_chars leaves: "Infinity", "-Infinity", "NaN", overflow
    return d;
}

long long Result::affected() const
{
    if (!res_)
        return 0;
    const char* n = PQcmdTuples(res_);
    return (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
}

// ---- status mapping ----

Status statusOf(const QByteArray& state, const QString& text)
{
    using K = Status::Kind;
    K kind = K::Io;
    if (state == "23505")
        kind = K::DuplicateKey;
    else if (state == "55P03" || state == "40001" || state == "40P01")
        kind = K::Busy;
    else if (state == "25006")
        kind = K::ReadOnly;
    else if (state == "42P01")
        kind = K::NoFile;
    else if (state == "57014")
        kind = K::Cancelled;
    QString shown = text.trimmed();
    // The server ended the session (shut down, restarted, or a supervisor ended it).
    if ((state.startsWith("57P0") || state.startsWith("08")) && !shown.startsWith(QLatin1String(kLinkLost)))
        shown = QStringLiteral("%1: %2").arg(QLatin1String(kLinkLost), shown);
    if (!state.isEmpty())
        shown += QStringLiteral(" (SQLSTATE %1)").arg(QString::fromLatin1(state));
    return Status::make(kind, 0, shown);
}

QByteArray paramText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? "t" : "f";
    case QMetaType::Double:
    case QMetaType::Float: return QByteArray::number(value.toDouble(), 'g', 17);
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QDateTime: return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    case QMetaType::QByteArray: return "\\x" + value.toByteArray().toHex();
    default: return value.toString().toUtf8();
    }
}

// ---- Session ----

namespace {

// What a shop's server setting may say: where the server is, which database
// and role, how the link is secured, how long to wait and the name the server
// shows for the session. Anything else could change what the engine relies on
// (the text encoding, the session's settings, a service file's contents), so
// it is refused rather than passed on.
constexpr const char* kSettingKeywords[] = {"host", "hostaddr", "port", "dbname", "user", "sslmode", "sslcert",
                                            "sslkey", "sslrootcert", "sslcrl", "sslcrldir", "connect_timeout",
                                            "application_name"};
// Secrets: never in a setting that others may read.
constexpr const char* kSecretKeywords[] = {"password", "sslpassword"};

bool listed(const char* keyword, const auto& list)
{
    for (const char* k : list)
        if (std::strcmp(k, keyword) == 0)
            return true;
    return false;
}

struct ConnInfo {
    QString host;
    QString port;
    bool password = false;
    bool parsed = false;
    QStringList refused;  // keywords the setting may not use (never their values)
    QStringList others;   // every other value the setting gives (database, user, ...)
    std::vector<std::pair<QByteArray, QByteArray>> given;  // the setting's allowed keywords and values
};

ConnInfo parseConnection(const QString& connection)
{
    ConnInfo info;
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.toUtf8().constData(), &err);
    if (err)
        PQfreemem(err);
    if (!options)
        return info;
    info.parsed = true;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        if (listed(o->keyword, kSecretKeywords)) {
            info.password = true;
            continue;
        }
        if (!listed(o->keyword, kSettingKeywords)) {
            info.refused << QString::fromLatin1(o->keyword);
            continue;
        }
        info.given.emplace_back(QByteArray(o->keyword), QByteArray(o->val));
        if (std::strcmp(o->keyword, "host") == 0 || (std::strcmp(o->keyword, "hostaddr") == 0 && info.host.isEmpty()))
            info.host = QString::fromUtf8(o->val);
        else if (std::strcmp(o->keyword, "port") == 0)
            info.port = QString::fromUtf8(o->val);
        else if (o->val[0] != '\0')
            info.others << QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    return info;
}

// Why `conn` could not connect, without the database or user it names (`hidden`).
QString whyNot(PGconn* conn, const QStringList& hidden)
{
    QString why = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
    // libpq's first line says why (refused, no such database, timeout) after
    // naming the socket or host; later lines are hints.
    const QStringList lines = why.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    why = lines.isEmpty() ? QString() : lines.first().trimmed();
    if (const qsizetype failed = why.indexOf(QLatin1String("failed: ")); failed >= 0)
        why = why.mid(failed + 8).trimmed();
    why.replace(QLatin1String("FATAL:  "), QString());
    // The server may quote the database or user it refused: only host and port are shown.
    for (const QString& value : hidden)
        why.replace(value, QStringLiteral("..."));
    return why;
}

}  // namespace

QString Session::placeOf(const QString& connection)
{
    const ConnInfo info = parseConnection(connection);
    const QString host = info.host.isEmpty() ? QStringLiteral("localhost") : info.host;
    const QString port = info.port.isEmpty() ? QStringLiteral("5432") : info.port;
    return host + QLatin1Char(':') + port;
}

bool Session::hasPassword(const QString& connection)
{
    return parseConnection(connection).password;
}

Session::~Session() { close(); }
Session::Session(Session&& other) noexcept
    : conn_(other.conn_), prepared_(std::move(other.prepared_)), queue_(std::move(other.queue_)),
      beginQueued_(other.beginQueued_), transactionLost_(other.transactionLost_), mustReconnect_(other.mustReconnect_),
      reconnecting_(other.reconnecting_),
      restore_(std::move(other.restore_)), hidden_(std::move(other.hidden_)), place_(std::move(other.place_)),
      setting_(std::move(other.setting_))
{
    other.conn_ = nullptr;
    other.queue_.clear();
    other.beginQueued_ = false;
}
Session& Session::operator=(Session&& other) noexcept
{
    if (this != &other) {
        close();
        conn_ = other.conn_;
        prepared_ = std::move(other.prepared_);
        queue_ = std::move(other.queue_);
        beginQueued_ = other.beginQueued_;
        transactionLost_ = other.transactionLost_;
        mustReconnect_ = other.mustReconnect_;
        reconnecting_ = other.reconnecting_;
        restore_ = std::move(other.restore_);
        hidden_ = std::move(other.hidden_);
        place_ = std::move(other.place_);
        setting_ = std::move(other.setting_);
        other.conn_ = nullptr;
        other.queue_.clear();
        other.beginQueued_ = false;
    }
    return *this;
}

void Session::close()
{
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
    queue_.clear();
    beginQueued_ = false;
    transactionLost_ = false;
    mustReconnect_ = false;
    reconnecting_ = false;
}

QString Session::refusal(const QString& connection)
{
    const ConnInfo info = parseConnection(connection);
    if (!info.parsed)
        return QStringLiteral("The server setting is not a valid connection string.");
    if (info.password)
        return QStringLiteral("The server setting may not hold a password; use the server's password file or local "
                              "authentication.");
    if (!info.refused.isEmpty())
        return QStringLiteral("The server setting may not use %1: it names the server and the database with host, "
                              "hostaddr, port, dbname and user, and may add sslmode, sslcert, sslkey, sslrootcert, "
                              "sslcrl, sslcrldir, connect_timeout and application_name.")
            .arg(info.refused.join(QStringLiteral(", ")));
    return {};
}

Session Session::connect(const QString& connection, Status* status)
{
    Session session;
    const ConnInfo info = parseConnection(connection);
    if (const QString refused = refusal(connection); !refused.isEmpty()) {
        *status = Status::make(Status::Kind::Io, 0, refused);
        return session;
    }
    // The engine's own defaults, which the setting may change...
    std::vector<std::pair<QByteArray, QByteArray>> given{
        {"connect_timeout", QByteArray::number(kConnectTimeoutSeconds)}, {"application_name", "corvell"}};
    for (const auto& kv : info.given) {
        auto same = std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == kv.first; });
        if (same != given.end())
            same->second = kv.second;
        else
            given.push_back(kv);
    }
    // ...and what it relies on, whatever the server's or the role's defaults:
    // text in UTF-8; each statement sees what was committed before it
    // (numbering reads the largest number after its lock's wait); a link that
    // drops silently is noticed within seconds (keepalives on an idle link,
    // and a limit on unacknowledged data while a statement runs).
    given.push_back({"client_encoding", "UTF8"});
    given.push_back({"options", "-c default_transaction_isolation=read\\ committed"});
    given.push_back({"keepalives", "1"});
    given.push_back({"keepalives_idle", QByteArray::number(kKeepaliveIdleSeconds)});
    given.push_back({"keepalives_interval", QByteArray::number(kKeepaliveIntervalSeconds)});
    given.push_back({"keepalives_count", QByteArray::number(kKeepaliveCount)});
    given.push_back({"tcp_user_timeout", QByteArray::number(kUnacknowledgedMs)});
    std::vector<const char*> keywords, values;
    for (const auto& [k, v] : given) {
        keywords.push_back(k.constData());
        values.push_back(v.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The setting's values are taken as they are: a dbname is a name, never a further connection string.
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    QStringList hidden;
    for (const QString& value : info.others)
        if (value.size() > 1 && value != info.host && value != info.port)
            hidden << value;
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        const QString why = whyNot(conn, hidden);
        if (conn)
            PQfinish(conn);
        *status = Status::make(Status::Kind::Io, 0,
                               QStringLiteral("Cannot reach the database server at %1%2")
                                   .arg(placeOf(connection), why.isEmpty() ? QString() : QStringLiteral(": ") + why));
        return session;
    }
    session.conn_ = conn;
    session.hidden_ = hidden;
    session.place_ = placeOf(connection);
    session.setting_ = connection;
    // Notices (e.g. "there is no transaction in progress") are not failures; keep them off stderr.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    *status = Status::good();
    return session;
}

Status Session::failureOf(pg_result* res) const
{
    if (!res)
        return Status::make(Status::Kind::Io, 0, QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    QString text = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQresultErrorMessage(res));
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn_));
    if (PQstatus(conn_) == CONNECTION_BAD && !state)
        text = QStringLiteral("%1: %2").arg(QLatin1String(kLinkLost), text.trimmed());
    return statusOf(state ? QByteArray(state) : QByteArray(), text);
}

namespace {

bool succeeded(pg_result* res)
{
    if (!res)
        return false;
    const ExecStatusType st = PQresultStatus(res);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY;
}

struct ParamArrays {
    std::vector<QByteArray> texts;
    std::vector<const char*> values;
    explicit ParamArrays(const Params& params)
    {
        texts.reserve(params.size());
        values.reserve(params.size());
        for (const QVariant& p : params) {
            if (!p.isValid() || p.isNull()) {
                texts.emplace_back();
                values.push_back(nullptr);
            } else {
                texts.push_back(paramText(p));
                values.push_back(texts.back().constData());
            }
        }
    }
};

}  // namespace

Status Session::exec(const QString& sql)
{
    if (Status s = ready(); !s.ok())
        return s;
    // Several statements in one text go by the simple protocol, which a pipeline cannot carry.
    if (Status s = flush(); !s.ok())
        return s;
    const bool inTransactionBefore = inTransaction();
    pg_result* res = PQexec(conn_, sql.toUtf8().constData());
    Result owner(res);
    return succeeded(res) ? Status::good() : noteFailure(failureOf(res), inTransactionBefore);
}

Status Session::exec(const QString& sql, const Params& params, Result* result)
{
    return run({QByteArray(), sql.toUtf8(), params}, result);
}

Status Session::execPrepared(const QByteArray& name, const QString& sql, const Params& params, Result* result)
{
    return run({name, isPrepared(name) ? QByteArray() : sql.toUtf8(), params}, result);
}

void Session::defer(const QString& sql) { queue_.push_back({QByteArray(), sql.toUtf8(), {}}); }

void Session::deferPrepared(const QByteArray& name, const QString& sql, const Params& params)
{
    queue_.push_back({name, prepared_.contains(name) ? QByteArray() : sql.toUtf8(), params});
}

Status Session::flush()
{
    if (queue_.empty())
        return Status::good();
    if (Status s = ready(); !s.ok()) {
        queue_.clear();
        beginQueued_ = false;
        return s;
    }
    const bool inTransactionBefore = inTransaction();
    return noteFailure(runQueued(nullptr, nullptr), inTransactionBefore);
}

Status Session::execPrepared(const QByteArray& name, const std::function<QString()>& sql, const Params& params,
                             Result* result)
{
    // The link first: a session joined again has nothing prepared, and the text is needed.
    if (Status s = ready(); !s.ok())
        return s;
    return runReady({name, prepared_.contains(name) ? QByteArray() : sql().toUtf8(), params}, result);
}

Status Session::run(Command command, Result* result)
{
    if (Status s = ready(); !s.ok())
        return s;
    return runReady(std::move(command), result);
}

Status Session::runReady(Command command, Result* result)
{
    const bool inTransactionBefore = inTransaction();
    return noteFailure(queue_.empty() ? runOne(command, result) : runQueued(&command, result), inTransactionBefore);
}

bool Session::linkLost() const
{
    return conn_ && (mustReconnect_ || reconnecting_ || PQstatus(conn_) == CONNECTION_BAD);
}

Status Session::lostTransaction() const
{
    return Status::make(Status::Kind::Io, 0,
                        QStringLiteral("%1; the work in progress was not saved.").arg(QLatin1String(kLinkLost)));
}

Status Session::ready()
{
    if (!conn_)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("Not connected to the database server"));
    if (transactionLost_)
        return lostTransaction();
    // An action starts: a session the server ended meanwhile (a restart, a
    // supervisor) has said so on its socket, and is joined again before the
    // action's first statement, so the action goes through.
    if (!linkLost() && queue_.empty() && PQtransactionStatus(conn_) == PQTRANS_IDLE)
        (void)checkIdleLink();
    if (!linkLost())
        return Status::good();
    if (!queue_.empty()) {
        // What is queued (a BEGIN, a transaction's first steps) was meant for the session that is gone.
        const bool transaction = beginQueued_ || inTransaction();
        queue_.clear();
        beginQueued_ = false;
        if (transaction) {
            transactionLost_ = true;
            return lostTransaction();
        }
    }
    return reconnect();
}

Status Session::noteFailure(Status failure, bool inTransactionBefore)
{
    if (failure.ok() || !conn_)
        return failure;
    // The server may say that it ends the session before libpq has seen the link close.
    if (PQstatus(conn_) == CONNECTION_BAD || failure.driverText().startsWith(QLatin1String(kLinkLost))) {
        mustReconnect_ = true;
        if (inTransactionBefore)
            transactionLost_ = true;
    }
    return failure;
}

Status Session::reconnect()
{
    if (!conn_)
        return Status::make(Status::Kind::Io, 0, QStringLiteral("Not connected to the database server"));
    // Never under a transaction that went with the old session: its next steps would run without it.
    if (transactionLost_)
        return lostTransaction();
    // The same setting, the same session settings; everything the old session held is gone.
    reconnecting_ = false;
    PQreset(conn_);
    return afterReset();
}

bool Session::reconnectStart()
{
    if (!conn_ || transactionLost_ || reconnecting_)
        return false;
    reconnecting_ = PQresetStart(conn_) == 1;
    if (!reconnecting_)
        mustReconnect_ = true;  // a statement tries at once, the caller again later
    return reconnecting_;
}

Session::Poll Session::reconnectPoll()
{
    if (!reconnecting_ || !conn_)
        return Poll::Superseded;
    switch (PQresetPoll(conn_)) {
    case PGRES_POLLING_READING: return Poll::Read;
    case PGRES_POLLING_WRITING: return Poll::Write;
    case PGRES_POLLING_OK: reconnecting_ = false; return Poll::Done;
    default: reconnecting_ = false; mustReconnect_ = true; return Poll::Failed;
    }
}

Status Session::reconnectFinish() { return afterReset(); }

int Session::socket() const { return conn_ ? PQsocket(conn_) : -1; }

Status Session::afterReset()
{
    prepared_.clear();
    queue_.clear();
    beginQueued_ = false;
    transactionLost_ = false;
    mustReconnect_ = true;
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString why = whyNot(conn_, hidden_);
        return Status::make(Status::Kind::Io, 0,
                            QStringLiteral("%1, and the server at %2 cannot be reached again yet%3")
                                .arg(QLatin1String(kLinkLost), place_, why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    mustReconnect_ = false;
    if (restore_) {
        if (Status s = restore_(); !s.ok()) {
            mustReconnect_ = true;  // tried again, whole, on the next statement
            return s;
        }
    }
    return Status::good();
}

bool Session::checkIdleLink()
{
    if (!conn_)
        return false;
    if (linkLost())
        return true;
    if (!queue_.empty() || PQisBusy(conn_))
        return false;
    const bool inTransactionBefore = inTransaction();
    // Only what is there already: the server's last words (taken as a notice) and then the link's end.
    for (int read = 0; read < 4; ++read) {
        pollfd waiting{PQsocket(conn_), POLLIN, 0};
        if (waiting.fd < 0 || ::poll(&waiting, 1, 0) <= 0)
            break;
        if (PQconsumeInput(conn_) == 0 || PQstatus(conn_) == CONNECTION_BAD) {
            // A transaction left open between its steps went with the session: its owner hears so.
            if (inTransactionBefore)
                transactionLost_ = true;
            return true;
        }
    }
    while (PGnotify* n = PQnotifies(conn_))
        PQfreemem(n);
    return false;
}

Status Session::runOne(const Command& command, Result* result)
{
    ParamArrays p(command.params);
    const int n = int(command.params.size());
    pg_result* res = nullptr;
    if (command.name.isEmpty()) {
        res = PQexecParams(conn_, command.sql.constData(), n, nullptr, p.values.data(), nullptr, nullptr, 0);
    } else {
        if (!prepared_.contains(command.name)) {
            pg_result* prepared = PQprepare(conn_, command.name.constData(), command.sql.constData(), n, nullptr);
            Result preparedOwner(prepared);
            if (!succeeded(prepared))
                return failureOf(prepared);
            prepared_.insert(command.name);
        }
        res = PQexecPrepared(conn_, command.name.constData(), n, p.values.data(), nullptr, nullptr, 0);
    }
    Result owner(res);
    if (!succeeded(res))
        return failureOf(res);
    if (result)
        *result = std::move(owner);
    return Status::good();
}

Status Session::runQueued(Command* last, Result* result)
{
    std::vector<Command> commands = std::move(queue_);
    queue_.clear();
    beginQueued_ = false;
    if (last)
        commands.push_back(std::move(*last));
    // What the server answers, in order: a prepare (for a name this session
    // has not prepared yet) and then the statement itself, for each command.
    struct Answer {
        size_t command;
        bool prepare;
    };
    std::vector<Answer> answers;
    if (PQenterPipelineMode(conn_) != 1)
        return failureOf(nullptr);
    bool sent = true;
    for (size_t i = 0; i < commands.size() && sent; ++i) {
        const Command& c = commands[i];
        const int n = int(c.params.size());
        ParamArrays p(c.params);
        if (c.name.isEmpty()) {
            sent = PQsendQueryParams(conn_, c.sql.constData(), n, nullptr, p.values.data(), nullptr, nullptr, 0) == 1;
        } else {
            if (!prepared_.contains(c.name)) {
                sent = PQsendPrepare(conn_, c.name.constData(), c.sql.constData(), n, nullptr) == 1;
                if (!sent)
                    break;
                prepared_.insert(c.name);  // taken back below when the server refuses it
                answers.push_back({i, true});
            }
            sent = PQsendQueryPrepared(conn_, c.name.constData(), n, p.values.data(), nullptr, nullptr, 0) == 1;
        }
        if (sent)
            answers.push_back({i, false});
    }
    Status first = sent ? Status::good() : failureOf(nullptr);
    if (PQpipelineSync(conn_) != 1 && first.ok())
        first = failureOf(nullptr);
    // Each command's answer is followed by a null; the pipeline's end is a sync.
    size_t at = 0;
    for (;;) {
        pg_result* res = PQgetResult(conn_);
        if (!res) {
            if (PQstatus(conn_) == CONNECTION_BAD || at >= answers.size()) {
                if (first.ok())
                    first = failureOf(nullptr);
                break;
            }
            ++at;
            continue;
        }
        Result owner(res);
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_PIPELINE_SYNC)
            break;
        if (at >= answers.size())
            continue;
        const Answer& answer = answers[at];
        if (st == PGRES_PIPELINE_ABORTED || !succeeded(res)) {
            if (st != PGRES_PIPELINE_ABORTED && first.ok())
                first = failureOf(res);
            if (answer.prepare)
                prepared_.remove(commands[answer.command].name);
            continue;
        }
        if (last && result && !answer.prepare && answer.command + 1 == commands.size())
            *result = std::move(owner);
    }
    (void)PQexitPipelineMode(conn_);
    return first;
}

Status Session::dropPrepared()
{
    if (prepared_.isEmpty() && queue_.empty())
        return Status::good();
    // DEALLOCATE cannot run inside an aborted transaction; the names are then
    // dropped at rollback's end by the caller retrying.
    Status s = exec(QStringLiteral("DEALLOCATE ALL"));
    if (s.ok())
        prepared_.clear();
    return s;
}

Status Session::begin()
{
    // A new transaction starts on a link that is there: connected again first when it was lost.
    if (queue_.empty())
        if (Status s = ready(); !s.ok())
            return s;
    if (queue_.empty())
        beginQueued_ = true;
    defer(QStringLiteral("BEGIN"));
    return Status::good();
}

Status Session::commit()
{
    if (transactionLost_) {
        transactionLost_ = false;
        queue_.clear();
        beginQueued_ = false;
        return lostTransaction();
    }
    if (beginQueued_ && queue_.size() == 1) {
        queue_.clear();
        beginQueued_ = false;
        return Status::good();
    }
    const Status s = exec(QStringLiteral("COMMIT"), {});
    transactionLost_ = false;  // the transaction ended, whatever became of it
    return s;
}

Status Session::rollback()
{
    // Whatever is queued belongs to the transaction being undone.
    const bool reached = !beginQueued_;
    queue_.clear();
    beginQueued_ = false;
    // A transaction whose link was lost ended with its session.
    if (transactionLost_ || linkLost()) {
        transactionLost_ = false;
        return Status::good();
    }
    return reached ? exec(QStringLiteral("ROLLBACK"), {}) : Status::good();
}

bool Session::inTransaction() const
{
    if (!conn_)
        return false;
    if (beginQueued_)
        return true;
    const PGTransactionStatusType t = PQtransactionStatus(conn_);
    return t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

bool Session::transactionFailed() const
{
    return conn_ && PQtransactionStatus(conn_) == PQTRANS_INERROR;
}

int Session::backendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

}  // namespace corvell::pg
