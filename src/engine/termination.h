// When a partitioned search is over, decided by its coordinator without
// stopping the workers to look. A worker reports whenever it runs out of
// work, with how many batches it has sent and received in all. Reports can
// be stale and still balance (a worker woken by a batch may have passed work
// on before its report of waking arrives), so balance alone proves nothing:
// the coordinator then asks every worker again (a wave), and the search is
// over only when every answer is idle with the very counts of the reports
// the wave started from. Counts only grow, so unchanged counts mean nothing
// was sent or received in between, and balanced counts mean nothing is in
// flight.
#pragma once

#include <cstdint>
#include <vector>

class TerminationDetector {
public:
    explicit TerminationDetector(uint32_t workers);

    // A worker ran out of work, having sent and received these batches.
    void idle(uint32_t worker, uint64_t sent, uint64_t received);
    // A worker's answer to the wave: idle or not, and its counts.
    void answer(uint32_t worker, uint32_t wave, bool idle, uint64_t sent, uint64_t received);
    // The wave to ask every worker about now, or 0: when the last word of
    // every worker is idle and the counts balance, and no wave is out.
    uint32_t wave();
    bool terminated() const { return terminated_; }

private:
    struct Word {
        bool known = false;
        bool idle = false;
        uint64_t sent = 0, received = 0;
    };
    std::vector<Word> last_;      // every worker's latest report or answer
    std::vector<Word> snapshot_;  // the reports the current wave started from
    std::vector<char> answered_;
    uint32_t wave_ = 0;
    uint32_t waiting_ = 0;  // answers the current wave still lacks
    bool failed_ = false;
    bool terminated_ = false;
};
