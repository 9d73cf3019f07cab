// Build-time tool: compresses every file under a folder with Brotli and writes
// a C++ source holding them as the page's asset table.
//   embedtool <folder> <output.cpp>

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embedtool <folder> <output.cpp>\n");
        return 2;
    }
    fs::path root = argv[1];
    std::vector<fs::path> files;
    // A path that is no directory leaves the list empty, and the tool still writes a valid source
    // with an empty table.
    if (fs::is_directory(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) files.push_back(entry.path());
    // The iterator gives files in no set order; sorting makes the asset numbers and the output the
    // same for the same tree.
    std::ranges::sort(files);

    std::string out = "#include \"shell/assets.hpp\"\n\nnamespace kalemo::shell {\nnamespace {\n";
    std::string table;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i], std::ios::binary);
        std::vector<unsigned char> raw((std::istreambuf_iterator<char>(in)), {});
        std::size_t size = BrotliEncoderMaxCompressedSize(raw.size());
        if (size == 0) size = raw.size() + 1024;
        std::vector<unsigned char> packed(size);
        // size goes in as the room in packed and comes back as the compressed length, which is
        // what the loop and the table below use.
        if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(), &size,
                                   packed.data())) {
            std::fprintf(stderr, "embedtool: cannot compress %s\n", files[i].c_str());
            return 1;
        }
        out += "const unsigned char asset" + std::to_string(i) + "[] = {";
        for (std::size_t k = 0; k < size; ++k) {
            if (k % 24 == 0) out += "\n";
            out += std::to_string(packed[k]) + ",";
        }
        out += "};\n";
        // With root dist, the file dist/js/a.js gets the name /js/a.js.
        std::string rel = "/" + fs::relative(files[i], root).generic_string();
        table += "    {\"" + rel + "\", asset" + std::to_string(i) + ", " + std::to_string(size) + ", " +
                 std::to_string(raw.size()) + "},\n";
    }
    // C++ allows no array without elements, so an empty folder gets one filler row while the count
    // written below stays 0.
    if (files.empty()) table = "    {\"\", nullptr, 0, 0},\n";
    out += "const EmbeddedAsset table[] = {\n" + table + "};\n}  // namespace\n\n";
    out += "AssetTable embedded_page() { return {table, " + std::to_string(files.size()) + "}; }\n\n";
    out += "}  // namespace kalemo::shell\n";
    // Written only once every file is packed, so a failed compression leaves an earlier output as
    // it was.
    std::ofstream(argv[2], std::ios::binary) << out;
    return 0;
}
