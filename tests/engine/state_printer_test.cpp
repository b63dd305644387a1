// The state format in both zone formats, against hand-computed texts.
#include "engine/state_printer.h"

#include <sstream>

#include "state_support.h"

namespace {

// One constraint: i, j, the bound with its strictness bit inverted, ".".
std::string entry(int i, int j, int encoded) {
    return std::to_string(i) + "\n" + std::to_string(j) + "\n" + std::to_string(encoded) + "\n.\n";
}

class PrintTest : public StateTest {
public:
    // Two processes at locations 1 and 0; integers 5 and -1; the internal
    // meta "#depth" and the meta "m"; clocks x in [1, 3] and 0 <= y <= x,
    // plus a hidden clock t = x when asked for.
    GlobalState* sample(bool hiddenClock) {
        VariableInfo::resetAll();
        GlobalState::resetSettings();
        VariableInfo::integers().add("a", -10, 10, 5);
        VariableInfo::integers().add("b", -10, 10, -1);
        VariableInfo::meta().add("#depth", 0, 100, 7);
        VariableInfo::meta().add("m", 0, 100, 4);
        ClockInfo::addClock("t(0)");
        ClockInfo::addClock("x");
        ClockInfo::addClock("y");
        if (hiddenClock) GlobalState::setTimeClock(ClockInfo::addClock("#tau"));
        system = new System(2, 4);
        for (int p = 0; p < 2; ++p) {
            base::Ref<Process> process(new Process(p, "P"));
            for (int l = 0; l < 2; ++l) process->addLocation(system->registerLocation(p, l, "L", false, false));
            process->setInitial(process->getLocations()[0]);
            system->setProcess(p, process);
        }
        system->prepare();
        GlobalState* s = system->initialState();
        s->getControl()[0] = location(0, 1);
        const uint32_t d = s->getDimension();
        dbmInitUnconstrained(s->getZoneMatrix(), d);
        EXPECT_TRUE(bound(s, 1, 0, 3));
        EXPECT_TRUE(bound(s, 0, 1, -1));
        EXPECT_TRUE(bound(s, 2, 1, 0));
        if (hiddenClock) {
            EXPECT_TRUE(bound(s, 3, 1, 0));
            EXPECT_TRUE(bound(s, 1, 3, 0));
        }
        return s;
    }

    static std::string print(const GlobalState* s, bool minimal) {
        std::ostringstream out;
        printState(out, *s, minimal);
        return out.str();
    }
};

// Closed zone: x >= 1, y >= 0, x <= 3, x - y <= 3, y <= 3, y - x <= 0.
const std::string kLocations = "1\n0\n.\n";
const std::string kValues = "5\n-1\n4\n.\n";
const std::string kFull = entry(0, 0, 0) + entry(0, 1, -2) + entry(0, 2, 0) + entry(1, 0, 6) +
                          entry(1, 1, 0) + entry(1, 2, 6) + entry(2, 0, 6) + entry(2, 1, 0) +
                          entry(2, 2, 0) + ".\n";
// x - y <= 3 and y <= 3 follow from the others.
const std::string kMinimal = entry(0, 1, -2) + entry(0, 2, 0) + entry(1, 0, 6) + entry(2, 1, 0) + ".\n";

TEST_F(PrintTest, BothZoneFormats) {
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "with the hidden time clock" : "without a hidden clock");
        GlobalState* s = sample(hidden);
        EXPECT_EQ(print(s, false), kLocations + kFull + kValues);
        EXPECT_EQ(print(s, true), kLocations + kMinimal + kValues);
        s->release();
    }
}

TEST_F(PrintTest, StrictAndUnboundedEntries) {
    GlobalState* s = sample(false);
    dbmInitUnconstrained(s->getZoneMatrix(), s->getDimension());
    ASSERT_TRUE(bound(s, 1, 0, 1, true));   // x < 1
    ASSERT_TRUE(bound(s, 0, 2, -3, true));  // y > 3, so x - y < -2
    EXPECT_EQ(print(s, true), kLocations + entry(0, 1, 0) + entry(0, 2, -5) + entry(1, 0, 3) + ".\n" + kValues);
    EXPECT_EQ(print(s, false), kLocations + entry(0, 0, 0) + entry(0, 1, 0) + entry(0, 2, -5) +
                                   entry(1, 0, 3) + entry(1, 1, 0) + entry(1, 2, -3) + entry(2, 2, 0) + ".\n" +
                                   kValues);
}

}  // namespace
