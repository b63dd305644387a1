// The start state that "startState" leaves behind, observed directly on the
// server's shared data (the protocol never shows it).
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "base/exceptions.h"
#include "state/global_state.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "runtime/control_state.h"
#include "server/commands.h"
#include "server/server.h"

using namespace server;

namespace {

// Two locations, one clock with an invariant: the initial state differs
// from every state the tests send.
constexpr const char* kModel =
    "<nta><declaration>clock x; int n = 4;</declaration>"
    "<template><name>T</name><location id=\"a\"><name>a</name><label kind=\"invariant\">x &lt;= 5</label></location>"
    "<location id=\"b\"><name>b</name></location><init ref=\"a\"/></template>"
    "<system>system T;</system></nta>\n";

void loadModel(Server& s) {
    s.currentModel = std::make_shared<TRELVO::TimedAutomataSystem>();
    TRELVO::ErrorCollector errors;
    TRELVO::loadXmlModel(kModel, errors, *s.currentModel, true);
    ASSERT_FALSE(errors.hasErrors());
}

// Whether the start state is a live initial state: equal to a new initial
// state, and not a block that the pool would hand out again.
bool startIsFreshInitial(Server& s) {
    GlobalState* fresh = s.currentChecker->initialState();
    const bool equal = fresh->equals(*s.currentState) && fresh->getIntegers()[0] == s.currentState->getIntegers()[0];
    const bool distinct = fresh != s.currentState;
    s.currentChecker->release(fresh);
    return equal && distinct;
}

}  // namespace

TEST(StartState, KeepsTheStateSent) {
    std::istringstream in("1\n.\n1\n0\n5\n.\n0\n1\n-2\n.\n.\n7\n.\n");
    std::ostringstream out;
    Server server(in, out);
    loadModel(server);
    handleStartState(server);
    EXPECT_EQ(out.str(), "ok\n.\n");
    ASSERT_NE(server.currentState, nullptr);
    EXPECT_EQ(server.currentState->getControl()[0]->locationIndex, 1);
    EXPECT_EQ(server.currentState->getIntegers()[0], 7);
    const RawBound* zone = server.currentState->getZoneMatrix();
    EXPECT_EQ(zone[0 * 2 + 1], -1) << "x >= 1 on the wire as -2";
    EXPECT_EQ(zone[1 * 2 + 0], 4) << "x < 2 on the wire as 5";
    EXPECT_EQ(server.currentState->traceIndex, -1);
    server.resetChecker();
}

// A refused state text must not leave the initial state that was given back
// to the pool as the start state: the next state taken would overwrite it.
TEST(StartState, RefusedTextLeavesAFreshInitialState) {
    const char* refusals[] = {
        "1\n.\n.\nx\n",   // refused while reading the integers
        "1\n.\n1\n0\n",  // refused on the end of input within a constraint
        "2\n",           // refused at once
    };
    for (const char* text : refusals) {
        std::istringstream in(text);
        std::ostringstream out;
        Server server(in, out);
        loadModel(server);
        EXPECT_THROW(handleStartState(server), ProtocolError) << text;
        EXPECT_EQ(out.str(), "") << text;
        ASSERT_TRUE(server.currentChecker) << text;
        ASSERT_NE(server.currentState, nullptr) << text;
        EXPECT_TRUE(startIsFreshInitial(server)) << text;
        server.resetChecker();
    }
}
