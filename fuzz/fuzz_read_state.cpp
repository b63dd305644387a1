// Fuzz target: a state sent by the client (readState) on a compiled example
// model. A state read must survive a round trip through the wire format (unless
// its zone is empty) and its transitions must be computable, as
// "getTransitions" does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "frontend/errors.h"
#include "frontend/system.h"
#include "frontend/xml_reader.h"
#include "fuzz/fuzz_support.h"
#include "server/commands.h"
#include "server/server.h"
#include "server/state_format.h"
#include "verifier/model_checker.h"

namespace {

struct Compiled {
    std::shared_ptr<TRELVO::TimedAutomataSystem> model = std::make_shared<TRELVO::TimedAutomataSystem>();
    base::Ref<ModelChecker> checker;

    Compiled() {
        TRELVO::ErrorCollector errors;
        TRELVO::loadXmlModel(fuzz::sourceFile("examples/alternating-bit.xml"), errors, *model, true);
        if (errors.hasErrors()) std::abort();
        checker = base::Ref<ModelChecker>(new ModelChecker(model.get(), CheckerOptions{}));
    }
};

// The state as written, or "" for an empty zone: constraints that contradict
// each other have no single form to come back to.
std::string written(GlobalState* state, int format) {
    std::ostringstream out;
    if (!dbmIsEmpty(state->getZoneMatrix(), state->getDimension())) server::writeState(out, *state, format);
    state->release();
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Compiled compiled;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int format = size > 0 ? data[0] & 1 : 0;

    fuzz::asCommand([&] {
        std::istringstream in(text);
        const std::string once = written(server::readState(in, *compiled.checker), format);
        if (once.empty()) return;
        std::istringstream again(once);
        const std::string twice = written(server::readState(again, *compiled.checker), format);
        if (once != twice) {
            std::fprintf(stderr, "fuzz: state changed on a round trip:\n%s---\n%s", once.c_str(), twice.c_str());
            std::abort();
        }
    });

    std::istringstream in(text);
    std::ostringstream out;
    server::Server server(in, out);
    server.currentModel = compiled.model;
    server.currentChecker = compiled.checker;
    server.options.zoneFormat = format;
    fuzz::asCommand([&] { server::handleGetTransitions(server); });
    server.currentChecker.reset();
    return 0;
}
