// Runs the archive fuzz entry over mutations of valid archives for a fixed number of
// rounds, so every test run exercises it without libFuzzer.
#include <gtest/gtest.h>

#include <random>

#include "kho/test_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(StoreArchiveFuzz, MutatedArchivesNeverCrashTheReader) {
    using namespace kalemo::kho::testing;
    std::vector<std::string> seeds = {make_archive({}), make_archive({{"a/b.png", "xyz"}, {"c", ""}}),
                                      gzip("KQB1\x05\0\0\0short"), make_archive({{"big", std::string(5000, 'q')}})};
    std::mt19937 rng(20261215);
    for (int round = 0; round < 4000; ++round) {
        const std::string& input = seeds[round % seeds.size()];
        // Raw inflated bodies are mutated too, so the entry parser sees damage behind a valid gzip layer.
        bool inner = round % 2 == 0;
        std::string raw = inner ? "KQB1" + std::string(1 + rng() % 40, '\0') : input;
        int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits && !raw.empty(); ++e) {
            switch (rng() % 3) {
                case 0: raw[rng() % raw.size()] = static_cast<char>(rng()); break;
                case 1: raw.resize(rng() % (raw.size() + 1)); break;
                default: raw.insert(rng() % (raw.size() + 1), 1, static_cast<char>(rng())); break;
            }
        }
        if (inner) raw = gzip(raw);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size());
    }
    SUCCEED();
}
