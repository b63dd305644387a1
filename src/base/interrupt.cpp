// The SIGINT flag of InterruptScope. A handler may do next to nothing: it
// stores to a lock-free atomic and returns.
#include "base/interrupt.h"

#include <atomic>
#include <csignal>

namespace base {

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores to it");

struct sigaction previous;

extern "C" void onInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

// Installed even when SIGINT was ignored (as for a command started in the
// background by a shell): whoever sends it during a search means the search.
InterruptScope::InterruptScope() {
    interrupted.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Reads and writes in progress go on rather than fail.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous);
}

InterruptScope::~InterruptScope() { sigaction(SIGINT, &previous, nullptr); }

bool InterruptScope::requested() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace base
