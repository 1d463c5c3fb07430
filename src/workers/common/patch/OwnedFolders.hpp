#pragma once
// The folders the launcher owns: its install (the launcher's bundle, which
// holds the storage folder, the game's bundle and the temporary folder) and
// its application-support folder (where the launcher's backup lies during a
// patch). Before the launcher deletes or replaces an item inside one of
// them, it gives its own user the permissions that work needs there
// (FileOps::grantOwnerAccess): a folder of the install made unreadable or
// unwritable (mode 000) no longer keeps a clean-up or a repair from
// succeeding. Items elsewhere, items reached through a link and items of
// another user are left as they are; their deletion fails as it would have.
//
// Thread: any (the worker thread in practice). Never throws.
#include <filesystem>
#include <optional>

namespace hexora::Worker::Common::OwnedFolders {

/// The owned folder that holds `path` (compared as written, below it and not
/// the folder itself); nullopt for any other place.
std::optional<std::filesystem::path> holding(const std::filesystem::path& path);

/// Gives the permissions deleting or replacing `path` needs, when an owned
/// folder holds it; elsewhere nothing happens.
void prepareToChange(const std::filesystem::path& path) noexcept;

/// prepareToChange(`path`), then FileOps::removeAll(`path`, `error`).
bool removeAll(const std::filesystem::path& path, std::error_code& error) noexcept;

}  // namespace hexora::Worker::Common::OwnedFolders
