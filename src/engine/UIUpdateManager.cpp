/*
 * Drives the launcher view from a queue of display events on a timer. start arms the timer so that
 * each tick runs update, which drains the queue through applyEvent and then lets actOnCurrentState
 * animate, stop or terminate according to the current state's display row. A final state stops the
 * manager; resume later appends events on the main thread and restarts it.
 */
#include "engine/UIUpdateManager.hpp"

#include "engine/DisplayStates.hpp"
#include "engine/StateMessages.hpp"
#include "platform/Application.hpp"
#include "services/rum/LogData.hpp"

namespace hexora {
namespace {
using S = LauncherState;

// Ticks between redraws of an animated state's text.
constexpr int animationTicks = 5;
// Ticks counted in ProcessCompleted before the application terminates.
constexpr int completedTicks = 2;

std::string textOf(LauncherState state) {
    const auto& table = StateMessages::messages();
    auto entry = table.find(state);
    // A state missing from the message table shows an empty text.
    return entry == table.end() ? std::string() : entry->second->getMessage();
}
}  // namespace

UIUpdateManager::UIUpdateManager(std::shared_ptr<ILauncherView> viewController, std::shared_ptr<IDisplayTimer> timer)
    : timer_(std::move(timer)), viewController_(std::move(viewController)) {}

UIUpdateManager::~UIUpdateManager() { stop(); }

void UIUpdateManager::start() {
    if (running_) return;
    stoppedOnFinalState_ = false;
    // Without a timer, or when it refuses to start, the manager stays stopped and the failure is
    // logged.
    running_ = timer_ && timer_->start(tickIntervalSeconds, [this] { update(); });
    if (!running_) Rum::LogData("UIUpdateManager", "start", "Failed", "INFO").append();
}

void UIUpdateManager::stop() {
    if (running_) timer_->stop();
    running_ = false;
    stoppedOnFinalState_ = false;
    // Stopping discards every queued event and the tick count.
    queue_.removeAll();
    tickCount_ = 0;
}

void UIUpdateManager::resume(const std::shared_ptr<UIUpdateManager>& manager, std::vector<UIUpdateEvent> events) {
    // Appended on the main thread, where a final state stops the manager and
    // empties the queue: appended from here, they could fall between a tick
    // that finds the queue empty and its stop.
    platform::Application::current()->submitToMain(
        [weak = std::weak_ptr<UIUpdateManager>(manager), events = std::move(events)] {
            // The manager may be destroyed before the main thread runs this; the events are then
            // dropped.
            const auto self = weak.lock();
            if (!self) return;
            for (const auto& event : events) self->queue_.append(event);
            // Only a manager halted by a final state restarts; one stopped by stop() just keeps
            // the events queued.
            if (self->stoppedOnFinalState_) self->start();
        });
}

void UIUpdateManager::update() {
    // Events apply in order; a hide-window event ends the tick, leaving the remaining events for
    // the next tick and skipping actOnCurrentState.
    while (auto event = queue_.takeFirst()) {
        if (!applyEvent(*event)) return;
    }
    actOnCurrentState();
}

// Applies one event; false when the tick must end here.
bool UIUpdateManager::applyEvent(const UIUpdateEvent& event) {
    switch (event.eventType) {
    case UIUpdateEvent::StateChange:
        if (event.state) applyState(*event.state);
        return true;
    case UIUpdateEvent::ProgressValue:
        if (event.progress && viewController_) viewController_->setProgressValue(*event.progress);
        return true;
    case UIUpdateEvent::HideWindow:
        if (viewController_) viewController_->setWindowVisible(false);
        return false;
    case UIUpdateEvent::ShowWindow:
        if (viewController_) viewController_->setWindowVisible(true);
        return true;
    default: return true;
    }
}

void UIUpdateManager::actOnCurrentState() {
    const DisplayState& row = displayStateOf(currentState_);
    if (row.final) {
        stop();
        // Set after stop(), which clears it, so that resume can restart the manager.
        stoppedOnFinalState_ = true;
    } else if (row.animated) {
        // With animationTicks at 5, the text is shown again on every fifth tick, and the count
        // starts over.
        if (++tickCount_ >= animationTicks) {
            showText(currentState_, std::nullopt);
            tickCount_ = 0;
        }
    } else if (currentState_ == S::ProcessCompleted) {
        if (++tickCount_ >= completedTicks) {
            stop();
            // The manager stops before the application is asked to terminate.
            platform::Application::current()->terminate();
        }
    }
}

void UIUpdateManager::showText(LauncherState state, const std::optional<Color>& color) {
    auto text = textOf(state);
    if (viewController_) viewController_->setMessage(text, color);
}

namespace {
// How each look draws a state: the progress bars, the message colour
// (none: the message is cleared), the close button, and whether the
// animation count starts again.
struct Look {
    bool showBars;
    bool showMessage;
    bool red;
    bool closeEnabled;
    bool resetTicks;
};

// Passive never reaches the switch from applyState, which returns first; the all-false fallback
// covers it and any other value.
Look lookOf(StateLook look) {
    switch (look) {
    case StateLook::Working: return {false, true, false, false, true};
    case StateLook::Progress: return {true, true, false, false, true};
    case StateLook::Failure: return {false, true, true, true, true};
    case StateLook::Notice: return {false, true, false, true, true};
    // Terminating keeps the tick count, so an animation under way keeps its rhythm.
    case StateLook::Terminating: return {false, true, false, false, false};
    case StateLook::Completed: return {false, false, false, false, true};
    case StateLook::Passive: break;
    }
    return {};
}
}  // namespace

void UIUpdateManager::applyState(LauncherState state) {
    currentState_ = state;
    const StateLook kind = displayStateOf(state).look;
    // A passive state still becomes current for actOnCurrentState, but the view is left as it was.
    if (kind == StateLook::Passive) return;
    const Look look = lookOf(kind);
    auto* view = viewController_.get();
    if (view) view->switchProgressBar(look.showBars);
    if (look.showMessage)
        showText(state, look.red ? redColor : normalColor);
    else if (view)
        view->setMessage(std::string(), std::nullopt);
    // The completed state leaves the close button as it was.
    if (view && kind != StateLook::Completed) view->setCloseButtonEnabled(look.closeEnabled);
    if (look.resetTicks) tickCount_ = 0;
}

}  // namespace hexora
