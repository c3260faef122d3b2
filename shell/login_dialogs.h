// The login library's screens: the first-user screen (the supervisor's name and
// password, typed twice), the login screen, and the access settings where a
// supervisor adds users, sets passwords and grants a procedure's named rights.
// Each opens without a nested event loop and reports through a callback.
// Passwords are never logged or shown. The screens use loginScreenFont().
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

namespace corvell {

class LoginStore;

// The supervisor's account, asked for when the store has no user yet, and,
// when `askCompany`, the company's name beside it (a new installation has none).
class FirstUserDialog : public QDialog {
    Q_OBJECT
public:
    FirstUserDialog(LoginStore& store, bool askCompany, QWidget* parent = nullptr);
    // Logged in as the new supervisor; 0 when cancelled.
    long long handle() const { return handle_; }
    // The company's name as typed, without blanks around it; empty unless asked.
    QString companyName() const;
    void accept() override;

    // The most characters a company's name holds.
    static constexpr int kCompanyNameLength = 35;

private:
    LoginStore& store_;
    QLineEdit* company_ = nullptr;
    QLineEdit* name_;
    QLineEdit* password_;
    QLineEdit* again_;
    QLabel* problem_;
    long long handle_ = 0;
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // After this many wrong passwords in a row the screen gives up.
    static constexpr int kMaxTries = 5;
    LoginDialog(LoginStore& store, const QString& loginText, QWidget* parent = nullptr);
    long long handle() const { return handle_; }
    void accept() override;

private:
    void waitThenAllow(int ms);
    LoginStore& store_;
    QLineEdit* name_;
    QLineEdit* password_;
    QLabel* problem_;
    QPushButton* ok_;
    QTimer* wait_;
    int tries_ = 0;
    long long handle_ = 0;
};

class AccessSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // requires: `handle` is a supervisor's session.
    AccessSettingsDialog(LoginStore& store, long long handle, const QString& procedure, const QString& accessNames,
                         QWidget* parent = nullptr);

private:
    void showUser();
    void saveRights();
    void addUser();
    void setPassword();
    LoginStore& store_;
    long long handle_;
    QString procedure_;
    QStringList names_;
    QListWidget* users_;
    QList<QCheckBox*> rights_;
    QLineEdit* newName_;
    QLineEdit* newPassword_;
    QLineEdit* newAgain_;
    QLabel* problem_;
};

// The font the login library's screens are set in: MS Sans Serif, 8 points,
// normal weight, or the nearest sans-serif font installed.
QFont loginScreenFont();

// The whole login: the first-user screen when there is nobody yet, else the
// login screen, in `font`. `done` gets the session handle, 0 when nobody logged in.
// When `companyNamed` is given, the first-user screen also asks for the
// company's name and hands it over before `done`.
void askLogin(LoginStore& store, const QString& loginText, const QFont& font, QWidget* parent,
              std::function<void(long long)> done, std::function<void(const QString&)> companyNamed = {});

}  // namespace corvell
