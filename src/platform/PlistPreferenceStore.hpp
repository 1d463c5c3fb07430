#pragma once
// Preference suites as property-list files: the suite "com.example.app" is
// the file "com.example.app.plist" in the configuration folder, a dictionary
// whose text values are the entries. The folder is the one given, or else
// the user's configuration folder at each open ($XDG_CONFIG_HOME when it is
// an absolute path, else ~/.config).
//
// A suite file is its application's whole store (a game keeps its settings
// there, megabytes of them, XML or binary): a write changes the one entry it
// sets and keeps every other one, of any type, as it was. A write of the text
// the entry already holds leaves the file as it is (nothing to store).
//
// Several processes may write the same suite at once: a write takes an
// exclusive lock on "<suite>.plist.lock" (flock, LOCK_EX), reads the current
// file, writes the new dictionary to a temporary file in the same folder
// (flushed to disk, owner-only permissions) and puts it in place, then
// flushes the folder so that it outlasts a power cut. Writers that take the
// lock lose nothing; readers take none and always see a whole file. A
// temporary file of the suite that a killed writer left is removed by the
// next write, under the lock; one that holds a whole suite (it may be a
// game's file swapped out just before the kill) is kept beside the suite as
// "<suite>.plist.kept" (or "...kept-2", ...) instead.
//
// A suite file that is a symbolic link (a dotfile manager's, a sync
// folder's) is written where it leads: the new file is made beside the
// regular file the link leads to and takes that file's place, and the link
// stays. A link to anything else, or to nothing, is left as it is and the
// write refused at once, with a reason that names the link.
//
// A game may write its suite without that lock. So before the new file goes
// in, the write checks that the suite at the path is still the file it read
// (device, inode, size, modification time); the new file then takes its
// place by one swap, and the file swapped out is checked once more. When
// another writer's file came in, it stays (or is put back, or, when that
// fails, is kept beside the suite as "<suite>.plist.kept"; never deleted),
// and the write starts again from it: read, set the entry, write. After MaxAttempts such
// starts the write is refused and the suite left as the other writer left it.
// What the store holds after a write is the file it wrote, as its own
// descriptor tells; a file put there right after is read, never taken for
// it. Left: a game that rewrites the file in place within the clock tick of
// the launcher's read and keeps its size is not told apart; and where the
// file system cannot swap two files, a write landing between the check and
// the rename is replaced.
//
// Binary and XML property lists are read. XML is written, unless the suite
// holds a value XML text does not carry exactly (a date with a fraction of a
// second, a UID): such a suite is written binary, so that no value changes.
//
// Files that are not a readable suite:
// - missing or empty: reads as empty; a write makes a new file.
// - bytes that are no property-list dictionary (a cut or damaged file):
//   reads as empty; a write first keeps the file beside it as
//   "<suite>.plist.unreadable" (or "...unreadable-2", ...; never deleted,
//   never replaced) and then writes a new file; when it cannot be kept
//   aside, the write is refused.
// - larger than MaxSuiteBytes, not a file (a folder), or a file the system
//   will not open or read (no permission, an I/O error): reads as
//   empty, and a write is refused and leaves it as it is, since its content
//   may well be sound.
//
// Reads stay fast with a large suite: each store holds the dictionary of
// each suite file it last read or wrote, with the file's identity (device,
// inode, size, modification and change times), and parses the file again
// only when that identity changed; the texts read from it are remembered
// until then. A write of a held suite sets its entry in the held dictionary
// and writes the file straight from libplist's bytes. (The launcher's four
// entries on a 42 MB suite cost about 0.15 s a write, most of it libplist's
// XML writer and the flushes; bench/prefs measures the road.)
#include "platform/PreferenceStore.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace hexora::platform {

class PlistSuiteCache;

class PlistPreferenceStore final : public PreferenceStore {
public:
    /// The largest suite file read or rewritten: 512 MiB. A game's suite
    /// holds tens of megabytes (44 MB with a quarter million entries is
    /// known); the bound keeps a file of gigabytes from being read whole.
    static constexpr std::uintmax_t MaxSuiteBytes = std::uintmax_t{512} << 20;
    /// How often one write starts again from a file another writer put in
    /// place meanwhile before it is refused.
    static constexpr int MaxAttempts = 5;

    /// Suites in the user's configuration folder, looked up at each open.
    PlistPreferenceStore();
    /// Suites in `folder` (created on the first write).
    explicit PlistPreferenceStore(std::filesystem::path folder);
    ~PlistPreferenceStore() override;

    /// nullptr when `suiteName` is empty, ".", "..", holds a "/" or a NUL, or
    /// no configuration folder is known. The handle may outlive the store.
    std::unique_ptr<PreferenceSuite> open(const std::string& suiteName) override;

    /// The user's configuration folder; empty when neither XDG_CONFIG_HOME
    /// nor a home folder is known.
    static std::filesystem::path userConfigurationFolder();

private:
    std::filesystem::path folder_;
    std::shared_ptr<PlistSuiteCache> cache_;
};

}  // namespace hexora::platform
