// The whole program on a new data directory, as a person meets it: the data an
// installation ships, the first start's screen filled in (company, supervisor),
// every message scripted. Helpers find windows by procedure name and press
// buttons as a person does; each returns false when it could not do what it
// says, so call it inside QVERIFY. For the walks from the frame; suites that
// use it link the shell. GUI thread only.
#pragma once

#include "framework/window/window_manager.h"
#include "shell/main_frame.h"
#include "shell/program.h"
#include "tests/support/scripted_presenter.h"
#include "tests/support/test_data_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace corvell::test {

struct ProgramScene {
    TestDataDir dir;
    QTemporaryDir programDir;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    std::unique_ptr<Program> program;
    bool ended = false;  // the program has ended

    // Prepares the data directory as an installation does.
    ProgramScene()
    {
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/../../tools/install/corvell-install-data", {dir.path()});
        p.waitForFinished(30000);
    }

    // Starts the program; true when it is running. `ended` tells when it ends.
    [[nodiscard]] bool launch()
    {
        ProgramOptions o;
        o.dataDir = dir.path();
        o.programDir = programDir.path();
        o.hashCost = LoginStore::HashCost::Minimal;
        o.presenter = presenter;
        o.exitPath = [](int) {};
        program = std::make_unique<Program>(o);
        return program->start([this] { ended = true; });
    }
    // The visible top-level window named `name`; nullptr when none is.
    static QWidget* shownTopLevel(const QString& name)
    {
        QWidget* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible())
                d = w;
        return d;
    }

    // Starts the program and names the company and the supervisor (Boss) on
    // the first start's screen; true once the supervisor is logged in.
    [[nodiscard]] bool firstStart(const QString& company = QStringLiteral("Hill Country Repair"))
    {
        if (!launch())
            return false;
        QWidget* d = shownTopLevel(QStringLiteral("FirstUserDialog"));
        if (!d)
            return false;
        d->findChild<QLineEdit*>("COMPANYNAME")->setText(company);
        d->findChild<QLineEdit*>("USERNAME")->setText("Boss");
        d->findChild<QLineEdit*>("PASSWORD")->setText("bosspassword");
        d->findChild<QLineEdit*>("PASSWORD2")->setText("bosspassword");
        d->findChild<QPushButton*>("OK")->click();
        settle();
        return program->frame()->loginHandle() != 0;
    }
    // Starts the program on data that has users and logs in on the login screen.
    [[nodiscard]] bool login(const QString& user, const QString& password)
    {
        if (!launch())
            return false;
        QWidget* d = shownTopLevel(QStringLiteral("LoginDialog"));
        if (!d)
            return false;
        d->findChild<QLineEdit*>("USERNAME")->setText(user);
        d->findChild<QLineEdit*>("PASSWORD")->setText(password);
        d->findChild<QAbstractButton*>("OK")->click();
        return program->services().loginHandle() != 0;
    }

    // The open window of `procedure`, the newest when several are.
    WindowManager* window(const QString& procedure) const
    {
        WindowManager* found = nullptr;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* wm = qobject_cast<WindowManager*>(w); wm && wm->objectName() == procedure && !wm->finished())
                found = wm;
        return found;
    }
    template <class T>
    T* control(const QString& procedure, const QString& name) const
    {
        WindowManager* w = window(procedure);
        return w ? w->findChild<T*>(name) : nullptr;
    }
    // Presses the frame's toolbar button `button`.
    [[nodiscard]] bool toolbar(const QString& button)
    {
        auto* b = program->frame()->findChild<QToolButton*>(button);
        if (!b)
            return false;
        b->click();
        settle();
        return true;
    }
    // Clicks button `name` of `procedure`'s window; false when it is missing or disabled.
    [[nodiscard]] bool press(const QString& procedure, const QString& name)
    {
        auto* b = control<QAbstractButton>(procedure, name);
        if (!b || !b->isEnabled()) {
            qWarning("press: no %s in %s", qPrintable(name), qPrintable(procedure));
            return false;
        }
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return true;
    }

    // Lets deferred deletes and queued calls run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

}  // namespace corvell::test
