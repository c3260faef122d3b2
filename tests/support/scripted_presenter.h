// ScriptedPresenter: the presenter tests install in the error reporter. It
// records every message it is given and answers from a script, so no test
// ever shows a real box. Safe to share between contexts on several threads.
#pragma once

#include "framework/core/presenter.h"

#include <QList>

#include <initializer_list>
#include <mutex>

namespace corvell::test {

class ScriptedPresenter final : public Presenter {
public:
    // Queues answers for the next messages, in order. A message that finds the
    // queue empty is answered with its default button. A scripted answer that
    // is not one of the message's buttons fails the running test.
    void answer(std::initializer_list<Reply> replies);

    Reply present(const ShownMessage& message) override;

    // Every message given so far, oldest first.
    QList<ShownMessage> messages() const;
    // Their numbers, oldest first.
    QList<int> numbers() const;
    // Answers queued and not yet given.
    qsizetype pendingAnswers() const;
    // Forgets the messages and the queued answers.
    void clear();

private:
    mutable std::mutex mutex_;
    QList<ShownMessage> messages_;
    QList<Reply> script_;  // next answer first
};

}  // namespace corvell::test
