// Benchmark: the memory a CValidation run costs when many scheme entries are
// broken. The scheme is shaped like a game's (as in bench_scheme: a few
// hundred folders, short names, 40-digit hashes, some 120 bytes an entry, so
// 270,000 entries lie just under the 32 MiB cap of a scheme file) and the
// checked folder is empty, so every entry is broken: each one fails its unit,
// sends its "target not found" record and enters the broken list.
//
// Each run is a fresh process, so its peak resident memory (wait4) is its own:
//   validate  CValidation::work() alone; its records stay in the pending
//             telemetry batch, as they do in the launcher until the next flush.
//             The child checks that the broken list names every entry and that
//             one record per entry is pending.
//   flush     the same run, then the flush that ends the launcher's worker
//             loop (Rum::Api::flushSync), put to a collector address on the
//             loopback where nothing listens, so the whole batch is encoded
//             and the upload fails at once.
//
//   bench_broken_entries [--entries N[,N...]] [--repeat R] [--keep DIR]
//
// Defaults: 10,000, 100,000 and 270,000 entries, 3 runs of each mode; the
// best time and the highest peak are reported, with the peak per broken
// entry above the run of the fewest entries. Linux only (peak from wait4).
#include "BenchWorkerThread.hpp"
#include "GameShapedScheme.hpp"
#include "RunResult.hpp"
#include "engine/WorkerThread.hpp"
#include "services/file/Schemes.hpp"
#include "services/rum/RumApi.hpp"
#include "workers/common/validate/CValidation.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using hexora::bench::RunResult;
using hexora::bench::runProcess;

struct Options {
    std::vector<int> entries{10000, 100000, 270000};
    int repeat = 3;
    std::string keep;
};

// Child mode: one run on an empty folder; exits 0 when the verdict is right.
int childMode(const std::string& mode, const fs::path& scheme, int entries, const fs::path& work,
              const fs::path& report) {
    const fs::path target = work / ("target-" + std::to_string(getpid()));
    const fs::path brokenList = work / ("broken-" + std::to_string(getpid()) + ".json");
    fs::create_directories(target);
    const auto start = std::chrono::steady_clock::now();
    {
        hexora::Worker::Common::CValidation worker(hexora::bench::makeBenchWorkerThread(), scheme.string(), target, brokenList);
        worker.work();
    }
    std::size_t pending = 0;
    if (mode == "flush") {
        hexora::Rum::Api::flushSync();
    } else {
        pending = hexora::Rum::Api::pendingCount();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ofstream(report) << seconds;

    hexora::Schemes broken(brokenList);
    broken.load();
    const bool listed = broken.scheme && broken.scheme->files.size() == static_cast<std::size_t>(entries);
    fs::remove_all(target);
    fs::remove(brokenList);
    if (!listed) std::cerr << "the broken list does not name every entry\n";
    if (mode != "flush" && pending < static_cast<std::size_t>(entries))
        std::cerr << "only " << pending << " records pending for " << entries << " broken entries\n";
    return listed && (mode == "flush" || pending >= static_cast<std::size_t>(entries)) ? 0 : 1;
}

struct Runs {
    double bestSeconds = 1e300;
    long peakKib = 0;
    bool ok = true;
};

void run(Runs& runs, const std::string& self, const std::string& mode, const fs::path& scheme, int entries,
         const fs::path& work) {
    const fs::path report = work / "report";
    const RunResult result =
        runProcess({self, "--child", mode, scheme.string(), std::to_string(entries), work.string(), report.string()});
    double seconds = 0;
    std::ifstream(report) >> seconds;
    runs.ok = runs.ok && result.ok;
    runs.bestSeconds = std::min(runs.bestSeconds, seconds);
    runs.peakKib = std::max(runs.peakKib, result.peakKib);
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--entries") {
            options.entries.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string item; std::getline(list, item, ',');) options.entries.push_back(std::atoi(item.c_str()));
        } else if (flag == "--repeat") {
            options.repeat = std::max(1, std::atoi(argv[i + 1]));
        } else if (flag == "--keep") {
            options.keep = argv[i + 1];
        }
    }
    std::sort(options.entries.begin(), options.entries.end());
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--child")
        return childMode(argv[2], argv[3], std::atoi(argv[4]), argv[5], argv[6]);

    const Options options = parse(argc, argv);
    const fs::path work = options.keep.empty()
                              ? fs::temp_directory_path() / ("hexora-broken-" + std::to_string(getpid()))
                              : fs::path(options.keep);
    fs::create_directories(work);
    // Nothing listens on port 1 of the loopback: the flush's upload is
    // refused at once, after the batch has been encoded.
    setenv("HEXORA_RUM_URL", "https://127.0.0.1:1/", 1);
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    std::printf("%9s %9s | %-36s | %-36s\n", "entries", "MiB", "validate: best s, peak MiB, KiB/entry",
                "validate + flush: best s, peak MiB, KiB/entry");
    long firstPeak[2] = {0, 0};
    int firstEntries = 0;
    bool ok = true;
    for (const int entries : options.entries) {
        const fs::path scheme = work / ("scheme-" + std::to_string(entries) + ".json");
        if (!fs::exists(scheme)) hexora::bench::writeGameShapedScheme(scheme, entries);
        const double mib = static_cast<double>(fs::file_size(scheme)) / (1024.0 * 1024.0);
        Runs runs[2];
        for (int round = 0; round < options.repeat; ++round) {
            run(runs[0], self, "validate", scheme, entries, work);
            run(runs[1], self, "flush", scheme, entries, work);
        }
        ok = ok && runs[0].ok && runs[1].ok;
        if (firstEntries == 0) {
            firstEntries = entries;
            firstPeak[0] = runs[0].peakKib;
            firstPeak[1] = runs[1].peakKib;
        }
        const auto perEntry = [&](int side) {
            if (entries == firstEntries) return static_cast<double>(runs[side].peakKib) / entries;
            return static_cast<double>(runs[side].peakKib - firstPeak[side]) / (entries - firstEntries);
        };
        std::printf("%9d %9.1f | %8.2f %10.1f %10.2f     | %8.2f %10.1f %10.2f%s\n", entries, mib,
                    runs[0].bestSeconds, runs[0].peakKib / 1024.0, perEntry(0), runs[1].bestSeconds,
                    runs[1].peakKib / 1024.0, perEntry(1), runs[0].ok && runs[1].ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    if (options.keep.empty()) fs::remove_all(work);
    return ok ? 0 : 1;
}
