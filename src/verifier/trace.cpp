// Concatenation of traces.
#include "verifier/trace.h"

#include <utility>

// Reads two traces as one: current_ points at the part being read, null means the end, and both
// reset and next finish with settle.
ConcatTrace::ConcatTrace(base::Ref<Trace> first, base::Ref<Trace> second)
    : first_(std::move(first)), second_(std::move(second)) {
    reset();
}

void ConcatTrace::reset() {
    first_->reset();
    second_->reset();
    current_ = first_.get();
    settle();
}

void ConcatTrace::next() {
    if (current_ == nullptr) return;
    current_->next();
    settle();
}

void ConcatTrace::settle() {
    // The order matters: when both parts are empty, this line moves on to the second and the next
    // line clears it.
    if (current_ == first_.get() && first_->atEnd()) current_ = second_.get();
    if (current_ == second_.get() && second_->atEnd()) current_ = nullptr;
}

base::Ref<Trace> concat(base::Ref<Trace> a, base::Ref<Trace> b) {
    if (a->length() == 0) return b;
    if (b->length() == 0) return a;
    return base::Ref<Trace>(new ConcatTrace(std::move(a), std::move(b)));
}
