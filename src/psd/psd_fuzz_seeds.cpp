// Writes a small seed corpus for fuzz_psd into the folder named by argv[1]:
// documents with each compression, masks, groups, clipping, text and PSB.

#include <filesystem>
#include <fstream>
#include <string>

#include "psd/test_psd_writer.hpp"

using namespace kalemo::psd::testing;

// Takes the target folder as its one argument and returns 2 without writing anything if the count
// is wrong. Two versions times four compressions give eight files, seed-0.psd to seed-7.psd.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    int n = 0;
    auto save = [&](const TestDoc& doc) {
        const Buffer bytes = write_psd(doc);
        // Binary mode keeps the bytes from being translated on Windows, and the temporary stream
        // closes the file at the end of the statement.
        std::ofstream(dir / ("seed-" + std::to_string(n++) + ".psd"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    for (std::uint16_t version : {1, 2})
        for (Compression c :
             {Compression::raw, Compression::packbits, Compression::zlib, Compression::zlib_predicted}) {
            TestDoc doc;
            doc.version = version;
            doc.width = 12, doc.height = 9;
            TestLayer a = solid_layer(1, 1, 6, 8, {200, 10, 10, 180}, c, version == 2);
            a.mask = TestMask{0, 0, 4, 4, 0, 0, 20};
            // 16 samples for the 4 × 4 mask, which starts above and left of the layer it belongs
            // to.
            a.channels.push_back({-2, encode_channel(Buffer(16, 128), 4, 4, c, version == 2)});
            TestLayer b = solid_layer(-2, 3, 9, 14, {1, 2, 3, 255}, c, version == 2);
            b.clipping = 1;
            b.blend = "mul ";
            b.blocks.push_back(type_block(u"Xin chào",
                                          "/FontSet [ << /Name (\xFE\xFF\0A) >> ] /StyleRun /Font 0 /FontSize 12 "
                                          "/FillColor << /Values [ 1 0 0 1 ] >> /Justification 2"));
            // Bottom first, so the divider ends the group below its members and the record for G
            // comes last, with b clipped to a.
            doc.layers = {divider(), a, b, group_record("G", 1, 200)};
            doc.negative_count = c == Compression::raw;
            doc.channels = 4;
            Buffer rgba(12 * 9 * 4, 90);
            rgba[0] = 1;
            // The merged picture is written raw or as PackBits; the two zlib kinds fall back to
            // PackBits here.
            doc.merged = merged_image(rgba, 12, 9, 4, c == Compression::raw ? c : Compression::packbits, version == 2);
            save(doc);
        }
    return 0;
}
