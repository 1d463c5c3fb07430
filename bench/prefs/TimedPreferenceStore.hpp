#pragma once
// A preference store that times every read and write of the store it wraps,
// for the preference benchmark: each call is recorded with its suite, its
// key (as stored, Base64 for the game's suite) and its wall time.
//
// Thread: any; the records are guarded by one mutex. Suites opened from the
// store hold it (shared), so they may outlive the caller's handle.
#include "platform/PreferenceStore.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hexora::bench {

class TimedPreferenceStore final : public platform::PreferenceStore,
                                   public std::enable_shared_from_this<TimedPreferenceStore> {
public:
    struct Call {
        bool write = false;
        std::string key;
        double seconds = 0;
    };

    explicit TimedPreferenceStore(std::shared_ptr<platform::PreferenceStore> timed);

    std::unique_ptr<platform::PreferenceSuite> open(const std::string& suiteName) override;

    void record(Call call);
    /// The calls recorded so far, in order; the record is emptied.
    std::vector<Call> takeCalls();

private:
    std::shared_ptr<platform::PreferenceStore> timed_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

}  // namespace hexora::bench
