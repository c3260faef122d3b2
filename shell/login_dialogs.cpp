/*
 * Provides the login windows over a LoginStore. One window creates the supervisor on the first
 * run. Another logs in, with limited tries and waits after failures. A third manages users,
 * passwords and one procedure's rights. askLogin picks between the first two by whether the store
 * has any user, opens the window without blocking, and reports the resulting login handle through
 * a callback once it closes.
 */
#include "login_dialogs.h"

#include "platform/login_store.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvell {

namespace {

QLineEdit* entry(const QString& name, bool secret)
{
    auto* e = new QLineEdit;
    e->setObjectName(name);
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QLabel* problemLabel()
{
    auto* l = new QLabel;
    l->setObjectName("PROBLEM");
    l->setStyleSheet("color: #a02020;");
    l->setWordWrap(true);
    return l;
}

QDialogButtonBox* okCancel(QDialog* d)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box->button(QDialogButtonBox::Ok)->setObjectName("OK");
    box->button(QDialogButtonBox::Cancel)->setObjectName("CANCEL");
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

}  // namespace

// The company field exists only when askCompany is set. A null company_ is how the rest of the
// class knows whether to ask for a name and return it.
FirstUserDialog::FirstUserDialog(LoginStore& store, bool askCompany, QWidget* parent)
    : QDialog(parent), store_(store), company_(askCompany ? entry("COMPANYNAME", false) : nullptr), name_(entry("USERNAME", false)), password_(entry("PASSWORD", true)),
      again_(entry("PASSWORD2", true)), problem_(problemLabel())
{
    setObjectName("FirstUserDialog");
    setWindowTitle(tr("Set Up the Supervisor"));
    auto* intro = new QLabel(tr("Nobody can log in yet. Choose the supervisor's name and password: the supervisor "
                                "may use everything and grants the other users their rights (Ctrl+F8).\n"
                                "The password needs at least %1 characters.")
                                 .arg(LoginStore::kMinPasswordLength));
    intro->setObjectName("INTRO");
    intro->setWordWrap(true);
    auto* form = new QFormLayout;
    if (company_) {
        // The name every printed invoice and order is headed with; the company window shows it.
        intro->setText(tr("Corvell starts here for the first time. Type your company's name, as invoices and "
                          "purchase orders print it.\n") +
                       intro->text());
        company_->setMaxLength(kCompanyNameLength);
        form->addRow(tr("&Company name:"), company_);
    }
    form->addRow(tr("&User name:"), name_);
    form->addRow(tr("&Password:"), password_);
    form->addRow(tr("&Again:"), again_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(okCancel(this));
    setMinimumWidth(380);
}

QString FirstUserDialog::companyName() const { return company_ ? company_->text().trimmed() : QString(); }

// Checks the fields in display order and focuses the first bad one. Only when all pass is the
// supervisor created, then logged in with the same credentials to obtain the handle the caller
// receives.
void FirstUserDialog::accept()
{
    if (company_ && companyName().isEmpty()) {
        problem_->setText(tr("Please type your company's name."));
        company_->setFocus();
        return;
    }
    if (name_->text().trimmed().isEmpty()) {
        problem_->setText(tr("Please type a user name."));
        name_->setFocus();
        return;
    }
    if (Status s = checkNewPassword(password_->text()); !s.ok()) {
        problem_->setText(s.driverText());
        password_->setFocus();
        return;
    }
    // A mismatch clears both fields, since either may hold the typo.
    if (password_->text() != again_->text()) {
        problem_->setText(tr("The two passwords differ. Please type them again."));
        password_->clear();
        again_->clear();
        password_->setFocus();
        return;
    }
    if (Status s = store_.createSupervisor(name_->text(), password_->text()); !s.ok()) {
        problem_->setText(s.driverText());
        return;
    }
    handle_ = store_.login(name_->text(), password_->text()).handle;
    password_->clear();
    again_->clear();
    QDialog::accept();
}

// wait_ is a one-shot timer owned by the dialog. Its timeout re-enables OK after waitThenAllow
// disabled it.
LoginDialog::LoginDialog(LoginStore& store, const QString& loginText, QWidget* parent)
    : QDialog(parent), store_(store), name_(entry("USERNAME", false)), password_(entry("PASSWORD", true)),
      problem_(problemLabel()), wait_(new QTimer(this))
{
    setObjectName("LoginDialog");
    setWindowTitle(tr("Log In"));
    auto* title = new QLabel(loginText);
    title->setObjectName("LOGINTEXT");
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto* form = new QFormLayout;
    form->addRow(tr("&User name:"), name_);
    form->addRow(tr("&Password:"), password_);
    auto* buttons = okCancel(this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    wait_->setSingleShot(true);
    connect(wait_, &QTimer::timeout, this, [this] {
        ok_->setEnabled(true);
        problem_->setText(tr("The user name or password is not correct. Please try again."));
    });
    setMinimumWidth(340);
}

// The message rounds the wait up to whole seconds: 1500 ms shows 2 seconds and 1000 ms shows 1. %n
// selects the plural form.
void LoginDialog::waitThenAllow(int ms)
{
    ok_->setEnabled(false);
    problem_->setText(tr("The user name or password is not correct. Please wait %n second(s) before trying again.",
                         nullptr, (ms + 999) / 1000));
    wait_->start(ms);
}

void LoginDialog::accept()
{
    // Blocks every route to accept, not only the button, while a wait runs.
    if (!ok_->isEnabled())
        return;
    // The password field is cleared after every try, whatever the result.
    const LoginAttempt attempt = store_.login(name_->text(), password_->text());
    password_->clear();
    if (!attempt.failure.ok()) {
        // Not an answer about the password: the list itself failed, and the try does not count here.
        problem_->setText(tr("The user list could not be read: %1").arg(attempt.failure.driverText()));
        return;
    }
    if (attempt.handle != 0) {
        handle_ = attempt.handle;
        QDialog::accept();
        return;
    }
    // Only wrong answers are counted. After kMaxTries of them the dialog closes as rejected, and
    // handle_ is not set here.
    if (++tries_ >= kMaxTries) {
        reject();
        return;
    }
    password_->setFocus();
    // A positive waitMs from the store disables OK and shows the wait; otherwise the user may
    // retry at once.
    if (attempt.waitMs > 0)
        waitThenAllow(attempt.waitMs);
    else
        problem_->setText(tr("The user name or password is not correct. Please try again."));
}

AccessSettingsDialog::AccessSettingsDialog(LoginStore& store, long long handle, const QString& procedure,
                                           const QString& accessNames, QWidget* parent)
    : QDialog(parent), store_(store), handle_(handle), procedure_(procedure), users_(new QListWidget),
      newName_(entry("NEWUSER", false)), newPassword_(entry("NEWPASSWORD", true)),
      newAgain_(entry("NEWPASSWORD2", true)), problem_(problemLabel())
{
    setObjectName("AccessSettingsDialog");
    setWindowTitle(tr("Access Settings: %1").arg(procedure));
    users_->setObjectName("USERS");
    names_ = accessNames.split(u'|');
    auto* rightsBox = new QGroupBox(tr("Rights for %1").arg(procedure));
    auto* rightsLayout = new QVBoxLayout(rightsBox);
    // accessNames is split on '|', and each name's position is its bit in the rights mask. For
    // example, "Access||Print" offers Access on bit 0 and Print on bit 2, while bit 1 has no name
    // and no checkbox. At most 32 positions are used, one per bit of an unsigned mask.
    for (int bit = 0; bit < names_.size() && bit < 32; ++bit) {
        if (names_[bit].isEmpty())
            continue;  // unnamed rights are not offered
        auto* check = new QCheckBox(names_[bit]);
        check->setObjectName(QStringLiteral("RIGHT:%1").arg(bit));
        check->setProperty("bit", bit);
        connect(check, &QCheckBox::toggled, this, &AccessSettingsDialog::saveRights);
        rights_ << check;
        rightsLayout->addWidget(check);
    }
    rightsLayout->addStretch();

    auto* userBox = new QGroupBox(tr("New user, or new password for the selected user"));
    auto* form = new QFormLayout(userBox);
    auto* rule = new QLabel(tr("A password needs at least %1 characters.").arg(LoginStore::kMinPasswordLength));
    rule->setObjectName("PASSWORDRULE");
    form->addRow(rule);
    form->addRow(tr("&Name:"), newName_);
    form->addRow(tr("&Password:"), newPassword_);
    form->addRow(tr("&Again:"), newAgain_);
    auto* add = new QPushButton(tr("&Add User"));
    add->setObjectName("ADDUSER");
    auto* setPw = new QPushButton(tr("&Set Password"));
    setPw->setObjectName("SETPASSWORD");
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(setPw);
    form->addRow(row);
    connect(add, &QPushButton::clicked, this, &AccessSettingsDialog::addUser);
    connect(setPw, &QPushButton::clicked, this, &AccessSettingsDialog::setPassword);

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    close->button(QDialogButtonBox::Close)->setObjectName("CLOSE");
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(users_, 1);
    top->addWidget(rightsBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(userBox);
    layout->addWidget(problem_);
    layout->addWidget(close);

    // If the users cannot be read, the reason is shown, but the dialog still opens.
    QList<LoginUser> users;
    if (const Status s = store_.users(&users); !s.ok())
        problem_->setText(s.driverText());
    for (const LoginUser& u : std::as_const(users)) {
        auto* item = new QListWidgetItem(u.supervisor ? tr("%1 (supervisor)").arg(u.name) : u.name, users_);
        // Each item keeps the plain name under UserRole and the supervisor flag under UserRole +
        // 1, because the shown text may carry a suffix.
        item->setData(Qt::UserRole, u.name);
        item->setData(Qt::UserRole + 1, u.supervisor);
    }
    // Connected before row 0 is selected, so the first user's rights are loaded into the
    // checkboxes.
    connect(users_, &QListWidget::currentRowChanged, this, &AccessSettingsDialog::showUser);
    users_->setCurrentRow(0);
    setMinimumSize(460, 380);
}

// Signals are blocked while the boxes are set, so loading a user's rights does not trigger
// saveRights and write them back. Boxes are disabled for a supervisor or when nothing is selected.
void AccessSettingsDialog::showUser()
{
    QListWidgetItem* item = users_->currentItem();
    const bool supervisor = item && item->data(Qt::UserRole + 1).toBool();
    const unsigned mask = item ? store_.rights(item->data(Qt::UserRole).toString(), procedure_) : 0;
    for (QCheckBox* c : rights_) {
        const QSignalBlocker block(c);
        c->setChecked(mask & (1u << c->property("bit").toInt()));
        c->setEnabled(item && !supervisor);  // a supervisor has every right
    }
}

// Starts from the stored mask and changes only bits that have a checkbox, so rights on unnamed
// bits are kept. Each toggle writes the whole mask through setRights, passing the dialog's handle.
void AccessSettingsDialog::saveRights()
{
    QListWidgetItem* item = users_->currentItem();
    if (!item)
        return;
    const QString user = item->data(Qt::UserRole).toString();
    unsigned mask = store_.rights(user, procedure_);
    for (QCheckBox* c : rights_) {
        const unsigned bit = 1u << c->property("bit").toInt();
        mask = c->isChecked() ? (mask | bit) : (mask & ~bit);
    }
    const Status s = store_.setRights(handle_, user, procedure_, mask);
    problem_->setText(s.ok() ? QString() : s.driverText());
}

void AccessSettingsDialog::addUser()
{
    if (newPassword_->text() != newAgain_->text()) {
        problem_->setText(tr("The two passwords differ. Please type them again."));
        return;
    }
    const Status s = store_.addUser(handle_, newName_->text(), newPassword_->text());
    newPassword_->clear();
    newAgain_->clear();
    if (!s.ok()) {
        problem_->setText(s.driverText());
        return;
    }
    // The new user is listed and selected only after the store accepted it; selecting it loads its
    // rights through showUser.
    auto* item = new QListWidgetItem(newName_->text().trimmed(), users_);
    item->setData(Qt::UserRole, newName_->text().trimmed());
    item->setData(Qt::UserRole + 1, false);
    users_->setCurrentItem(item);
    newName_->clear();
    problem_->setText(tr("User added, with \"Access\" only. Tick the further rights the user should have."));
}

// Changes the password of the user selected in the list, not the name typed in the Name field.
void AccessSettingsDialog::setPassword()
{
    QListWidgetItem* item = users_->currentItem();
    if (!item)
        return;
    if (newPassword_->text() != newAgain_->text()) {
        problem_->setText(tr("The two passwords differ. Please type them again."));
        return;
    }
    const Status s = store_.setPassword(handle_, item->data(Qt::UserRole).toString(), newPassword_->text());
    newPassword_->clear();
    newAgain_->clear();
    problem_->setText(s.ok() ? tr("Password changed.") : s.driverText());
}

QFont loginScreenFont()
{
    QFont font(QStringLiteral("MS Sans Serif"), 8, QFont::Normal);
    font.setStyleHint(QFont::SansSerif);  // where it is not installed, the nearest sans serif
    return font;
}

// A set companyNamed is what makes the first-run window ask for a company name. It is called only
// when that window produced a non-zero handle, and before done.
void askLogin(LoginStore& store, const QString& loginText, const QFont& font, QWidget* parent,
              std::function<void(long long)> done, std::function<void(const QString&)> companyNamed)
{
    bool any = false;
    if (!store.hasUsers(&any).ok()) {
        // A user list that cannot be read lets nobody in and never asks for a first user.
        done(0);  // a user list that cannot be read lets nobody in, and never asks for a first user
        return;
    }
    if (!any) {
        // With WA_DeleteOnClose and open(), this returns at once and the dialog is deleted after
        // it closes. The finished connection uses d as its context, so it lasts exactly as long as
        // the dialog.
        auto* d = new FirstUserDialog(store, bool(companyNamed), parent);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setFont(font);
        QObject::connect(d, &QDialog::finished, d, [d, done, companyNamed] {
            if (d->handle() != 0 && companyNamed)
                companyNamed(d->companyName());
            done(d->handle());
        });
        d->open();
        return;
    }
    auto* d = new LoginDialog(store, loginText, parent);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setFont(font);
    // done receives the dialog's handle however it closed: accepted, cancelled, or rejected after
    // too many tries.
    QObject::connect(d, &QDialog::finished, d, [d, done] { done(d->handle()); });
    d->open();
}

}  // namespace corvell
