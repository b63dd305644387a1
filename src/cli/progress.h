// Watching a search: the job keeps the figures the search reports to it, a
// thread shows them on standard error a few times a second, and another ends
// the search when it passes a limit of time or memory.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/statistics.h"
#include "verifier/property_job.h"

namespace cli {

// Thrown on the search thread from the job's progress report: the only
// place where every search, of any kind, comes back to the job.
class Cancelled : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The reason of a search that SIGINT stopped.
inline constexpr char kInterrupted[] = "interrupted";

class CountingJob final : public PropertyJob {
public:
    using PropertyJob::PropertyJob;

    StatisticsCollector* statistics() override { return &collector_; }
    // On the search thread, once per transition it explores; throws
    // Cancelled once cancel was called or SIGINT arrived in an InterruptScope.
    void progress() override;
    // From any thread; reason must live as long as the job. The first stands.
    void cancel(const char* reason);

    // After the search: the passed/waiting list's figures, when it keeps them.
    std::optional<int64_t> stored() const;
    std::optional<int64_t> explored() const;

    // For the meter's thread; -1 while unknown.
    int64_t publishedStored() const { return stored_.load(std::memory_order_relaxed); }
    int64_t publishedExplored() const { return explored_.load(std::memory_order_relaxed); }
    uint64_t transitions() const { return transitions_.load(std::memory_order_relaxed); }

private:
    // The figure registered under group and name, or -1.
    int64_t figure(const char* group, const char* name) const;
    void publish();

    StatisticsCollector collector_;
    std::atomic<uint64_t> transitions_{0};
    std::atomic<int64_t> stored_{-1};
    std::atomic<int64_t> explored_{-1};
    std::atomic<const char*> cancelled_{nullptr};
};

// Cancels the job when the query has run longer than seconds or the
// resident memory of the process exceeds kib, whichever is given.
class Watchdog {
public:
    Watchdog(CountingJob& job, std::optional<double> seconds, std::optional<int64_t> kib);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void run();

    CountingJob& job_;
    std::chrono::steady_clock::time_point deadline_;
    bool timed_;
    std::optional<int64_t> kib_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Shows the job's figures while it lives; clears its line when it goes.
class ProgressMeter {
public:
    explicit ProgressMeter(const CountingJob& job);
    ~ProgressMeter();
    ProgressMeter(const ProgressMeter&) = delete;
    ProgressMeter& operator=(const ProgressMeter&) = delete;

private:
    void run();
    void show(double elapsed, double rate);

    const CountingJob& job_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Resident memory now, and the peak of the process, in KiB.
int64_t residentKiB();
int64_t peakResidentKiB();

}  // namespace cli
