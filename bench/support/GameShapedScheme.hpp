#pragma once
// A scheme shaped like a game's, for the benchmarks that load or validate
// schemes: `entries` files in 37 x 11 folders below Hexora.app/Contents/
// Resources, each with a random SHA-1 (the same for the same count).
//
// Thread: any. Failure: a file that cannot be written is left short; the
// benchmark that reads it then fails its run.
#include <filesystem>

namespace hexora::bench {

/// Writes the scheme of `entries` files to `path` as the file server serves it unpacked.
void writeGameShapedScheme(const std::filesystem::path& path, int entries);

}  // namespace hexora::bench
