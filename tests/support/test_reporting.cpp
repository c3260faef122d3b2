/*
 * Connects the presenter and collects fatal exit codes instead of exiting.
 */
#include "tests/support/test_reporting.h"

namespace corvell::test {

TestReporting::TestReporting()
{
    reporter.setPresenter(presenter);
    reporter.setExitHandler([this](int code) { exitCodes << code; });
}

}  // namespace corvell::test
