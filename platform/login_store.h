// LoginStore: users, password hashes and rights per procedure, kept in an
// SQLite file of its own in the data directory (login_place.h says how it
// gets there), readable only as the data directory allows; when the data
// directory names a database server, in tables on that server instead
// (pg_login_store.h), shared by every workstation. Passwords are
// stored only as Argon2id hashes and need at least 8 characters; repeated
// wrong passwords make the next try wait longer. A name that is not a user's
// is counted, made to wait and hashed exactly like one that is, so nobody can
// tell which names exist. There is no built-in account: the first user is the
// supervisor, who has every right; a user added later may use the program
// ("Access" of Main, task_rights.h) and nothing more until granted. A list
// made before the named tasks existed gives them, once, to every user who had
// "Access" (the list records that this was done). Used from the frame's
// context only.
//
// A user list that cannot be read is reported as a failure, never as "no
// users": only a store that reads as empty may have its first user created.
#pragma once

#include "platform/status.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace corvell {

struct LoginUser {
    QString name;             // unique, matched without regard to case
    bool supervisor = false;  // every right, and may change the access settings
};

struct LoginAttempt {
    long long handle = 0;     // the session number; 0 when refused
    int waitMs = 0;           // refused: how long before the next try is accepted
    Status failure;           // the user list could not be read or written: no answer either way
};

// The time the store measures waits by, in milliseconds since the epoch. The
// program uses the system clock; tests hand in one they move themselves.
using LoginClock = std::function<long long()>;

class LoginStore {
public:
    static constexpr auto kFileName = "CorvellLogin.db";
    // Beside the list: one locked byte per open session (session_locks.h).
    static constexpr auto kSessionLockName = "CorvellLogin.lck";
    static constexpr unsigned kAllRights = 0xFFFFFFFFu;
    // The name under which the list records that the named tasks were given (grantTasksOnce).
    static constexpr auto kTaskRightsConversion = "task rights";
    static constexpr int kMinPasswordLength = 8;  // characters, for every new password
    // Hash cost: Interactive for the program; Minimal keeps tests quick.
    enum class HashCost { Interactive, Minimal };

    virtual ~LoginStore();
    // Opens (creating the file and its tables when missing) the store in
    // `directory`, or on the server it names, and fails when its tables cannot
    // be read. An empty `clock` is the system clock.
    static std::unique_ptr<LoginStore> open(const QString& directory, Status* status,
                                            HashCost cost = HashCost::Interactive, LoginClock clock = {});
    virtual void close() = 0;

    // Whether any user exists; a failure when the user list cannot be read.
    virtual Status hasUsers(bool* any) = 0;
    virtual Status users(QList<LoginUser>* users) = 0;
    // The first user: requires no user exists yet; refuses a short password.
    Status createSupervisor(const QString& name, const QString& password);
    // A further user, with "Access" to the program only; or a new password for
    // an existing one. requires: `by` is a supervisor's session.
    Status addUser(long long by, const QString& name, const QString& password);
    Status setPassword(long long by, const QString& name, const QString& password);
    // A new password for `name` without a session, for whoever may write the
    // list (the administration tool); the name's wait is lifted.
    Status resetPassword(const QString& name, const QString& password);

    // Checks the password; a success opens a session. Every try of a name,
    // known or not, is counted before the password is checked, in one
    // transaction with the check of its wait, so two workstations never try
    // at the same count; while the wait runs the name is refused whatever the
    // password. Every answer costs one password hash. A success first cleans
    // the sessions left by programs that were killed.
    LoginAttempt login(const QString& name, const QString& password);
    virtual void logout(long long handle) = 0;
    // The session's user, or an empty name for an unknown session.
    virtual LoginUser sessionUser(long long handle) = 0;

    // The rights mask of the session's user for `procedure`; 0 for an unknown session.
    virtual unsigned allowed(long long handle, const QString& procedure) = 0;
    // Sets a user's rights for a procedure. requires: `by` is a supervisor's session.
    Status setRights(long long by, const QString& user, const QString& procedure, unsigned mask);
    virtual unsigned rights(const QString& user, const QString& procedure) = 0;
    // The names of a procedure's rights, "|"-separated, as the access settings show them.
    virtual void setAccessNames(const QString& procedure, const QString& names) = 0;
    virtual QString accessNames(const QString& procedure) = 0;

protected:
    LoginStore(HashCost cost, LoginClock clock);
    // What each kind of store keeps its own way.
    // Stores a new user (`replace` false) or a new password for one (true, lifting the name's wait).
    virtual Status writeUser(const QString& name, const QString& hash, bool supervisor, bool replace) = 0;
    virtual bool isSupervisor(long long handle) = 0;
    // The wait still running for `name`, or the try counted; see login().
    virtual Status countTry(const QString& name, int* waitMs, int* failures, long long* userId, QByteArray* hash) = 0;
    virtual Status openSession(const QString& name, long long userId, long long* handle) = 0;
    virtual Status writeRights(const QString& user, const QString& procedure, unsigned mask) = 0;
    // Gives task::kTasks to every user whose mask for Main has "Access", unless
    // the list records that it did so before; records it, in one transaction.
    virtual Status grantTasksOnce() = 0;

    QString hash(const QString& password) const;
    long long now() const { return clock_(); }

private:
    Status storeUser(const QString& name, const QString& password, bool supervisor, bool replace);

    HashCost cost_;
    LoginClock clock_;
};

// Refuses a new password shorter than LoginStore::kMinPasswordLength characters, saying so.
Status checkNewPassword(const QString& password);

// The wait before the next try after `failures` wrong passwords in a row:
// none for the first two, then doubling from one second up to five minutes.
int loginWaitMs(int failures);

}  // namespace corvell
