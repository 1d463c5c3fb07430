#pragma once
// Running part of a test as an ordinary user, whom permission bits bind: the
// tests often run as root, and root reads, lists and deletes through mode
// 000 as if it were not there, so a fault made of permissions would not show.
// The part runs in a forked child: as root the child first takes the ids of
// the test user (TestUserId, a user no one else uses; the items it must own
// are handed to it with giveToOrdinaryUser), otherwise it stays the caller.
// The child reports through its exit status; the parent checks the disk.
//
// Thread: the test's thread. Fork in a test process: the child only runs the
// given work and exits, it never returns into the test.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace hexora::test {

/// The user and group an ordinary-user part acts as when the tests run as root.
inline constexpr uid_t TestUserId = 47110;
/// A second user (as root only): the owner of items the test user must leave alone.
inline constexpr uid_t OtherUserId = 47111;

/// Why parts cannot run as an ordinary user here (root that cannot change
/// its ids, e.g. without CAP_SETUID); nullopt when they can.
std::optional<std::string> whyNoOrdinaryUser();
/// Why items of another user cannot be made here (only root can give an
/// item away); nullopt when they can.
std::optional<std::string> whyNoOtherOwner();

/// Hands `path` and everything below it (links themselves, never followed)
/// to the ordinary user; nothing to do without root.
void giveToOrdinaryUser(const std::filesystem::path& path);
/// Hands the item at `path` itself to OtherUserId (root only).
void giveToOtherUser(const std::filesystem::path& path);

/// Runs `work` in a forked child as the ordinary user and returns what it
/// returned (0 to 254); -1 when the child could not take the user's ids,
/// `work` threw, or the child did not end normally.
int runAsOrdinaryUser(const std::function<int()>& work);

/// The uid and gid a started program takes to run as the ordinary user;
/// nullopt without root (it runs as the caller, who is one).
std::optional<std::pair<uid_t, gid_t>> ordinaryUserIds();

}  // namespace hexora::test
