// Writes a seed corpus for fuzz_kho_archive into the folder named by argv[1]: archives the
// test writer makes, sound and damaged, so the fuzzer starts past the gzip layer.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kho/test_server.hpp"

using namespace kalemo::kho::testing;
using Entries = std::vector<std::pair<std::string, std::string>>;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    auto save = [&](const std::string& bytes) {
        std::ofstream(dir / ("seed-" + std::to_string(n++) + ".kqi"), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    const Entries archives[] = {
        {},
        {{"a.png", "PNG"}},
        {{"flowers/rose.json", R"({"w":10})"}, {"flowers/rose.bg.jpg", std::string(300, 'j')}, {"empty", ""}},
        {{"ảnh/cưới.png", "x"}, {"a\\b.png", "y"}},
        {{"same", "1"}, {"same", "2"}},
        {{"../up", "x"}, {"/abs", "y"}, {"c:/drive", "z"}, {"a//b", "w"}, {"./dot", "v"}},
        {{std::string(300, 'n'), std::string(4000, 'q')}},
    };
    for (const auto& entries : archives) save(make_archive(entries));
    // Damage behind a sound gzip layer: wrong magic, lengths past the end, a cut entry.
    save(gzip("KQB2"));
    save(gzip("KQB1\x05\0\0\0short"));
    save(gzip(std::string("KQB1\x01\0\0\0a\xff\xff\xff\xff\xff\xff\xff\x7f", 17)));
    std::string whole = make_archive({{"x.png", "abc"}});
    save(whole.substr(0, whole.size() / 2));
    // A second gzip member after the first, which the reader leaves unread.
    save(make_archive({{"first", "1"}}) + make_archive({{"second", "2"}}));
    return 0;
}
