// "modelCheck": reads one property, has the current checker decide it and
// answers the verdict and, when there is one, the diagnostic trace replayed
// from the current start state.
#include <sstream>
#include <string>

#include "base/exceptions.h"
#include "frontend/system.h"
#include "runtime/system.h"
#include "server/commands.h"
#include "server/protocol.h"
#include "server/server.h"
#include "verifier/job.h"
#include "verifier/property_builder.h"

namespace server {

namespace {

// One property as the checker sees it; lives for one command.
class Job : public AbstractJob {
public:
    Job(base::Ref<System> system, const PropertyRecord& record)
        : system_(std::move(system)),
          line_(record.line),
          index_(record.index),
          kind_(record.kind),
          expression_(record.expression),
          tctl_(record.tctl) {}

    void setStatus(int status) override { status_ = status; }
    int kind() override { return kind_; }
    TRELVO::expression_t expression() override { return expression_; }
    void progress() override {}
    // Every search starts from the model's initial state, whatever
    // "startState" set: the stored traces are replayed from there if need be.
    void initialState(GlobalState* state) override {
        GlobalState* fresh = system_->initialState();
        state->copyFrom(*fresh);
        fresh->release();
    }
    void error(const char* message) override { throw ProtocolError("%s", message); }

    int status() const { return status_; }
    const base::Ref<TCTLExpression>& tctl() const { return tctl_; }

private:
    base::Ref<System> system_;
    int32_t line_;
    int32_t index_;
    int32_t kind_;
    TRELVO::expression_t expression_;
    base::Ref<TCTLExpression> tctl_;
    int status_ = RUNNING;
};

}  // namespace

void handleModelCheck(Server& server) {
    server.ensureChecker();
    std::ostringstream body;
    if (!readBody(server.in(), body)) throw ProtocolError("Protocol violation when receiving property");

    base::Ref<PropertyBuilder> builder = server.currentChecker->propertyBuilder();
    builder->parse(body.str());
    if (builder->hasErrors()) throw InputError("%s", builder->errorList().front().message.c_str());
    if (builder->properties().size() != 1) throw ProtocolError("Can only handle one property at a time");

    base::Ref<Job> job(new Job(server.currentChecker->compiledSystem(), builder->properties().front()));
    throw ProtocolError("modelCheck: Not implemented");
}

}  // namespace server
