/*
 * Forks a child that, when the tests run as root, drops to TestUserId before running the given
 * work. Hands items to that user or to OtherUserId with lchown.
 */
#include "support/OrdinaryUser.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hexora::test {
namespace fs = std::filesystem;
namespace {

bool isRoot() { return ::geteuid() == 0; }

// In the child: drops every privilege for the test user's ids.
bool becomeTestUser() {
    // Groups go before the user id, because once the uid is no longer root the process could not
    // change them.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(TestUserId, TestUserId, TestUserId) == 0 &&
           ::setresuid(TestUserId, TestUserId, TestUserId) == 0;
}

void changeOwner(const fs::path& path, uid_t owner) {
    if (::lchown(path.c_str(), owner, owner) != 0)
        throw std::runtime_error("cannot hand " + path.string() + " over: " + std::strerror(errno));
}

}  // namespace

std::optional<std::string> whyNoOrdinaryUser() {
    if (!isRoot()) return std::nullopt;
    // Probes by actually forking, since the process's capabilities decide whether the ids can be
    // taken.
    const int result = runAsOrdinaryUser([] { return ::geteuid() == TestUserId ? 0 : 1; });
    if (result == 0) return std::nullopt;
    return "the tests run as root, and root cannot take the ids of an ordinary user here";
}

std::optional<std::string> whyNoOtherOwner() {
    if (!isRoot()) return "only root can make an item of another user";
    return whyNoOrdinaryUser();
}

void giveToOrdinaryUser(const fs::path& path) {
    if (!isRoot()) return;
    changeOwner(path, TestUserId);
    // symlink_status is used, so a link to a folder is not walked into.
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) changeOwner(entry.path(), TestUserId);
}

void giveToOtherUser(const fs::path& path) { changeOwner(path, OtherUserId); }

int runAsOrdinaryUser(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // 255 is reserved for failure and mapped to -1, so work must return 0 to 254. _exit skips
        // the test's exit handlers and buffered output.
        if (isRoot() && !becomeTestUser()) ::_exit(255);
        int result = 255;
        try {
            result = work();
        } catch (...) {
        }
        ::_exit(result);
    }
    int status = 0;
    // Retried when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (!WIFEXITED(status)) return -1;
    const int result = WEXITSTATUS(status);
    return result == 255 ? -1 : result;
}

std::optional<std::pair<uid_t, gid_t>> ordinaryUserIds() {
    if (!isRoot()) return std::nullopt;
    return std::pair<uid_t, gid_t>{TestUserId, TestUserId};
}

}  // namespace hexora::test
