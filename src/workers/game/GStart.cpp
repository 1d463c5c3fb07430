/*
 * Starts the installed game and decides whether it really started. work() launches the program
 * with the launcher's process id and the storage folder. It polls first for the process to appear
 * and then for the game to record that id. It ends only by throwing: a terminating Succeeded
 * error, or a Failed error when the launch call fails or the game ends in failure before recording
 * its id. A shared StartedGameExit carries the game's exit from the waiter thread's callback to
 * these polls.
 */
#include "workers/game/GStart.hpp"

#include "engine/LauncherError.hpp"
#include "platform/Clock.hpp"
#include "services/api/ReplyText.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "services/internal/GameProduct.hpp"
#include "services/internal/Log.hpp"
#include "services/internal/Paths.hpp"
#include "services/internal/Process.hpp"
#include "services/internal/Versions.hpp"
#include "services/rum/LogData.hpp"
#include "workers/game/StartedGameExit.hpp"

#include <string>

namespace hexora::Worker::Hexora {
namespace {

void logExit(const platform::ProcessExit& exit) {
    Log::info("GStart: game " + std::to_string(exit.processIdentifier) + " " + StartedGameExit::describe(exit));
}

// The record of a game that did not start, as the launch failure sends it.
Rum::LogData launchFailureRecord(const std::string& errorCode) {
    Rum::LogData record("GStart", "launch", "Failed", "ERROR");
    // ErrorCode is the pid text: the non-positive result of Process::start, or the game's pid when
    // the game ended early.
    record.addData("ErrorCode", errorCode);
    record.addData("Message",
                   std::string("bundleId: ") + GameProduct::BundleIdentifier + " appPath:" + GameProduct::bundlePath().string());
    return record;
}

// Whether the game has recorded `pid` under its id entry.
bool confirmed(std::int32_t pid) {
    const auto recorded = ReplyText::trimmed(PlayerPrefsHelper::agent().getString(GameProduct::ProcessIdKey));
    // The trimmed entry is compared with compareVersion, not as plain text; an empty entry never
    // confirms.
    return !recorded.empty() && compareVersion(recorded, std::to_string(pid)) == 0;
}

}  // namespace

void GStart::work() {
    Rum::LogData("GStart", "start", "Start", "INFO").append();

    const auto storage = storagePath();
    const auto executable = GameProduct::executablePath();
    // Shared with the exit callback, so it outlives work() if the game exits later.
    const auto gameExit = std::make_shared<StartedGameExit>();
    const auto pid = Process::start(executable.string(), {std::to_string(Process::ownProcessIdentifier())},
                                    storage.string(), [gameExit](const platform::ProcessExit& exit) {
                                        logExit(exit);
                                        gameExit->report(exit);
                                    });
    const auto pidText = std::to_string(pid);

    if (pid <= 0) {
        // The state is posted here because the thrown error carries none.
        post(UIUpdateEvent::stateChange(LauncherState::Failed_Launching_Game));
        throw LauncherError::failure("GStart", "failed with code: " + pidText, std::nullopt,
                                     launchFailureRecord(pidText));
    }

    post(UIUpdateEvent::stateChange(LauncherState::ReservedAppTerminating));
    post(UIUpdateEvent::hideWindow());

    waitForProcess(pid, *gameExit);
    // A cancelled run skips the exit check and ends as after a started game.
    if (!isCancelled()) failIfEndedBeforeConfirming(pid, *gameExit);
    if (Process::showOnTop(GameProduct::BundleIdentifier, pid)) {
        Log::info("GStart: game shown on top");
    } else {
        Log::info("GStart: game not found to show on top");
    }

    Rum::LogData record("GStart", "succeeded", "Succeeded", "INFO");
    if (const auto game = Process::runningApplication(pid)) {
        record.addData("Message", std::string("bundleId: ") + GameProduct::BundleIdentifier +
                                      " appUrl:" + game->bundleURL().value_or("unknown") +
                                      " exeUrl:" + game->executableURL().value_or("unknown"));
    }

    waitForConfirmation(pid, *gameExit);
    if (!isCancelled()) failIfEndedBeforeConfirming(pid, *gameExit);
    // Every path that gets here counts as started: confirmed, timed out, cancelled, or quit
    // without failure.
    throw LauncherError::terminating(LauncherError::Code::Succeeded, "GStart", "succeeded", record);
}

void GStart::waitForProcess(std::int32_t pid, const StartedGameExit& gameExit) const {
    for (int sleeps = 0; !Process::runningApplication(pid); ++sleeps) {
        // sleeps counts finished sleeps, so the wait gives up after 500 × 0.01 s = 5 s. The
        // process check comes first, so a game that is already up costs no sleep.
        if (sleeps == AppearPolls || isCancelled()) return;
        // A game that failed will not appear; one that quit with status 0 may
        // have handed over, and is waited for as long as any other.
        if (const auto exit = gameExit.reported(); exit && StartedGameExit::isFailure(*exit)) return;
        platform::sleepSeconds(PollSeconds);
    }
}

void GStart::waitForConfirmation(std::int32_t pid, StartedGameExit& gameExit) const {
    for (int sleeps = 0;; ++sleeps) {
        if (!Process::runningApplication(pid)) {
            // The game quit (or never showed up). How it ended comes from its
            // waiter thread, which reaps it only now.
            gameExit.waitFor(ExitReportSeconds);
            return;
        }
        if (sleeps == ConfirmPolls || isCancelled()) return;
        platform::sleepSeconds(PollSeconds);
        // The entry is read only after a sleep, and at most 1500 sleeps (15 s) pass before the
        // wait gives up.
        if (confirmed(pid)) return;
    }
}

void GStart::failIfEndedBeforeConfirming(std::int32_t pid, const StartedGameExit& gameExit) const {
    const auto exit = gameExit.reported();
    // No exit yet, a status 0, or a negative status without a signal is no failure here.
    if (!exit || !StartedGameExit::isFailure(*exit)) return;
    // The game has ended, so its id entry is final: recorded, the game was
    // running before it ended.
    if (confirmed(pid)) return;

    const auto what = "game " + std::to_string(pid) + " " + StartedGameExit::describe(*exit) +
                      " before recording its process id";
    // resume brings back the window that was hidden after the start, showing the failed state.
    UIUpdateManager::resume(uiUpdateManager(), {UIUpdateEvent::stateChange(LauncherState::Failed_Launching_Game),
                                                UIUpdateEvent::showWindow()});
    auto record = launchFailureRecord(std::to_string(pid));
    record.addData("ErrorDescription", what);
    throw LauncherError::failure("GStart", what, std::nullopt, record);
}

}  // namespace hexora::Worker::Hexora
