/*
 * Each presented message is recorded and given a reply under one mutex: the oldest scripted reply
 * if any is queued, otherwise the reply for the message's default button. The accessors read or
 * reset the same two lists under that lock.
 */
#include "scripted_presenter.h"

#include <QTest>

namespace corvell::test {

namespace {

// True when one of Ok, Yes, No or Cancel is set in buttons and maps to reply; no other flag is
// checked.
bool offers(Buttons buttons, Reply reply)
{
    for (Button b : {Button::Ok, Button::Yes, Button::No, Button::Cancel}) {
        if (buttons.testFlag(b) && replyFor(b) == reply)
            return true;
    }
    return false;
}

}  // namespace

void ScriptedPresenter::answer(std::initializer_list<Reply> replies)
{
    std::lock_guard lock(mutex_);
    script_.append(replies);
}

Reply ScriptedPresenter::present(const ShownMessage& message)
{
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        messages_.append(message);
        reply = script_.isEmpty() ? replyFor(message.defaultButton) : script_.takeFirst();
    }
    // The check runs after the lock is released, and the reply is returned even when the test has
    // been failed.
    if (!offers(message.buttons, reply)) {
        const QByteArray why = "scripted answer is not a button of message " + QByteArray::number(message.number);
        QTest::qFail(why.constData(), __FILE__, __LINE__);
    }
    return reply;
}

QList<ShownMessage> ScriptedPresenter::messages() const
{
    std::lock_guard lock(mutex_);
    return messages_;
}

QList<int> ScriptedPresenter::numbers() const
{
    std::lock_guard lock(mutex_);
    QList<int> result;
    for (const ShownMessage& m : messages_)
        result.append(m.number);
    return result;
}

qsizetype ScriptedPresenter::pendingAnswers() const
{
    std::lock_guard lock(mutex_);
    return script_.size();
}

void ScriptedPresenter::clear()
{
    std::lock_guard lock(mutex_);
    messages_.clear();
    script_.clear();
}

}  // namespace corvell::test
