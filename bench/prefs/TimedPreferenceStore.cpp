/*
 * Wraps each suite opened from another preference store so that every read and write is timed with
 * a steady clock and recorded on the store with its key and whether it was a write. Callers take
 * the record in batches with takeCalls, which returns everything since the last take.
 */
#include "TimedPreferenceStore.hpp"

#include <chrono>
#include <utility>

namespace hexora::bench {
namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class TimedSuite final : public platform::PreferenceSuite {
public:
    TimedSuite(std::unique_ptr<platform::PreferenceSuite> suite, std::shared_ptr<TimedPreferenceStore> store)
        : suite_(std::move(suite)), store_(std::move(store)) {}

    std::optional<std::string> stringForKey(const std::string& key) override {
        const auto start = Clock::now();
        auto value = suite_->stringForKey(key);
        // The clock stops before record is called, so time spent waiting for the store's mutex is
        // not counted in the call.
        store_->record({false, key, secondsSince(start)});
        return value;
    }

    platform::SuiteWrite setString(const std::string& key, const std::string& value) override {
        const auto start = Clock::now();
        auto write = suite_->setString(key, value);
        store_->record({true, key, secondsSince(start)});
        return write;
    }

private:
    std::unique_ptr<platform::PreferenceSuite> suite_;
    std::shared_ptr<TimedPreferenceStore> store_;
};
}  // namespace

TimedPreferenceStore::TimedPreferenceStore(std::shared_ptr<platform::PreferenceStore> timed)
    : timed_(std::move(timed)) {}

std::unique_ptr<platform::PreferenceSuite> TimedPreferenceStore::open(const std::string& suiteName) {
    auto suite = timed_->open(suiteName);
    if (!suite) return nullptr;
    // shared_from_this needs the store to be owned by a std::shared_ptr already; otherwise it
    // throws std::bad_weak_ptr.
    return std::make_unique<TimedSuite>(std::move(suite), shared_from_this());
}

void TimedPreferenceStore::record(Call call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

std::vector<TimedPreferenceStore::Call> TimedPreferenceStore::takeCalls() {
    std::lock_guard lock(mutex_);
    // The vector is moved out and an empty one left in its place.
    return std::exchange(calls_, {});
}

}  // namespace hexora::bench
