// The figures of a running search and their display. The search thread pays
// one plain counter increment per transition and, every thousand or so, a
// look at the list's figures; the meter's thread only reads atomics.
#include "cli/progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

#include "base/interrupt.h"

namespace cli {

namespace {

constexpr uint64_t kPublishEvery = 1024;
// The group the passed/waiting lists register their figures under.
constexpr char kListGroup[] = "Passed/Waiting set";
constexpr auto kRefresh = std::chrono::milliseconds(250);
constexpr auto kPoll = std::chrono::milliseconds(10);

}  // namespace

void CountingJob::progress() {
    if (base::InterruptScope::requested()) throw Cancelled(kInterrupted);
    if (const char* reason = cancelled_.load(std::memory_order_relaxed)) throw Cancelled(reason);
    // The only writer: a load and a store, no locked read-modify-write.
    const uint64_t n = transitions_.load(std::memory_order_relaxed) + 1;
    transitions_.store(n, std::memory_order_relaxed);
    if (n % kPublishEvery == 0) publish();
}

void CountingJob::cancel(const char* reason) {
    const char* none = nullptr;
    cancelled_.compare_exchange_strong(none, reason, std::memory_order_relaxed);
}

int64_t CountingJob::figure(const char* group, const char* name) const {
    for (const StatisticsCollector::Entry& e : collector_.entries())
        if (e.group == group && e.name == name) return e.provider->statistic(e.id);
    return -1;
}

void CountingJob::publish() {
    if (const std::optional<int64_t> s = stored()) stored_.store(*s, std::memory_order_relaxed);
    if (const std::optional<int64_t> e = explored()) explored_.store(*e, std::memory_order_relaxed);
}

// A leads-to search keeps states in both lists: the reachability search's
// and the liveness search's passed list; the figures add up.
std::optional<int64_t> CountingJob::stored() const {
    const int64_t size = figure(kListGroup, "Size");
    const int64_t live = figure("Liveness", "Stored");
    if (size < 0 && live < 0) return std::nullopt;
    return std::max<int64_t>(size, 0) + std::max<int64_t>(live, 0);
}

// What left the waiting list: every state stored that is no longer waiting;
// for the liveness search, every state whose successors were all followed.
std::optional<int64_t> CountingJob::explored() const {
    const int64_t size = figure(kListGroup, "Size");
    const int64_t load = figure(kListGroup, "Load");
    const int64_t live = figure("Liveness", "Explored");
    const bool list = size >= 0 && load >= 0;
    if (!list && live < 0) return std::nullopt;
    return (list ? size - load : 0) + std::max<int64_t>(live, 0);
}

ProgressMeter::ProgressMeter(const CountingJob& job)
    : job_(job), start_(std::chrono::steady_clock::now()), thread_([this] { run(); }) {}

ProgressMeter::~ProgressMeter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

// The rate counts successors computed: every transition explored yields one,
// and unlike the stored figure it never drops when a larger zone replaces
// smaller ones.
void ProgressMeter::run() {
    using Seconds = std::chrono::duration<double>;
    std::unique_lock<std::mutex> lock(mutex_);
    auto last = start_;
    uint64_t lastCount = 0;
    while (!wake_.wait_for(lock, kRefresh, [this] { return stop_; })) {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t count = job_.transitions();
        const double interval = Seconds(now - last).count();
        show(Seconds(now - start_).count(), interval > 0 ? double(count - lastCount) / interval : 0);
        last = now;
        lastCount = count;
    }
}

void ProgressMeter::show(double elapsed, double rate) {
    char figures[128] = "";
    const int64_t explored = job_.publishedExplored();
    const int64_t stored = job_.publishedStored();
    if (explored >= 0)
        std::snprintf(figures, sizeof figures, "explored %lld  stored %lld  %.0f successors/s  ", (long long)explored,
                      (long long)stored, rate);
    else if (job_.transitions() > 0)
        std::snprintf(figures, sizeof figures, "%.0f successors/s  ", rate);
    std::fprintf(stderr, "\r\x1b[K%smemory %.1f MiB  elapsed %.1f s", figures, double(residentKiB()) / 1024,
                 elapsed);
    std::fflush(stderr);
}

Watchdog::Watchdog(CountingJob& job, std::optional<double> seconds, std::optional<int64_t> kib)
    : job_(job),
      deadline_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(seconds.value_or(0)))),
      timed_(seconds.has_value()),
      kib_(kib),
      thread_([this] { run(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

// Polled rather than timed exactly: a search overruns by a few hundredths
// of a second at most, and the memory has no event to wait for.
void Watchdog::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kPoll, [this] { return stop_; })) {
        if (timed_ && std::chrono::steady_clock::now() >= deadline_) {
            job_.cancel("time limit reached");
            return;
        }
        if (kib_ && residentKiB() > *kib_) {
            job_.cancel("memory limit reached");
            return;
        }
    }
}

int64_t residentKiB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return int64_t(resident) * (sysconf(_SC_PAGESIZE) / 1024);
}

int64_t peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace cli
