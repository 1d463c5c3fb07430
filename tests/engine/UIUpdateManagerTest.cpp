/*
 * Tests UIUpdateManager, which drains a queue of UIUpdateEvents on each tick of a display timer
 * and draws state text, progress bars, colour and the close button onto a launcher view. Each test
 * appends events to the manager's queue, fires the fake timer and then reads the fake view, the
 * timer, the fake application and the pending RUM records. Ticks do work only after start(); final
 * states stop the timer within the tick that applies them, and stop() clears the queue. resume()
 * does nothing until the application's main queue is run, and it then appends its events and
 * restarts a display that stopped on its own.
 */
#include "engine/StateMessages.hpp"
#include "engine/UIUpdateManager.hpp"
#include "services/rum/RumApi.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeLauncherView.hpp"
#include "support/PendingRecords.hpp"
#include "support/RunState.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hexora {
namespace {

using S = LauncherState;
using test::FakeDisplayTimer;
using test::FakeLauncherView;

// Members are built in declaration order: the fake application first, then the view and timer that
// the manager is given. post(), postProgress() and pendingEvents() always act on the current
// manager, so a test that replaces it must replace the view and timer too.
class UIUpdateManagerTest : public test::RunStateFixture {
protected:
    void post(LauncherState state) { manager->queue().append(UIUpdateEvent::stateChange(state)); }
    void postProgress(double value) { manager->queue().append(UIUpdateEvent::progressValue(value)); }
    // Counts queued events without using them up: it takes every event off the queue and appends
    // them back in the same order, so the next tick sees the same queue.
    int pendingEvents() {
        std::vector<UIUpdateEvent> events;
        while (auto event = manager->queue().takeFirst()) events.push_back(*event);
        for (auto& event : events) manager->queue().append(event);
        return static_cast<int>(events.size());
    }

    test::ScopedFakeApplication application;
    std::shared_ptr<FakeLauncherView> view = std::make_shared<FakeLauncherView>();
    std::shared_ptr<FakeDisplayTimer> timer = std::make_shared<FakeDisplayTimer>();
    std::shared_ptr<UIUpdateManager> manager = std::make_shared<UIUpdateManager>(view, timer);
};

// A second start() while the first timer runs starts no other timer, and 0.01 s is the 10 ms tick.
// A successful start leaves no RUM record.
TEST_F(UIUpdateManagerTest, StartSchedulesOneTenMillisecondTimer) {
    manager->start();
    manager->start();
    EXPECT_EQ(timer->startCount, 1);
    EXPECT_EQ(timer->interval, 0.01);
    EXPECT_TRUE(manager->isRunning());
    EXPECT_TRUE(Rum::Api::pendingRecords().empty());
}

// If the timer refuses to start, the manager stays stopped and exactly one INFO record for
// UIUpdateManager start Failed is pending.
TEST_F(UIUpdateManagerTest, StartThatGetsNoTimerIsReported) {
    timer->failStart = true;
    manager->start();
    EXPECT_FALSE(manager->isRunning());
    auto records = Rum::Api::takePendingRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(test::recordIs(records[0], "UIUpdateManager", "start", "Failed", "INFO"));
}

// All four events are handled in one tick, and of the two progress values only the last, 60,
// reaches a bar. Initializing hides bar 0 and Downloading shows the next bar, so the shown bar is
// 2. DecompressFiles moves on to bar 3 and sets bar 2 back to 0.
TEST_F(UIUpdateManagerTest, OnlyTheLastProgressOfABurstShowsOnTheNextBar) {
    manager->start();
    post(S::Initializing);  // as the window does first: hides bar 0 of the layout
    post(S::Downloading);
    postProgress(40);
    postProgress(60);
    timer->fire();
    EXPECT_EQ(view->shownBars(), std::vector<int>{2});  // hide, then show: two places on
    EXPECT_EQ(view->barValue(2), 60);
    EXPECT_EQ(view->message, "Downloading update file   ");
    EXPECT_EQ(view->color, UIUpdateManager::normalColor);
    EXPECT_EQ(view->closeButtonEnabled, false);
    EXPECT_EQ(view->messages.size(), 2u);  // one text per state change, none per progress

    post(S::DecompressFiles);  // the next working step moves to the next bar
    postProgress(5);
    timer->fire();
    EXPECT_EQ(view->shownBars(), std::vector<int>{3});
    EXPECT_EQ(view->barValue(2), 0);
    EXPECT_EQ(view->barValue(3), 5);
}

// hideWindow ends the tick, so the Failed_Download behind it stays queued and the state stays
// Initializing until the second tick.
TEST_F(UIUpdateManagerTest, HideWindowEndsTheTickAndLeavesTheRestForTheNext) {
    manager->start();
    manager->queue().append(UIUpdateEvent::hideWindow());
    post(S::Failed_Download);
    timer->fire();
    EXPECT_FALSE(view->windowVisible);
    EXPECT_EQ(manager->currentState(), S::Initializing);
    EXPECT_TRUE(view->messages.empty());
    EXPECT_EQ(pendingEvents(), 1);
    timer->fire();
    EXPECT_EQ(manager->currentState(), S::Failed_Download);
}

// Three kinds of event are dropped without effect: type 7, a state change with no state and a
// progress event with no value. The tick still empties the queue and leaves the timer running.
TEST_F(UIUpdateManagerTest, UnknownEventTypesAndEmptyEventsAreDropped) {
    manager->start();
    manager->queue().append(UIUpdateEvent(7, S::Failed_Api, 50.0));
    manager->queue().append(UIUpdateEvent(UIUpdateEvent::StateChange, std::nullopt, std::nullopt));
    manager->queue().append(UIUpdateEvent(UIUpdateEvent::ProgressValue, std::nullopt, std::nullopt));
    timer->fire();
    EXPECT_EQ(manager->currentState(), S::Initializing);
    EXPECT_TRUE(view->messages.empty());
    EXPECT_EQ(pendingEvents(), 0);
    EXPECT_TRUE(manager->isRunning());
}

// What applying each state draws: bars (hidden / next / untouched), colour,
// close button, and whether tickCount is reset.
struct ApplyCase {
    // resetsTicks tells whether applyState sets tickCount from 1 back to 0.
    LauncherState state;
    std::optional<bool> barsShown;  // nullopt: no switch
    std::optional<Color> color;     // nullopt: colour untouched
    std::optional<bool> closeEnabled;
    bool resetsTicks;
};

// Drives applyState directly on a new manager for each case. Both colours are channel values
// divided by 256. Working states show the next bar, early states hide it, failures are red with
// the close button enabled, and Found and UnderMaintenance states keep the normal colour but
// enable close. The two terminating states keep the tick count, and the last four draw nothing.
TEST_F(UIUpdateManagerTest, ApplyingAStateDrawsWhatItsGroupShows) {
    const auto red = UIUpdateManager::redColor;
    const auto normal = UIUpdateManager::normalColor;
    ASSERT_EQ(red, (Color{252 / 256.0, 49 / 256.0, 9 / 256.0, 1.0}));
    ASSERT_EQ(normal, (Color{230 / 256.0, 231 / 256.0, 232 / 256.0, 1.0}));
    const std::vector<ApplyCase> cases = {
        {S::Initializing, false, normal, false, true},
        {S::CheckApp, false, normal, false, true},
        {S::ApiRequest, false, normal, false, true},
        {S::PatchCompleted, false, normal, false, true},
        {S::Downloading, true, normal, false, true},
        {S::DecompressFiles, true, normal, false, true},
        {S::ValidateFiles, true, normal, false, true},
        {S::Failed_Api_Unavailable_Version, false, red, true, true},
        {S::Failed_Api, false, red, true, true},
        {S::Failed_Download, false, red, true, true},
        {S::Failed_DecompressFiles, false, red, true, true},
        {S::Failed_LoadScheme, false, red, true, true},
        {S::Failed_ReplaceFile, false, red, true, true},
        {S::Failed_Validation, false, red, true, true},
        {S::Failed_Launching_Game, false, red, true, true},
        {S::CaughException, false, red, true, true},
        {S::Found_Launcher, false, normal, true, true},
        {S::Found_App, false, normal, true, true},
        {S::UnderMaintenance, false, normal, true, true},
        {S::ReservedAppTerminating, false, normal, false, false},
        {S::AppTerminating, false, normal, false, false},
        {S::ProcessCompleted, false, std::nullopt, std::nullopt, true},
        {S::LaunchApp, std::nullopt, std::nullopt, std::nullopt, false},
        {S::MinimizeApp, std::nullopt, std::nullopt, std::nullopt, false},
        {S::Failed, std::nullopt, std::nullopt, std::nullopt, false},
        {S::ProcessFound, std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.state));
        // The state messages are shared beyond one manager, so they are reset to stop text from an
        // earlier case or test carrying over.
        StateMessages::reset();
        auto freshView = std::make_shared<FakeLauncherView>();
        UIUpdateManager fresh(freshView, std::make_shared<FakeDisplayTimer>());
        fresh.start();
        // Applying Initializing and running one update leaves tickCount at 1, so a reset to 0 can
        // be seen. The view records are cleared so that only what c.state draws is compared.
        fresh.applyState(S::Initializing);  // something to keep or clear
        fresh.update();                     // tickCount 1
        freshView->switches.clear();
        freshView->color.reset();
        freshView->closeButtonEnabled.reset();
        const auto messagesBefore = freshView->messages.size();

        fresh.applyState(c.state);

        EXPECT_EQ(fresh.currentState(), c.state);
        if (c.barsShown)
            EXPECT_EQ(freshView->switches, std::vector<bool>{*c.barsShown});
        else
            EXPECT_TRUE(freshView->switches.empty());
        EXPECT_EQ(freshView->color, c.color);
        EXPECT_EQ(freshView->closeButtonEnabled, c.closeEnabled);
        EXPECT_EQ(fresh.tickCount(), c.resetsTicks ? 0 : 1);
        // In this table a new message is drawn exactly in the cases that switch the bars.
        const bool drawsText = c.barsShown.has_value();
        EXPECT_EQ(freshView->messages.size(), messagesBefore + (drawsText ? 1 : 0));
    }
}

// Failed_Download stops the timer in the tick that draws it, with no bar shown. After that fire()
// returns false, so the Downloading posted later is never drawn.
TEST_F(UIUpdateManagerTest, FailureStopsTheTimerInTheSameTickAndLaterEventsNeverShow) {
    manager->start();
    post(S::Failed_Download);
    timer->fire();
    EXPECT_EQ(view->message, "Failed to download.\r\nPlease try again later.");
    EXPECT_EQ(view->color, UIUpdateManager::redColor);
    EXPECT_EQ(view->closeButtonEnabled, true);
    EXPECT_TRUE(view->shownBars().empty());
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(timer->running());

    post(S::Downloading);
    EXPECT_FALSE(timer->fire());
    EXPECT_EQ(view->message, "Failed to download.\r\nPlease try again later.");
}

// Each case uses a new manager on the shared timer. fire(10) returns the number of ticks that ran,
// so 10 means the state left the timer running. UnderMaintenance enables close but is not final,
// and no state in either list terminates the application.
TEST_F(UIUpdateManagerTest, FinalStatesStopAndOtherStatesKeepTheTimer) {
    const std::vector<S> finals = {S::Failed_Api_Unavailable_Version, S::Failed_Api, S::Failed_Download,
                                   S::Failed_DecompressFiles, S::Failed_LoadScheme, S::Failed_ReplaceFile,
                                   S::Failed_Validation, S::Failed_Launching_Game, S::Found_Launcher,
                                   S::Found_App, S::CaughException, S::ReservedAppTerminating};
    const std::vector<S> lasting = {S::Initializing, S::CheckApp, S::ApiRequest, S::Downloading,
                                    S::DecompressFiles, S::ValidateFiles, S::AppTerminating, S::PatchCompleted,
                                    S::LaunchApp, S::MinimizeApp, S::Failed, S::ProcessFound,
                                    S::UnderMaintenance};
    for (S state : finals) {
        UIUpdateManager fresh(std::make_shared<FakeLauncherView>(), timer);
        fresh.start();
        fresh.queue().append(UIUpdateEvent::stateChange(state));
        timer->fire();
        EXPECT_FALSE(timer->running()) << rawValue(state);
    }
    for (S state : lasting) {
        UIUpdateManager fresh(std::make_shared<FakeLauncherView>(), timer);
        fresh.start();
        fresh.queue().append(UIUpdateEvent::stateChange(state));
        EXPECT_EQ(timer->fire(10), 10) << rawValue(state);
        EXPECT_TRUE(fresh.isRunning()) << rawValue(state);
    }
    EXPECT_EQ(application->terminateCount(), 0);
}

// Tick 1 applies the state, and shown[i] holds tick i+2. Every fifth tick moves the suffix one
// step through "   ", ".  ", ".. ", "...", so tick 5 (shown[3]) gives one dot, tick 10 two, tick
// 15 three, and tick 20 (shown[18]) wraps back to spaces.
TEST_F(UIUpdateManagerTest, WorkingTextAnimatesEveryFifthTickKeepingTheColour) {
    manager->start();
    post(S::ApiRequest);
    timer->fire();
    ASSERT_EQ(view->message, "Check for updates   ");
    view->color = Color{0, 0, 0, 1};  // the animation must not repaint the colour
    std::vector<std::string> shown;
    for (int tick = 0; tick < 20; ++tick) {
        timer->fire();
        shown.push_back(view->message);
    }
    const std::string m = "Check for updates";
    // Tick 1 applied the state and counted 1: ticks 2-4 keep the text, tick 5 changes it.
    EXPECT_EQ(shown[2], m + "   ");
    EXPECT_EQ(shown[3], m + ".  ");
    EXPECT_EQ(shown[7], m + ".  ");
    EXPECT_EQ(shown[8], m + ".. ");
    EXPECT_EQ(shown[13], m + "...");
    EXPECT_EQ(shown[18], m + "   ");
    EXPECT_EQ(view->color, (Color{0, 0, 0, 1}));
}

// The extra message follows the base text after "\r\n". After 20 ticks the message count is still
// 1, so maintenance text does not animate, and the timer keeps running.
TEST_F(UIUpdateManagerTest, UnderMaintenanceKeepsTextAndTimer) {
    StateMessages::underMaintenance()->setAdditionalMessage("03/01 10:00 ~ 03/01 12:00");
    manager->start();
    post(S::UnderMaintenance);
    timer->fire(20);
    EXPECT_EQ(view->message, "Now in maintenance, Please try again later.\r\n03/01 10:00 ~ 03/01 12:00");
    EXPECT_EQ(view->messages.size(), 1u);
    EXPECT_EQ(view->color, UIUpdateManager::normalColor);
    EXPECT_EQ(view->closeButtonEnabled, true);
    EXPECT_TRUE(manager->isRunning());
}

// ProcessCompleted empties the text on its own tick and leaves the colour. The tick after it
// terminates the application once and stops, and a further fire() neither runs nor terminates
// again.
TEST_F(UIUpdateManagerTest, ProcessCompletedClearsTextAndTerminatesOnTheNextTick) {
    manager->start();
    post(S::Downloading);
    timer->fire();
    post(S::ProcessCompleted);
    timer->fire();
    EXPECT_EQ(view->message, "");
    EXPECT_EQ(view->color, UIUpdateManager::normalColor);  // unchanged
    EXPECT_EQ(application->terminateCount(), 0);
    EXPECT_TRUE(manager->isRunning());
    timer->fire();
    EXPECT_EQ(application->terminateCount(), 1);
    EXPECT_FALSE(manager->isRunning());
    EXPECT_FALSE(timer->fire());
    EXPECT_EQ(application->terminateCount(), 1);
}

// stop() empties the queue, sets tickCount to 0 and stops the timer. A later start() starts a
// second timer, and the events posted after it are drawn.
TEST_F(UIUpdateManagerTest, StopDropsPendingEventsAndStartRunsAgain) {
    manager->start();
    post(S::Failed_Api);
    postProgress(10);
    manager->stop();
    EXPECT_EQ(pendingEvents(), 0);
    EXPECT_EQ(manager->tickCount(), 0);
    EXPECT_FALSE(timer->running());
    manager->start();
    EXPECT_EQ(timer->startCount, 2);
    post(S::CheckApp);
    timer->fire();
    EXPECT_EQ(view->message, "Check Status   ");
}

// A game that ended before it was running, after the launcher had shown that
// it would terminate and hidden the window: the failure and the window come
// back through resume(), whether the display had already stopped on
// ReservedAppTerminating or had not yet drawn it when the main thread takes
// the events.
TEST_F(UIUpdateManagerTest, ResumeShowsTheWindowAgainWithWhatFollowedAFinalState) {
    // Runs in both orders: either two ticks first handle ReservedAppTerminating and hideWindow, or
    // both events are still queued when resume runs.
    for (const bool stoppedFirst : {true, false}) {
        SCOPED_TRACE(stoppedFirst ? "display stopped first" : "display still running");
        // New view, timer and manager for each pass, because post() and pendingEvents() use these
        // members.
        view = std::make_shared<FakeLauncherView>();
        timer = std::make_shared<FakeDisplayTimer>();
        manager = std::make_shared<UIUpdateManager>(view, timer);
        manager->start();
        post(S::ReservedAppTerminating);
        manager->queue().append(UIUpdateEvent::hideWindow());
        if (stoppedFirst) {
            timer->fire(2);
            ASSERT_FALSE(manager->isRunning());
            EXPECT_FALSE(view->windowVisible);
        }

        // resume only queues work on the main thread, so the queue holds nothing new until
        // runMainQueue runs that one task. The manager is then running; startCount shows it was
        // restarted only in the stopped pass. Three ticks draw the failure and the shown window,
        // and the final failure stops the timer again.
        UIUpdateManager::resume(manager, {UIUpdateEvent::stateChange(S::Failed_Launching_Game),
                                          UIUpdateEvent::showWindow()});
        EXPECT_EQ(pendingEvents(), stoppedFirst ? 0 : 2) << "appended on the main thread only";
        EXPECT_EQ(application->runMainQueue(), 1);
        EXPECT_TRUE(manager->isRunning());
        timer->fire(3);

        EXPECT_EQ(manager->currentState(), S::Failed_Launching_Game);
        EXPECT_EQ(view->message, "Failed to launch game.\r\nPlease try again later.");
        EXPECT_EQ(view->color, UIUpdateManager::redColor);
        EXPECT_EQ(view->closeButtonEnabled, true);
        EXPECT_TRUE(view->windowVisible);
        EXPECT_FALSE(manager->isRunning()) << "the failure is final again";
        EXPECT_EQ(timer->startCount, stoppedFirst ? 2 : 1);
    }
}

// A display stopped from outside (its view went away) stays stopped, and one
// already gone is left alone.
TEST_F(UIUpdateManagerTest, ResumeDoesNotRestartADisplayStoppedFromOutside) {
    // After an explicit stop(), resume's task leaves the display stopped, with startCount still 1.
    manager->start();
    manager->stop();
    UIUpdateManager::resume(manager, {UIUpdateEvent::stateChange(S::Failed_Launching_Game)});
    application->runMainQueue();
    EXPECT_FALSE(manager->isRunning());
    EXPECT_EQ(timer->startCount, 1);

    UIUpdateManager::resume(manager, {UIUpdateEvent::showWindow()});
    // The manager is destroyed before its task runs, and running the main queue still runs exactly
    // that one task.
    manager.reset();
    EXPECT_EQ(application->runMainQueue(), 1);
}

// The fixture still holds the timer, so it can be checked after the manager is destroyed.
TEST_F(UIUpdateManagerTest, DestroyingTheManagerStopsItsTimer) {
    manager->start();
    manager.reset();
    EXPECT_FALSE(timer->running());
}

// With no view, state, progress and hideWindow events are still handled over three ticks, and the
// state is still tracked.
TEST_F(UIUpdateManagerTest, WorksWithoutAView) {
    UIUpdateManager headless(nullptr, timer);
    headless.start();
    headless.queue().append(UIUpdateEvent::stateChange(S::Downloading));
    headless.queue().append(UIUpdateEvent::progressValue(50));
    headless.queue().append(UIUpdateEvent::hideWindow());
    timer->fire(3);
    EXPECT_EQ(headless.currentState(), S::Downloading);
}

}  // namespace
}  // namespace hexora
