#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "RemoteSnapshot.h"

namespace kyrno::remote {
namespace {

struct OutcomeCase {
    const char* outcome;
    const char* outcomeClass;
};

// Every outcome the run record writes falls in the class an alert on aborted or failed runs
// expects, whatever became of the detector meanwhile.
TEST(RunClasses, EachRecordedOutcomeFallsInItsClass) {
    const OutcomeCase cases[] = {
        {"completed", "completed"},
        {"completed (detector lost)", "completed"},
        {"completed (detector silent)", "completed"},
        {"aborted by the operator", "aborted"},
        {"aborted by the operator (detector lost)", "aborted"},
        {"trap removed", "aborted"},
        {"program ended", "aborted"},
        {"controller error ERR2", "error"},
        {"controller error ERR2 (detector silent)", "error"},
        {"line lost", "error"},
    };
    for (const OutcomeCase& c : cases) {
        EXPECT_EQ(outcomeClass(c.outcome), std::string_view(c.outcomeClass)) << c.outcome;
    }
}

TEST(RunClasses, TunesAreToldFromTrapRuns) {
    EXPECT_EQ(runKindClass("trap"), "trap");
    EXPECT_EQ(runKindClass("tune SP1"), "tune");
    EXPECT_EQ(runKindClass("tune SP2"), "tune");
}

}  // namespace
}  // namespace kyrno::remote
