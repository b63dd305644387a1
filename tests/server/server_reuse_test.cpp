// Several servers one after the other in one process, as the fuzz targets
// run them: the process-wide tables of one compilation must not leak into
// the answers of the next server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "server/server.h"

using namespace server;

namespace {

std::string example(const char* name) {
    std::ifstream file(std::string("../../examples/") + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Session {
    std::string output;
    int status;
};

Session serve(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out;
    Server server(in, out);
    int status = server.run();
    return {out.str(), status};
}

// Upload, both simulation commands on the initial state, and verifications
// with traces: every table of the compilation is used.
std::string session(const char* name, const char* property, const char* last) {
    const std::string upload = "newXMLSystem2\n" + example(name) + ".\n";
    const Session first = serve(upload + "getInitialState\n");
    const std::string initial = first.output.substr(first.output.rfind("ok\n") + 3);
    return "setOptions\ntrace 1\n.\n" + upload + "getInitialState\ngetTransitions\n" + initial + "modelCheck\n" +
           property + "\n.\n" + last;
}

}  // namespace

TEST(ServerReuse, AnswersDoNotDependOnEarlierServers) {
    const std::string bit = session("alternating-bit.xml", "E<> Receiver.acking_1", "");
    const std::string fischer = session("fischer.xml", "E<> P1.cs and P2.wait", "");
    // A server that ends by "quit" with a checker and a start state alive.
    const std::string quitting = session("two-routes.xml", "E<> Courier.goal", "startState\n0\n0\n.\n.\n0\n.\nquit\n");

    const Session alone = serve(bit);
    ASSERT_EQ(alone.status, 0);
    EXPECT_EQ(alone.output.find("error"), std::string::npos) << alone.output;

    for (const std::string& before : {fischer, quitting}) {
        EXPECT_EQ(serve(before).status, 0);
        const Session again = serve(bit);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output, alone.output);
    }
}
