/*
 * Runs MessageBoxPresenter::present against real QMessageBox widgets and checks what the box
 * showed and which reply came back. handleNextBox must be armed before present is called: present
 * returns only once the box is closed, and a polling timer that fires during that wait is the only
 * code that can read the box and answer it. What the timer read is kept in a SeenBox and checked
 * after present returns. The cases cover how icons, buttons, defaults and keys map to box settings
 * and replies, a call made from a worker thread, and ownership by the active frame.
 */
#include "framework/window/message_box_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

using namespace corvell;

// These types are declared to the meta-type system so they can be used as QTest data columns and
// read back with QFETCH.
Q_DECLARE_METATYPE(corvell::Reply)
Q_DECLARE_METATYPE(corvell::Buttons)
Q_DECLARE_METATYPE(corvell::Button)
Q_DECLARE_METATYPE(corvell::MessageIcon)

namespace {

// What the test saw of the box while it was open.
struct SeenBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool onGuiThread = false;
    QWidget* owner = nullptr;
    bool active = false;  // the box was the active window
    // True only when the box has a parent and a native window, and that window's transient parent
    // is the parent's top-level window.
    bool transientForOwner = false;
};

// Waits on the GUI thread for the next message box, notes what it shows and
// hands it to `act`, which closes it.
void handleNextBox(SeenBox& seen, std::function<void(QMessageBox*)> act)
{
    // The timer is parented to the application and fires every 10 ms while present waits on the
    // box.
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    // waited is a counter kept inside the lambda: after 100 polls, about one second, the box is
    // read even if it never became active, so seen.active ends false instead of the test hanging.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, act, waited = 0]() mutable {
        // A box that exists but is not yet visible is skipped until a later poll.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // A moment for the box to take the activation, as a window system gives it.
        if (QApplication::activeWindow() != box && ++waited < 100)
            return;
        // The timer is stopped first so it cannot fire again while act runs; deleteLater postpones
        // destruction until control returns to the event loop, so this call finishes safely.
        poll->stop();
        poll->deleteLater();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.format = box->textFormat();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // The default push button is turned back into its standard-button value, giving NoButton
        // when there is no default.
        seen.defaultButton = box->standardButton(box->defaultButton());
        // Records whether the box lives on the GUI thread, which the worker-thread test checks.
        seen.onGuiThread = box->thread() == qApp->thread();
        seen.owner = box->parentWidget();
        seen.transientForOwner = box->parentWidget() && box->windowHandle()
            && box->windowHandle()->transientParent() == box->parentWidget()->window()->windowHandle();
        seen.active = QApplication::activeWindow() == box;
        // act closes the box, which ends present's wait and lets present return the reply.
        act(box);
    });
    poll->start();
}

ShownMessage message(MessageIcon icon, Buttons buttons, Button defaultButton)
{
    ShownMessage m;
    m.number = 35;
    m.title = QStringLiteral("Auto Increment Error");
    // The newlines and the <b> markup test that the text is shown as plain lines.
    m.text = QStringLiteral("Attempts failed.\nFile: <b>Invoice</b>\nTry Again?");
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return m;
}

}  // namespace

class TestMessageBoxPresenter : public QObject {
    Q_OBJECT
private slots:
    void showsAndAnswers_data();
    void showsAndAnswers();
    void fromAnotherThread();
    void aboveTheActiveWindow();
};

void TestMessageBoxPresenter::showsAndAnswers_data()
{
    QTest::addColumn<MessageIcon>("icon");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Button>("defaultButton");
    QTest::addColumn<QMessageBox::Icon>("boxIcon");
    QTest::addColumn<QMessageBox::StandardButtons>("boxButtons");
    QTest::addColumn<QMessageBox::StandardButton>("boxDefault");
    QTest::addColumn<int>("key");  // key pressed on the box; 0 clicks `click`
    QTest::addColumn<QMessageBox::StandardButton>("click");
    QTest::addColumn<Reply>("reply");

    // Each button set is built once in both forms: the presenter's flags and the QMessageBox flags
    // the box should show.
    const Buttons yesNo = Button::Yes | Button::No;
    const Buttons yesNoCancel = Button::Yes | Button::No | Button::Cancel;
    const QMessageBox::StandardButtons boxYesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons boxYesNoCancel = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;

    QTest::newRow("notice, OK") << MessageIcon::Information << Buttons(Button::Ok) << Button::Ok
                                << QMessageBox::Information << QMessageBox::StandardButtons(QMessageBox::Ok)
                                << QMessageBox::Ok << 0 << QMessageBox::Ok << Reply::Ok;
    // Return activates the default button, so this row expects Yes.
    QTest::newRow("question, Enter is Yes") << MessageIcon::Exclamation << yesNo << Button::Yes << QMessageBox::Warning
                                            << boxYesNo << QMessageBox::Yes << int(Qt::Key_Return)
                                            << QMessageBox::NoButton << Reply::Yes;
    QTest::newRow("question, No") << MessageIcon::Exclamation << yesNo << Button::Yes << QMessageBox::Warning
                                  << boxYesNo << QMessageBox::Yes << 0 << QMessageBox::No << Reply::No;
    // With only Yes and No, the row expects Escape to give No.
    QTest::newRow("question, Escape is No") << MessageIcon::Exclamation << yesNo << Button::Yes
                                            << QMessageBox::Warning << boxYesNo << QMessageBox::Yes
                                            << int(Qt::Key_Escape) << QMessageBox::NoButton << Reply::No;
    QTest::newRow("three buttons, Enter is Cancel") << MessageIcon::Exclamation << yesNoCancel << Button::Cancel
                                                    << QMessageBox::Warning << boxYesNoCancel << QMessageBox::Cancel
                                                    << int(Qt::Key_Return) << QMessageBox::NoButton << Reply::Cancel;
    // Once Cancel is present, Escape gives Cancel even though Yes is the default.
    QTest::newRow("three buttons, Escape is Cancel") << MessageIcon::Exclamation << yesNoCancel << Button::Yes
                                                     << QMessageBox::Warning << boxYesNoCancel << QMessageBox::Yes
                                                     << int(Qt::Key_Escape) << QMessageBox::NoButton << Reply::Cancel;
}

void TestMessageBoxPresenter::showsAndAnswers()
{
    QFETCH(MessageIcon, icon);
    QFETCH(Buttons, buttons);
    QFETCH(Button, defaultButton);
    QFETCH(QMessageBox::Icon, boxIcon);
    QFETCH(QMessageBox::StandardButtons, boxButtons);
    QFETCH(QMessageBox::StandardButton, boxDefault);
    QFETCH(int, key);
    QFETCH(QMessageBox::StandardButton, click);
    QFETCH(Reply, reply);

    SeenBox seen;
    // The key is captured as an int because the data column stores it that way; zero means click
    // the button named in the row.
    handleNextBox(seen, [key, click](QMessageBox* box) {
        if (key)
            QTest::keyClick(box, Qt::Key(key));
        else
            box->button(click)->click();
    });
    MessageBoxPresenter presenter;
    // This call returns only after the handler armed above has closed the box.
    QCOMPARE(presenter.present(message(icon, buttons, defaultButton)), reply);

    QCOMPARE(seen.title, QStringLiteral("Auto Increment Error"));
    // Shown as plain lines: the markup in a file name is not interpreted.
    QCOMPARE(seen.text, QStringLiteral("Attempts failed.\nFile: <b>Invoice</b>\nTry Again?"));
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.icon, boxIcon);
    QCOMPARE(seen.buttons, boxButtons);
    QCOMPARE(seen.defaultButton, boxDefault);
}

// A context working on another thread still gets its box, shown by the GUI thread.
void TestMessageBoxPresenter::fromAnotherThread()
{
    SeenBox seen;
    handleNextBox(seen, [](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    MessageBoxPresenter presenter;
    // done is atomic because the worker writes it while the GUI thread polls it; reply is a plain
    // variable, read only after join, which orders the worker's write before the read.
    std::atomic<bool> done = false;
    Reply reply = Reply::Ok;
    std::thread worker([&] {
        reply = presenter.present(message(MessageIcon::Exclamation, Button::Yes | Button::No, Button::Yes));
        done = true;
    });
    // The wait keeps the GUI event loop turning for up to 20000 ms, so the GUI thread can show the
    // box and the timer can answer it; a bare join would block the thread that has to show the
    // box.
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    worker.join();
    QCOMPARE(reply, Reply::No);
    QVERIFY(seen.onGuiThread);
    QCOMPARE(seen.title, QStringLiteral("Auto Increment Error"));
}

// A refusal raised while a form has the focus belongs to the frame that holds
// the form: it is the active window, owned by the frame and so kept above it.
void TestMessageBoxPresenter::aboveTheActiveWindow()
{
    auto frame = std::make_unique<QMainWindow>();
    frame->resize(600, 400);
    frame->show();
    frame->activateWindow();
    // The frame must be the active window before present runs, because the test expects the box to
    // take its owner from the active window.
    QVERIFY(QTest::qWaitForWindowActive(frame.get()));

    SeenBox seen;
    handleNextBox(seen, [](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    MessageBoxPresenter presenter;
    QCOMPARE(presenter.present(message(MessageIcon::Information, Button::Ok, Button::Ok)), Reply::Ok);
    QCOMPARE(seen.owner, frame.get());
    // The box's native window is expected to be transient for the frame, which is what keeps it
    // above the frame.
    QVERIFY(seen.transientForOwner);
    QVERIFY(seen.active);
}

QTEST_MAIN(TestMessageBoxPresenter)
#include "tst_message_box_presenter.moc"
