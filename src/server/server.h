// The command server: the shared data of all commands (current model,
// checker, start state, options) and the loop that reads command lines,
// runs their handlers and turns failures into error blocks.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string_view>

#include "base/object.h"
#include "verifier/checker_options.h"
#include "verifier/model_checker.h"

namespace TRELVO {
class TimedAutomataSystem;
}
class GlobalState;

namespace server {

// Option values that live outside the checker's own record.
struct Options {
    CheckerOptions checker;
    bool normalise = false;
    int zoneFormat = 1;  // 0 all constraints, 1 minimal constraints
    bool storeFlag = false;
    // Models are read in the old syntax; chosen on the command line, since
    // the protocol has no word for it.
    bool oldSyntax = false;
    // Handed to every checker; see ModelChecker::setProofBudget.
    int64_t proofBudget = ModelChecker::DEFAULT_PROOF_BUDGET;
};

class Server;
using Handler = void (*)(Server&);

struct Command {
    std::string_view name;
    int identifier;
    Handler handler;  // null for "quit"
};

// The ten commands of the protocol.
std::span<const Command> commandTable();

class Server {
public:
    // `commands` replaces the protocol's table (tests use their own).
    Server(std::istream& in, std::ostream& out, std::span<const Command> commands = commandTable());
    ~Server();

    // Greets, serves until "quit" or end of input, and answers the exit status.
    int run();

    std::istream& in() { return in_; }
    std::ostream& out() { return out_; }

    // Builds the checker from the current model and options when there is none.
    void ensureChecker();
    // Drops the checker and with it the start state that belongs to its system.
    void resetChecker();
    // Compiles `model` into a new checker and only then makes it current, so
    // that a model which fails to compile leaves the previous one in place.
    void installModel(std::shared_ptr<TRELVO::TimedAutomataSystem> model);

    std::shared_ptr<TRELVO::TimedAutomataSystem> currentModel;
    base::Ref<ModelChecker> currentChecker;
    GlobalState* currentState = nullptr;
    Options options;

private:
    // A checker of the model with the server's options.
    base::Ref<ModelChecker> makeChecker(TRELVO::TimedAutomataSystem* model) const;
    const Command* lookup(std::string_view line) const;
    void writeError(std::string_view message);

    std::istream& in_;
    std::ostream& out_;
    std::span<const Command> commands_;
};

}  // namespace server
