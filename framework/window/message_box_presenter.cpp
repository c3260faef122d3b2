#include "framework/window/message_box_presenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

namespace corvell {

namespace {

QMessageBox::StandardButton standardButton(Button button)
{
    switch (button) {
    case Button::Ok: return QMessageBox::Ok;
    case Button::Yes: return QMessageBox::Yes;
    case Button::No: return QMessageBox::No;
    case Button::Cancel: return QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons standardButtons(Buttons buttons)
{
    QMessageBox::StandardButtons result;
    for (Button b : {Button::Ok, Button::Yes, Button::No, Button::Cancel}) {
        if (buttons.testFlag(b))
            result |= standardButton(b);
    }
    return result;
}

// The box's own choice of escape button (Cancel, else No, else the only
// button) means every way of closing it yields one of the offered buttons.
Reply replyForPressed(int pressed)
{
    switch (pressed) {
    case QMessageBox::Yes: return Reply::Yes;
    case QMessageBox::No: return Reply::No;
    case QMessageBox::Cancel: return Reply::Cancel;
    default: return Reply::Ok;
    }
}

Reply escapeReply(Buttons buttons)
{
    if (buttons.testFlag(Button::Cancel))
        return Reply::Cancel;
    if (buttons.testFlag(Button::No))
        return Reply::No;
    return Reply::Ok;
}

// The window the box belongs to: the open dialog, else the active window (the
// frame, whose forms are its MDI children). A box owned by it stays above it
// and is centred on it; a box of its own could fall beneath the frame as soon
// as the frame is raised again.
QWidget* boxOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

Reply showBox(const ShownMessage& message)
{
    // On the heap: its owner deletes its children, should it go first.
    QPointer<QMessageBox> box = new QMessageBox(boxOwner());
    box->setWindowModality(Qt::ApplicationModal);
    box->setWindowTitle(message.title);
    // Plain text: a driver's error text or a file name must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(message.text);
    box->setIcon(message.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information);
    box->setStandardButtons(standardButtons(message.buttons));
    box->setDefaultButton(standardButton(message.defaultButton));
    const int pressed = box->exec();
    // A box that went with its owner answers as its Escape key would.
    const Reply reply = box ? replyForPressed(pressed) : escapeReply(message.buttons);
    delete box;
    return reply;
}

}  // namespace

Reply MessageBoxPresenter::present(const ShownMessage& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread())
        return showBox(message);

    // Widgets live on the GUI thread only.
    Reply reply = Reply::Ok;
    QMetaObject::invokeMethod(app, [&] { reply = showBox(message); }, Qt::BlockingQueuedConnection);
    return reply;
}

}  // namespace corvell
