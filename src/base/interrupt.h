// Stopping a long search with SIGINT: while an InterruptScope lives, the
// signal only raises a flag, which the search's progress reports read and
// answer by unwinding; outside one the signal keeps its usual meaning.
#pragma once

namespace base {

class InterruptScope {
public:
    // Lowers the flag and takes over SIGINT.
    InterruptScope();
    // Gives SIGINT back its previous handling.
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

    // Whether SIGINT arrived since the scope began; cheap enough for every
    // transition of a search.
    static bool requested();
};

}  // namespace base
