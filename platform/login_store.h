// LoginStore: users, password hashes and rights per procedure, kept in an
// SQLite file of its own in the program's directory. Passwords are stored only
// as Argon2id hashes; repeated wrong passwords make a user wait longer before
// the next try. There is no built-in account: the first user is the
// supervisor, who has every right. Used from the frame's context only.
//
// A user list that cannot be read is reported as a failure, never as "no
// users": only a store that reads as empty may have its first user created.
#pragma once

#include "platform/sqlite_database.h"
#include "platform/status.h"

#include <QList>
#include <QString>
#include <memory>

namespace corvell {

struct LoginUser {
    QString name;             // unique, matched without regard to case
    bool supervisor = false;  // every right, and may change the access settings
};

struct LoginAttempt {
    long long handle = 0;     // the session number; 0 when refused
    int waitMs = 0;           // refused: how long before the next try is accepted
};

class LoginStore {
public:
    static constexpr auto kFileName = "CorvellLogin.db";
    static constexpr unsigned kAllRights = 0xFFFFFFFFu;
    // Hash cost: Interactive for the program; Minimal keeps tests quick.
    enum class HashCost { Interactive, Minimal };

    ~LoginStore();
    // Opens (creating the file and its tables when missing) the store in
    // `directory`, and fails when its tables cannot be read.
    static std::unique_ptr<LoginStore> open(const QString& directory, Status* status,
                                            HashCost cost = HashCost::Interactive);
    void close();

    // Whether any user exists; a failure when the user list cannot be read.
    Status hasUsers(bool* any);
    Status users(QList<LoginUser>* users);
    // The first user: requires no user exists yet; refuses an empty password.
    Status createSupervisor(const QString& name, const QString& password);
    // A further user, or a new password for an existing one. requires: `by` is a supervisor's session.
    Status addUser(long long by, const QString& name, const QString& password);
    Status setPassword(long long by, const QString& name, const QString& password);

    // Checks the password; a success opens a session. A user with recent wrong
    // passwords is refused without checking until the wait has passed.
    LoginAttempt login(const QString& name, const QString& password);
    void logout(long long handle);
    // The session's user, or an empty name for an unknown session.
    LoginUser sessionUser(long long handle);

    // The rights mask of the session's user for `procedure`; 0 for an unknown session.
    unsigned allowed(long long handle, const QString& procedure);
    // Sets a user's rights for a procedure. requires: `by` is a supervisor's session.
    Status setRights(long long by, const QString& user, const QString& procedure, unsigned mask);
    unsigned rights(const QString& user, const QString& procedure);
    // The names of a procedure's rights, "|"-separated, as the access settings show them.
    void setAccessNames(const QString& procedure, const QString& names);
    QString accessNames(const QString& procedure);

private:
    LoginStore(sqlite::Database db, HashCost cost) : db_(std::move(db)), cost_(cost) {}
    Status storeUser(const QString& name, const QString& password, bool supervisor, bool replace);
    bool isSupervisor(long long handle);
    QString hash(const QString& password) const;

    sqlite::Database db_;
    HashCost cost_;
};

// The wait before the next try after `failures` wrong passwords in a row:
// none for the first two, then doubling from one second up to five minutes.
int loginWaitMs(int failures);

}  // namespace corvell
