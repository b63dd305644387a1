// Command loop and shared data of the command server.
#include "server/server.h"

#include <cstdlib>
#include <ctime>
#include <new>

#include "base/exceptions.h"
#include "server/protocol.h"

namespace server {

namespace {

// The page travels with the server: a section of its README.
constexpr const char* kOutOfMemoryPage = "README.md#running-out-of-memory";

}  // namespace

// Every checker of the server reports each transition to its job, which is
// where SIGINT can stop a search.
base::Ref<ModelChecker> Server::makeChecker(TRELVO::TimedAutomataSystem* model) const {
    CheckerOptions withProgress = options.checker;
    withProgress.progress = 1;
    base::Ref<ModelChecker> checker(new ModelChecker(model, withProgress));
    checker->setProofBudget(options.proofBudget);
    return checker;
}

Server::Server(std::istream& in, std::ostream& out, std::span<const Command> commands)
    : in_(in), out_(out), commands_(commands) {}

Server::~Server() = default;

void Server::ensureChecker() {
    if (currentChecker) return;
    if (!currentModel) throw ProtocolError("No system received");
    currentChecker = makeChecker(currentModel.get());
    currentState = currentChecker->initialState();
}

void Server::installModel(std::shared_ptr<TRELVO::TimedAutomataSystem> model) {
    resetChecker();
    base::Ref<ModelChecker> checker = makeChecker(model.get());
    currentState = checker->initialState();
    currentChecker = std::move(checker);
    currentModel = std::move(model);
}

void Server::resetChecker() {
    if (!currentChecker) return;
    if (currentState != nullptr) currentChecker->release(currentState);
    currentState = nullptr;
    currentChecker.reset();
}

const Command* Server::lookup(std::string_view line) const {
    for (const Command& c : commands_)
        if (c.name == line) return &c;
    return nullptr;
}

void Server::writeError(std::string_view message) {
    out_ << "error\n" << message << "\n.\n";
    out_.flush();
}

int Server::run() {
    srand48(static_cast<long>(std::time(nullptr)));
    out_ << "ok\n.\n";
    out_.flush();

    while (in_.peek() != std::char_traits<char>::eof()) {
        std::string line = readLine(in_, kCommandLineLength);
        if (line.empty()) continue;
        try {
            const Command* command = lookup(line);
            if (!command) throw ProtocolError("%s: Unknown command", line.c_str());
            if (!command->handler) return 0;  // "quit": at once, nothing written
            command->handler(*this);
            out_.flush();
        } catch (const ProtocolError& e) {
            writeError(e.what());
        } catch (const InputError& e) {
            writeError(e.what());
        } catch (const std::bad_alloc&) {
            out_ << "error\nOut of memory. See \n" << kOutOfMemoryPage << "\nfor more information.\n.\n";
            out_.flush();
        } catch (const base::RecoverableError& e) {
            // The user's model or options caused it: answer it, drop whatever
            // checker was half built, keep serving.
            writeError(e.what());
            resetChecker();
        } catch (const CannotEvaluateExpression& e) {
            // The model's own code failed on a state (a division by zero in an
            // initialiser, say): the user's fault too.
            writeError(e.what());
            resetChecker();
        } catch (const std::exception& e) {
            writeError(std::string("CAUGHT EXCEPTION: ") + e.what());
            return 1;
        } catch (...) {
            writeError("CAUGHT EXCEPTION: unknown exception");
            return 1;
        }
    }
    resetChecker();
    return 0;
}

}  // namespace server
