// The coordinator's side of detecting that a partitioned search is over.
#include "engine/termination.h"

#include <algorithm>

TerminationDetector::TerminationDetector(uint32_t workers)
    : last_(workers), snapshot_(workers), answered_(workers, 0) {}

void TerminationDetector::idle(uint32_t worker, uint64_t sent, uint64_t received) {
    if (worker >= last_.size()) return;
    last_[worker] = Word{true, true, sent, received};
}

void TerminationDetector::answer(uint32_t worker, uint32_t wave, bool idle, uint64_t sent, uint64_t received) {
    // Answers to an earlier wave, or a second one, tell nothing new.
    if (worker >= last_.size() || wave != wave_ || waiting_ == 0 || answered_[worker]) return;
    answered_[worker] = 1;
    --waiting_;
    const Word now{true, idle, sent, received};
    // An answer is the worker's latest word too, unless a report overtook it.
    if (sent >= last_[worker].sent && received >= last_[worker].received) last_[worker] = now;
    const Word& then = snapshot_[worker];
    if (!idle || sent != then.sent || received != then.received) failed_ = true;
    if (waiting_ == 0 && !failed_) terminated_ = true;
}

uint32_t TerminationDetector::wave() {
    if (terminated_ || waiting_ > 0 || last_.empty()) return 0;
    uint64_t sent = 0, received = 0;
    for (const Word& w : last_) {
        if (!w.known || !w.idle) return 0;
        sent += w.sent;
        received += w.received;
    }
    if (sent != received) return 0;
    snapshot_ = last_;
    std::fill(answered_.begin(), answered_.end(), 0);
    waiting_ = uint32_t(last_.size());
    failed_ = false;
    return ++wave_;
}
