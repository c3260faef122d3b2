#include "framework/window/message_box_presenter.h"

#include <QApplication>
#include <QMessageBox>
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

Reply showBox(const ShownMessage& message)
{
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(message.title);
    // Plain text: a driver's error text or a file name must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message.text);
    box.setIcon(message.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::Information);
    box.setStandardButtons(standardButtons(message.buttons));
    box.setDefaultButton(standardButton(message.defaultButton));
    return replyForPressed(box.exec());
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
