// Writes a seed corpus for fuzz_design_container into the folder named by argv[1]: containers
// of each kind as the program writes them, with and without thumbnails, of short and long
// payloads, an old-version container and a plain template file.
#include <filesystem>
#include <fstream>
#include <string>

#include "design/container.hpp"
#include "design/key.hpp"

using namespace kalemo::design;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    auto save = [&](const Bytes& bytes) {
        std::ofstream(dir / ("seed-" + std::to_string(n++) + ".kqmau"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    const DesignKey key = default_design_key();
    const std::string long_json = R"({"version":2,"kind":"album-template","size":"30x30","spreads":[)" +
                                  std::string(300, ' ') + R"(],"name":"Cưới 2024"})";
    const Bytes jpeg_like = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9};
    for (char kind : {kind_album, kind_page, kind_typo})
        for (const std::string& json : {std::string("{}"), std::string(R"({"kind":"page-template"})"), long_json})
            for (const Bytes& thumb : {Bytes{}, jpeg_like}) {
                auto bytes = write_design_container(json, kind, thumb, key);
                if (!bytes) return 1;
                save(*bytes);
            }
    // An old-version container, resealed as that version's writer would have done.
    auto old = write_design_container(long_json, kind_album, {}, key);
    if (!old) return 1;
    (*old)[5] = 0;
    old->resize(old->size() - tag_size);
    const auto tag = hmac_sha256(key, *old);
    old->insert(old->end(), tag.begin(), tag.end());
    save(*old);
    const std::string plain = R"({"version":2,"kind":"album-template","size":"20x30"})";
    save(Bytes(plain.begin(), plain.end()));
    return 0;
}
