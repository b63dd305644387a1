// "modelCheck": reads one property, has the current checker decide it and
// answers the verdict and, when there is one, the diagnostic trace replayed
// from the current start state. SIGINT during the search answers an error.
#include <sstream>
#include <string>

#include "base/exceptions.h"
#include "base/interrupt.h"
#include "runtime/system.h"
#include "server/commands.h"
#include "server/protocol.h"
#include "server/server.h"
#include "server/state_format.h"
#include "verifier/model_checker.h"
#include "verifier/property_builder.h"
#include "verifier/property_job.h"

namespace server {

namespace {

// Unwinds a search that SIGINT asked to stop.
struct Interrupted {};

class InterruptibleJob final : public PropertyJob {
public:
    using PropertyJob::PropertyJob;
    void progress() override {
        if (base::InterruptScope::requested()) throw Interrupted();
    }
};

char verdictLetter(int status) {
    switch (status) {
        case AbstractJob::SATISFIED: return 'T';
        case AbstractJob::NOT_SATISFIED: return 'F';
        case AbstractJob::MAYBE_SATISFIED: return 'M';
        default: throw Bug("Internal error");
    }
}

void writeEdges(std::ostream& out, ConstEdgeArray edges) {
    out << edgeCount(edges) << '\n';
    for (; *edges != nullptr; ++edges) out << (*edges)->processIndex << ' ' << (*edges)->edgeNr + 1 << '\n';
    out << ".\n";
}

// Answers false when the trace cannot be replayed, from the start state nor
// from the initial state.
bool writeTrace(Server& server, PropertyJob& job) {
    ReplayedTrace run = replayTrace(*server.currentChecker, job, server.currentState);
    if (!run.last) return false;

    std::ostream& out = server.out();
    out << run.length << ' ' << run.loop << '\n';
    // Traces are always shown with minimal constraints, whatever the option.
    constexpr int minimal = 1;
    Path* step = link(run.last.get());
    writeState(out, *step->state, minimal);
    for (step = step->next; step != nullptr; step = step->next) {
        writeEdges(out, step->edges);
        writeState(out, *step->state, minimal);
    }
    out << ".\n";
    return true;
}

}  // namespace

void handleModelCheck(Server& server) {
    server.ensureChecker();
    std::ostringstream body;
    if (!readBody(server.in(), body)) throw ProtocolError("Protocol violation when receiving property");

    base::Ref<PropertyBuilder> builder = server.currentChecker->propertyBuilder();
    builder->parse(body.str());
    if (builder->hasErrors()) throw InputError("%s", builder->errorList().front().message.c_str());
    if (builder->properties().size() != 1) throw ProtocolError("Can only handle one property at a time");

    base::Ref<PropertyJob> job(
        new InterruptibleJob(server.currentChecker->compiledSystem(), builder->properties().front()));
    bool interrupted = false;
    {
        // Only the search listens: before and after it SIGINT ends the
        // server as it always did.
        base::InterruptScope scope;
        try {
            server.currentChecker->verify(job.get());
        } catch (const Interrupted&) {
            interrupted = true;
        }
    }
    // The next query searches afresh; the model and the start state stay.
    if (interrupted) throw ProtocolError("Verification interrupted");

    std::ostream& out = server.out();
    out << "ok\n";
    out << verdictLetter(job->status()) << '\n';
    if (!job->prefix() || !writeTrace(server, *job)) out << "-1 0 \n";
}

}  // namespace server
