// The progress filter of verification pipelines.
#include "verifier/job.h"

#include "base/exceptions.h"
#include "engine/pipeline/keys.h"

// Tells the job, if one was given under JOB, of each transition before sending it on, and throws
// Bug when no next stage is connected.
void JobProgressFilter::set(const void* key, void* value) {
    if (key == pipeline::keys::JOB) job_ = static_cast<AbstractJob*>(value);
}

bool JobProgressFilter::put(Transition* item) {
    if (job_ != nullptr) job_->progress();
    if (output == nullptr) throw Bug("The progress filter is not connected");
    return output->put(item);
}
