/*
 * Builds the benchmark's worker thread: a view that draws nothing, a timer that claims to start
 * but never ticks, and a clock that skips long sleeps. makeBenchWorkerThread installs the clock
 * first, then gives the null view and timer to the UIUpdateManager that the returned WorkerThread
 * holds.
 */
#include "BenchWorkerThread.hpp"

#include "engine/IDisplayTimer.hpp"
#include "engine/ILauncherView.hpp"
#include "engine/UIUpdateManager.hpp"
#include "platform/Clock.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace hexora::bench {
namespace {

// A display that shows nothing: the workers post to it as to the window.
class NullView : public ILauncherView {
public:
    void switchProgressBar(bool) override {}
    void setMessage(const std::optional<std::string>&, const std::optional<Color>&) override {}
    void setProgressValue(double) override {}
    void setWindowVisible(bool) override {}
    void setCloseButtonEnabled(bool) override {}
};

class NullTimer : public IDisplayTimer {
public:
    // Reports success but drops the callback, so a manager started on it counts as running yet
    // never calls update.
    bool start(double, std::function<void()>) override { return true; }
    void stop() override {}
};

class BenchClock : public platform::Clock {
public:
    void sleepFor(Seconds duration) override {
        // Sleeps under half a second stay real; longer ones return at once.
        if (duration.count() < 0.5) std::this_thread::sleep_for(duration);
    }
    TimePoint now() override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::shared_ptr<Worker::WorkerThread> makeBenchWorkerThread() {
    platform::Clock::install(std::make_shared<BenchClock>());
    auto manager = std::make_shared<UIUpdateManager>(std::make_shared<NullView>(), std::make_shared<NullTimer>());
    return std::make_shared<Worker::WorkerThread>(manager);
}

}  // namespace hexora::bench
