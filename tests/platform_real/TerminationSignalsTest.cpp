/*
 * Raises real signals in the test process and checks that the callback waits for the event loop,
 * runs on the application's thread, and has its exceptions reported. A QCoreApplication must
 * already exist, since the tests use its instance.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <csignal>

#include "QtRuntime.h"
#include "TerminationSignals.h"

namespace kyrno {
namespace {

class TerminationSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminationSignalsTest, ASignalBecomesOneCallOnTheUserInterfaceThreadInOneLoopTurn) {
    QtRuntime runtime;
    int calls = 0;
    QThread* callThread = nullptr;
    {
        TerminationSignals watcher(runtime, [&] {
            ++calls;
            callThread = QThread::currentThread();
        });
        std::raise(GetParam());
        // raise returns after the handler has run, so both signals are in before the loop turns,
        // and they must merge into one call.
        std::raise(GetParam());
        EXPECT_EQ(calls, 0) << "the callback ran inside the signal handler";
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(callThread, QCoreApplication::instance()->thread());
        runtime.processMessages();
        EXPECT_EQ(calls, 1);
    }
    // The watcher is gone by here. A null new action makes sigaction a pure query, showing that
    // the default handling is back.
    struct sigaction restored {};
    sigaction(GetParam(), nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(EachTerminationSignal, TerminationSignalsTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST(TerminationSignals, ACallbackThatThrowsReachesTheErrorReport) {
    QtRuntime runtime;
    std::string report;
    runtime.dispatcher().setErrorReport([&](const std::string& message) { report = message; });
    TerminationSignals watcher(runtime, [] { throw std::runtime_error("cannot close now"); });
    std::raise(SIGTERM);
    // The exception must not escape from this call; its text has to arrive through the
    // dispatcher's report.
    QCoreApplication::processEvents();
    EXPECT_EQ(report, "cannot close now");
}

}  // namespace
}  // namespace kyrno
