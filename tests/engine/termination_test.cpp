// Termination of a partitioned search: the coordinator's decisions over
// sequences of reports and wave answers, including stale reports that
// balance while a batch is still on its way.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/termination.h"

namespace {

struct Case {
    const char* name;
    uint32_t workers;
    // Steps: "i W S R" worker W idle with S sent, R received; "a W V I S R"
    // answer to wave V (I: 1 idle, 0 busy); "w V" the coordinator asks for a
    // wave and must be told V (0: none); "t" terminated; "-" not terminated.
    std::vector<const char*> steps;
};

const Case CASES[] = {
    {"nothing sent", 2, {"w 0", "i 0 0 0", "w 0", "i 1 0 0", "w 1", "a 0 1 1 0 0", "-", "a 1 1 1 0 0", "t", "w 0"}},
    {"unbalanced counts start no wave", 2, {"i 0 2 0", "i 1 0 1", "w 0", "i 1 0 2", "w 1", "a 0 1 1 2 0", "a 1 1 1 0 2", "t"}},
    // 1 woke 0 with a batch and 0 passed one on to 1: the reports on hand
    // (0 before it woke, 1 after both batches) balance, yet 0 is still busy.
    {"stale reports that balance", 2,
     {"i 0 0 0", "i 1 1 1", "w 1", "a 1 1 1 1 1", "a 0 1 0 1 1", "-", "w 0", "i 0 1 1", "w 2", "a 0 2 1 1 1",
      "a 1 2 1 1 1", "t"}},
    // 0 sent to 1 and 1 answered back; the reports came before the answer.
    {"counts that moved between report and answer", 2,
     {"i 0 1 0", "i 1 0 1", "w 1", "a 0 1 1 1 1", "a 1 1 1 1 1", "-", "w 2", "a 0 2 1 1 1", "a 1 2 1 1 1", "t"}},
    {"answers to an old wave and twice are ignored", 3,
     {"i 0 0 0", "i 1 0 0", "i 2 0 0", "w 1", "a 0 1 0 0 0", "a 1 1 1 0 0", "a 2 1 1 0 0", "-", "w 0", "i 0 0 0",
      "w 2", "a 0 1 1 0 0", "a 0 2 1 0 0", "a 0 2 0 5 5", "a 1 2 1 0 0", "-", "a 2 2 1 0 0", "t"}},
    {"a wave out starts no other", 2, {"i 0 0 0", "i 1 0 0", "w 1", "w 0", "i 1 0 0", "w 0"}},
    {"unknown workers are ignored", 1, {"i 5 0 0", "a 7 0 1 0 0", "w 0", "i 0 0 0", "w 1", "a 0 1 1 0 0", "t"}},
};

TEST(TerminationDetector, DecidesOnlyWhenNothingCanMove) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        TerminationDetector detector(c.workers);
        for (const char* step : c.steps) {
            SCOPED_TRACE(step);
            std::istringstream in(step);
            std::string op;
            in >> op;
            uint32_t w = 0, v = 0, idle = 0;
            uint64_t s = 0, r = 0;
            if (op == "i") {
                in >> w >> s >> r;
                detector.idle(w, s, r);
            } else if (op == "a") {
                in >> w >> v >> idle >> s >> r;
                detector.answer(w, v, idle != 0, s, r);
            } else if (op == "w") {
                in >> v;
                EXPECT_EQ(detector.wave(), v);
            } else {
                EXPECT_EQ(detector.terminated(), op == "t");
            }
        }
    }
}

}  // namespace
