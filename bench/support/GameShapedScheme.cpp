/*
 * Writes `entries` encoded file records to `path`, named a0.dat, a1.dat and so on, in folders p(i
 * mod 37)/g(i mod 11). The generator is seeded with the count, so the same count always yields the
 * same hashes.
 */
#include "GameShapedScheme.hpp"

#include "services/file/SchemeFormat.hpp"

#include <fstream>
#include <random>
#include <string>

namespace hexora::bench {

void writeGameShapedScheme(const std::filesystem::path& path, int entries) {
    std::mt19937_64 random(static_cast<unsigned>(entries));
    static constexpr char Hex[] = "0123456789ABCDEF";
    SchemeFormat scheme{"2.0.1", "game", {}};
    scheme.files.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        std::string hash(40, '0');
        // Each hex digit comes from the generator's value modulo 16.
        for (char& digit : hash) digit = Hex[random() % 16];
        // Appended piece by piece: GCC 12 warns falsely on "a" + std::to_string(i).
        std::string file = "a";
        file.append(std::to_string(i)).append(".dat");
        std::string directory = "Hexora.app/Contents/Resources/p";
        // Example: entry 40 is a40.dat in p3/g7.
        directory.append(std::to_string(i % 37)).append("/g").append(std::to_string(i % 11));
        scheme.files.push_back({std::move(file), std::move(directory), std::move(hash)});
    }
    std::ofstream(path, std::ios::binary) << scheme.encode();
}

}  // namespace hexora::bench
