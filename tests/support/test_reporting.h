// TestReporting: the real error reporter as tests use it: a scripted presenter
// that records every message and answers as the test says (no test ever shows
// a real box), and the exit path of fatal messages recorded instead of taken.
#pragma once

#include "framework/core/error_reporter.h"
#include "tests/support/scripted_presenter.h"

#include <QList>

#include <memory>

namespace corvell::test {

struct TestReporting {
    TestReporting();
    TestReporting(const TestReporting&) = delete;
    TestReporting& operator=(const TestReporting&) = delete;

    ErrorReporter reporter;
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    QList<int> exitCodes;   // the codes the program would have ended with, in order
};

}  // namespace corvell::test
