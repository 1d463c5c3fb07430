/*
 * Makes sure the launcher can write its storage folder, then picks the next step of the road.
 * work() calls checkPermission(), which creates the folder if needed, then writes and deletes a
 * test file named after this process. On a full disk it empties temp and tries once more. A disk
 * that stays full is only logged and the road goes on; any other failure logs, shows an install
 * alert on a read-only volume, and throws a terminating LauncherError. After that,
 * isUpdatePrevented() decides from a stored process id whether the update is skipped, and work()
 * queues either the game check or LCheckProcess.
 */
#include "workers/launcher/LBoot.hpp"

#include "engine/LauncherError.hpp"
#include "platform/Application.hpp"
#include "platform/Clock.hpp"
#include "platform/FileOps.hpp"
#include "platform/FileSystem.hpp"
#include "platform/LocalizedStrings.hpp"
#include "platform/PreferenceStore.hpp"
#include "services/api/ReplyText.hpp"
#include "services/file/PlayerPrefsHelper.hpp"
#include "services/internal/Integers.hpp"
#include "services/internal/Log.hpp"
#include "services/internal/Paths.hpp"
#include "services/rum/LogData.hpp"
#include "workers/common/patch/OwnedFolders.hpp"
#include "workers/launcher/LCheckProcess.hpp"
#include "workers/road/InstanceCheck.hpp"
#include "workers/road/RoadSuccessors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace hexora::Worker::Launcher {
namespace fs = std::filesystem;
namespace {

// Looked up only in its Base64 form, never as written here (see isUpdatePrevented).
constexpr const char* PreventionKey = ".pu";

// Reads errno at the moment of the call, so every caller must call it before anything else can
// change errno.
[[noreturn]] void throwErrno(const char* what, const fs::path& file) {
    throw fs::filesystem_error(what, file, std::error_code(errno, std::generic_category()));
}

// Every record of this worker shares its name and the "start" event; only state, level and Message
// differ.
Rum::LogData bootRecord(const std::string& eventState, const std::string& logLevel, const std::string& message) {
    Rum::LogData record("LBoot", "start", eventState, logLevel);
    record.addData("Message", message);
    return record;
}

}  // namespace

void LBoot::work() {
    // Runs first: a launcher that cannot write its storage folder throws here before any
    // preference is read or any step is queued.
    checkPermission();
    if (isUpdatePrevented()) {
        Log::warning("LBoot: update is prevented by user setting, ignore");
        bootRecord("Exception", "WARNING", "update is prevented by user setting").append();
        // Only sets the flag; the branch below reads skipUpdate() itself, so it follows whatever
        // that returns, not just this check.
        setSkipUpdate(true);
        bootRecord("Exception", "WARNING", "update is prevented by user setting, Keep go on (without update)").append();
    }
    if (skipUpdate()) {
        enqueue(Common::RoadSuccessors::gameCheck(workerThread()));
    } else {
        enqueue(std::make_shared<LCheckProcess>(workerThread()));
    }
}

// The fs calls here take an error_code and do not throw; the failures go to reportFullDisk
// (returns) or failPermission (always throws).
void LBoot::checkPermission() {
    const auto storage = storagePath();
    std::error_code error;
    // An error from exists() is cleared and taken as a missing folder, so create_directories
    // reports the real cause.
    if (!fs::exists(storage, error)) {
        error.clear();
        fs::create_directories(storage, error);
        // A full disk here returns at once: the write test is skipped, since the folder it would
        // write into is not there.
        if (error && isDiskFull(error)) return reportFullDisk("failed to create storage directory: ", error);
        if (error) failPermission("failed to create storage directory: ", error);
    }
    error = testWrite(testFilePath());
    if (error && isDiskFull(error)) {
        // The launcher's own leftovers in temp (an update cut off before it
        // could clean up) must never keep it from starting.
        Log::warning("LBoot: the storage folder's disk is full, emptying temp and testing again");
        std::error_code ignored;
        // Best effort: a failure to empty temp is ignored, and the second write test decides.
        Common::OwnedFolders::removeAll(tempPath(), ignored);
        error = testWrite(testFilePath());
        // A second failure that is not a full disk falls through to failPermission below.
        if (error && isDiskFull(error)) return reportFullDisk("failed to test file write: ", error);
    }
    if (error) failPermission("failed to test file write: ", error);
}

// The process id keeps two launchers off one file and lets StartupLeftovers tell a dead run's file
// from a live one's; pid 812 gives storage/<TestFileName>.812.
fs::path LBoot::testFilePath() {
    return storagePath() / (std::string(TestFileName) + "." + std::to_string(::getpid()));
}

// An empty code means the file was written, closed and removed; only filesystem_error is turned
// into a code.
std::error_code LBoot::testWrite(const fs::path& file) {
    try {
        writeAndDeleteTestFile(file);
    } catch (const fs::filesystem_error& failure) {
        return failure.code();
    }
    return {};
}

// default_error_condition maps a system-category code onto the generic category, so ENOSPC or
// EDQUOT count from either; every other error, EROFS included, is not full.
bool LBoot::isDiskFull(const std::error_code& error) {
    const auto condition = error.default_error_condition();
    return condition.category() == std::generic_category() &&
           (condition.value() == ENOSPC || condition.value() == EDQUOT);
}

// Returns normally, so checkPermission ends and work() goes on to the prevention check.
void LBoot::reportFullDisk(const std::string& prefix, const std::error_code& error) {
    // Writable, only full: the road goes on, and the step that needs the
    // space shows its own failure (or the installed game starts).
    const std::string description = prefix + error.message();
    Log::error("LBoot: " + description + "; going on");
    bootRecord("Failed", "ERROR", description).append();
}

void LBoot::writeAndDeleteTestFile(const fs::path& file) {
    // Whatever holds the name is replaced, never written through: a symbolic
    // link there must not lead the write outside the storage folder.
    const auto fileSystem = platform::FileSystem::current();
    // An item found at the name, a leftover of a killed run with the same id included, is removed
    // first, so that O_EXCL can create the file anew.
    if (FileOps::itemExists(file) && fileSystem->remove(file) != 0) throwErrno("remove", file);
    // O_EXCL fails if anything appeared at the name meanwhile; O_NOFOLLOW refuses a link as the
    // last component; O_CLOEXEC keeps the descriptor out of child processes.
    const int descriptor = fileSystem->open(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0) throwErrno("open", file);
    const std::string_view content = TestFileContent;
    const auto written = fileSystem->write(descriptor, content.data(), content.size());
    // Saved at once, because close() and remove() below may overwrite errno.
    const int writeErrno = errno;
    // A close failure is thrown only if the write itself did not fail; otherwise the write's own
    // errno is reported below.
    if (fileSystem->close(descriptor) != 0 && written >= 0) {
        const int closeErrno = errno;
        fileSystem->remove(file);
        // remove() may change errno, so the close's errno is put back before throwErrno reads it.
        errno = closeErrno;
        throwErrno("close", file);
    }
    // A short write sets no errno, so EIO stands for it: 3 of 10 bytes written throws "write" with
    // EIO.
    if (written != static_cast<ssize_t>(content.size())) {
        fileSystem->remove(file);
        errno = written < 0 ? writeErrno : EIO;
        throwErrno("write", file);
    }
    if (fileSystem->remove(file) != 0) throwErrno("remove", file);
}

// Always throws. It waits only while waitForResponse is true, set here for EROFS, polling every
// AlertPollSeconds until the flag clears or the worker is cancelled, so the user can see the alert
// before the launcher quits.
void LBoot::failPermission(const std::string& prefix, const std::error_code& error) {
    const std::string description = prefix + error.message();
    Log::error("LBoot: " + description);
    bootRecord("Failed", "ERROR", description).append();
    if (error.value() == EROFS) {
        waitForResponse = true;
        showInstallAlert();
    }
    while (waitForResponse && !isCancelled()) platform::sleepSeconds(AlertPollSeconds);
    // The terminating error carries its own record with QuitMessage, apart from the one sent above
    // with the cause.
    throw LauncherError::terminating(LauncherError::Code::Failed, "LBoot", QuitMessage,
                                     bootRecord("Failed", "ERROR", QuitMessage));
}

void LBoot::showInstallAlert() {
    const auto message = platform::localizedString(bundleRootPath(), InstallAlertKey);
    // The alert must be shown on the main thread. Both lambdas capture the response_ handle by
    // value, so the button's handler can still clear *response after this method returns.
    platform::Application::current()->submitToMain([response = response_, message] {
        platform::Application::current()->showAlert(message, [response] { *response = false; });
    });
}

// True only when the suite and the entry both exist, a number can be read from the entry, and
// InstanceCheck finds a process for that id in the suite; every other case is false.
bool isUpdatePrevented() {
    const auto suite = platform::PreferenceStore::current()->open(PlayerPrefsHelper::DeveloperHubSuiteName);
    if (!suite) return false;
    const auto stored = suite->stringForKey(PlayerPrefsHelper::base64Encode(PreventionKey));
    if (!stored) return false;
    // The entry is Base64 of the decimal id. Plain digits are taken as they
    // stand, also when they happen to be valid Base64 too (any 4 or 8 digits
    // are): Base64 of decimal text never begins with a digit.
    std::optional<std::int32_t> processIdentifier;
    // A failed decode, or decoded text that does not parse after lossy UTF-8 conversion and
    // trimming, falls back to parsing the raw entry.
    if (const auto decoded = PlayerPrefsHelper::base64Decode(*stored)) {
        processIdentifier = parseInt32(ReplyText::trimmed(ReplyText::lossyUtf8(*decoded)));
    }
    if (!processIdentifier) processIdentifier = parseInt32(ReplyText::trimmed(*stored));
    if (!processIdentifier) return false;
    // Only whether a match is found counts, not which match.
    return Common::InstanceCheck::atProcessId(*processIdentifier, PlayerPrefsHelper::DeveloperHubSuiteName).has_value();
}

}  // namespace hexora::Worker::Launcher
