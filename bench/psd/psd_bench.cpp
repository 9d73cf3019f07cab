// Reading and compositing large layered PSD documents through the program's
// own reader, timed, with the process's peak memory.
//
//   bench_psd generate DIR   writes the benchmark documents into DIR
//   bench_psd png-levels     PNG size and time of each kind of layer content at a few
//                            zlib levels and row filters (how extraction's level was chosen)
//   bench_psd thumb FILE REPS  times the library thumbnail of FILE alone
//   bench_psd read FILE REPS [THREADS]
//                            reads FILE REPS times and prints one line of figures;
//                            with THREADS, on at most that many threads; without, layer
//                            extraction is timed too, as it was and as it is
//   bench_psd build FILE REPS
//                            builds a layout template from FILE REPS times, each
//                            beside a full read of it, and prints both medians
//   bench_psd same FILE      the pictures of FILE read from the file and from memory
//                            compared, with their hashes
//   bench_psd load FILE ROUNDS
//                            reads all of FILE as the program does, in turns with a
//                            plain read of it, and prints both medians
//
// Reading is one process per document so that each peak is that document's own.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/files.hpp"
#include "lib/image_encode.hpp"
#include "psd/composite.hpp"
#include "psd/extract.hpp"
#include "psd/layer_tree.hpp"
#include "psd/doc_file.hpp"
#include "psd/pixels.hpp"
#include "psd/reader.hpp"
#include "psd/render.hpp"
#include "psd/template_builder.hpp"
#include "psd/test_psd_writer.hpp"
#include "psd/thumbnail.hpp"
#include "lib/try.hpp"

namespace fs = std::filesystem;
using namespace kalemo::psd;
using namespace kalemo::psd::testing;
using Clock = std::chrono::steady_clock;

namespace {

struct DocSpec {
    const char* file;
    std::uint32_t width, height;
    int pixel_layers;
};
constexpr DocSpec DOCS[] = {
    {"psd-3000x2000-50.psd", 3000, 2000, 50},
    {"psd-12000x8000-100.psd", 12000, 8000, 100},
};

// splitmix64: fast, and the same documents on every machine.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1.0p-53; }
    int between(int lo, int hi) { return lo + int(next() % std::uint64_t(hi - lo + 1)); }
};

std::uint8_t clamp_byte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// The kinds of content a designer's document holds, as PackBits sees them:
// photographs barely compress, flat shapes and soft brushes compress well,
// gradients sit between.
enum class Kind { photo, shape, gradient, brush };

// `y0` places the rows within a taller picture painted in bands.
Buffer paint(Kind kind, std::uint32_t w, std::uint32_t h, Rng& rng, std::uint32_t y0 = 0) {
    Buffer rgba(std::size_t(w) * h * 4);
    const int base[3] = {rng.between(30, 220), rng.between(30, 220), rng.between(30, 220)};
    const double cx = w / 2.0, cy = h / 2.0;
    std::vector<int> column_light(w);
    for (std::uint32_t x = 0; x < w; ++x) column_light[x] = int(20.0 * std::sin(x * 0.004));
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint8_t* row = rgba.data() + std::size_t(y) * w * 4;
        const int row_light = int(20.0 * std::sin((y0 + y) * 0.003));
        const double dy = (y - cy) / cy;
        std::uint64_t noise = 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = row + std::size_t(x) * 4;
            switch (kind) {
                case Kind::photo: {
                    // Smooth light plus sensor noise.
                    if ((x & 7) == 0) noise = rng.next();
                    const int shade = column_light[x] + row_light;
                    for (int k = 0; k < 3; ++k)
                        p[k] = clamp_byte(base[k] + shade + int((noise >> (k * 8 + (x & 7) * 3)) & 15) - 8);
                    p[3] = 255;
                    break;
                }
                case Kind::shape: {
                    // An ellipse with an anti-aliased edge; colour is kept under the transparency.
                    const double dx = (x - cx) / cx;
                    const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(cx, cy) / 2.0;
                    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(base[k]);
                    p[3] = clamp_byte(int(edge * 255.0));
                    break;
                }
                case Kind::gradient: {
                    const double t = double(x) / w;
                    for (int k = 0; k < 3; ++k) p[k] = clamp_byte(int(base[k] * (1.0 - t) + (255 - base[k]) * t));
                    p[3] = clamp_byte(int(255.0 * (1.0 - double(y) / h) + 64));
                    break;
                }
                case Kind::brush: {
                    const double dx = (x - cx) / cx;
                    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(base[k]);
                    p[3] = clamp_byte(int(255.0 * (1.0 - dx * dx - dy * dy)));
                    break;
                }
            }
        }
    }
    return rgba;
}

TestLayer named(TestLayer layer, const std::string& name) {
    layer.name = name;
    layer.blocks.push_back(luni_block(std::u16string(name.begin(), name.end())));
    return layer;
}

// Layer `index` of a document: the background is a full-canvas photograph,
// the rest vary in kind, size (5 % to 50 % of each side) and position (up to
// a quarter off the canvas), with a few blend modes and opacities.
TestLayer make_layer(const DocSpec& spec, int index) {
    Rng rng{0x5EEDull * 1000003u + std::uint64_t(spec.width) * 31 + std::uint64_t(index)};
    if (index == 0) {
        const Buffer rgba = paint(Kind::photo, spec.width, spec.height, rng);
        return named(image_layer(0, 0, spec.width, spec.height, rgba, Compression::packbits), "Background");
    }
    constexpr Kind cycle[] = {Kind::photo, Kind::shape, Kind::gradient, Kind::brush, Kind::shape};
    const Kind kind = cycle[index % 5];
    const auto w = std::max<std::uint32_t>(8, std::uint32_t(spec.width * (0.05 + 0.45 * rng.unit())));
    const auto h = std::max<std::uint32_t>(8, std::uint32_t(spec.height * (0.05 + 0.45 * rng.unit())));
    const auto left = std::int32_t(-double(w) / 4 + rng.unit() * (spec.width - w / 2.0));
    const auto top = std::int32_t(-double(h) / 4 + rng.unit() * (spec.height - h / 2.0));
    const Buffer rgba = paint(kind, w, h, rng);
    TestLayer layer =
        named(image_layer(top, left, w, h, rgba, Compression::packbits), "Layer " + std::to_string(index));
    if (index % 7 == 0)
        layer.blend = "mul ";
    else if (index % 11 == 0)
        layer.blend = "scrn";
    if (index % 4 == 0) layer.opacity = 180;
    return layer;
}

void put_u16(Buffer& b, std::uint16_t v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); }
void put_u32(Buffer& b, std::uint32_t v) { put_u16(b, std::uint16_t(v >> 16)), put_u16(b, std::uint16_t(v)); }
std::uint32_t get_u32(const Buffer& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// A layer record apart from its channel data, so that a document of a gigabyte
// is streamed to disk rather than assembled in memory. The tests' writer lays
// out the record for the layer with its channel data set aside; the channel
// lengths are then filled in.
struct Record {
    Buffer head;
    std::vector<Buffer> channel_data;
};

Record split_record(TestLayer layer) {
    Record out;
    for (TestChannel& c : layer.channels) out.channel_data.push_back(std::exchange(c.data, {}));
    TestDoc one;
    one.layers.push_back(std::move(layer));
    const Buffer whole = write_psd(one);
    // Header (26), colour-mode and resource lengths (8), section and layer info
    // lengths (8), layer count (2); then the record: bounds (16), channel
    // count (2), id and length per channel (6), signature, blend, opacity,
    // clipping, flags, filler (12), extra-data length (4) and the extra data.
    constexpr std::size_t at = 44;
    const std::size_t channels = out.channel_data.size();
    const std::size_t extra_at = at + 18 + 6 * channels + 12;
    const std::size_t length = 18 + 6 * channels + 16 + get_u32(whole, extra_at);
    out.head.assign(whole.begin() + at, whole.begin() + at + std::ptrdiff_t(length));
    for (std::size_t i = 0; i < channels; ++i) {
        Buffer size;
        put_u32(size, std::uint32_t(out.channel_data[i].size()));
        std::copy(size.begin(), size.end(), out.head.begin() + std::ptrdiff_t(18 + 6 * i + 2));
    }
    return out;
}

template <typename Job>
void parallel_for(int count, Job job) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i; (i = next++) < count;) job(i);
        });
    for (std::thread& worker : workers) worker.join();
}

// A flattened photograph in three PackBits channels, as Photoshop stores the
// merged image of an opaque document: a compression code, every row's
// packed length, then the rows channel by channel. Painted in bands.
Buffer merged_photo(const DocSpec& spec) {
    constexpr std::uint32_t band = 256;
    const int bands = int((spec.height + band - 1) / band);
    std::vector<Buffer> rows(std::size_t(3) * spec.height);
    parallel_for(bands, [&](int b) {
        const std::uint32_t y0 = std::uint32_t(b) * band, h = std::min(band, spec.height - y0);
        Rng rng{0xC0FFEEull + std::uint64_t(b)};
        const Buffer rgba = paint(Kind::photo, spec.width, h, rng, y0);
        Buffer plane(spec.width);
        for (int c = 0; c < 3; ++c)
            for (std::uint32_t y = 0; y < h; ++y) {
                for (std::uint32_t x = 0; x < spec.width; ++x)
                    plane[x] = rgba[(std::size_t(y) * spec.width + x) * 4 + c];
                rows[std::size_t(c) * spec.height + y0 + y] = packbits_row(plane.data(), plane.size());
            }
    });
    Buffer out;
    put_u16(out, std::uint16_t(Compression::packbits));
    for (const Buffer& row : rows) put_u16(out, std::uint16_t(row.size()));
    for (const Buffer& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

int generate(const fs::path& dir) {
    for (const DocSpec& spec : DOCS) {
        const auto start = Clock::now();
        std::vector<Record> pixel_layers(std::size_t(spec.pixel_layers));
        parallel_for(spec.pixel_layers,
                     [&](int i) { pixel_layers[std::size_t(i)] = split_record(make_layer(spec, i)); });

        // Bottom first: the background, then runs of eight layers, every other
        // run inside a group (a divider below its members, the record above).
        std::vector<Record> records;
        records.push_back(std::move(pixel_layers[0]));
        for (int first = 1, run = 0; first < spec.pixel_layers; first += 8, ++run) {
            const int last = std::min(first + 8, spec.pixel_layers);
            const bool grouped = run % 2 == 1;
            if (grouped) records.push_back(split_record(divider()));
            for (int i = first; i < last; ++i) records.push_back(std::move(pixel_layers[std::size_t(i)]));
            // Named as a designer names a template's groups, so the builder has slots and
            // decorations to make; reading does not look at names.
            const std::string group_name = run == 1 ? "image" : run == 3 ? "decor" : "Group " + std::to_string(run);
            if (grouped) records.push_back(split_record(group_record(group_name, 1, run % 4 == 1 ? 255 : 204)));
        }
        const Buffer merged = merged_photo(spec);

        TestDoc empty;
        empty.width = spec.width, empty.height = spec.height;
        const Buffer header = write_psd(empty);
        std::uint64_t info = 2;
        for (const Record& r : records) {
            info += r.head.size();
            for (const Buffer& d : r.channel_data) info += d.size();
        }
        const bool pad = info % 2 != 0;
        info += pad;
        Buffer lead(header.begin(), header.begin() + 34);  // through the empty colour-mode and resource sections
        put_u32(lead, std::uint32_t(4 + info + 4));
        put_u32(lead, std::uint32_t(info));
        put_u16(lead, std::uint16_t(records.size()));

        const fs::path path = dir / spec.file;
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        bool ok = true;
        auto put = [&](const Buffer& b) { ok = ok && std::fwrite(b.data(), 1, b.size(), out) == b.size(); };
        put(lead);
        for (const Record& r : records) put(r.head);
        for (const Record& r : records)
            for (const Buffer& d : r.channel_data) put(d);
        put(Buffer(pad ? 5 : 4, 0));  // the pad byte, then empty global mask information
        put(merged);
        if (std::fclose(out) != 0 || !ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("generated %s: %u x %u, %d pixel layers, %zu records, %.1f MB in %.1f s\n", spec.file, spec.width,
                    spec.height, spec.pixel_layers, records.size(), double(fs::file_size(path)) / 1e6, seconds);
    }
    return 0;
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Pass {
    double parse_ms = 0, layers_ms = 0, merged_ms = 0;
    double total() const { return parse_ms + layers_ms + merged_ms; }
};

struct DocFacts {
    std::uint64_t file_bytes = 0, width = 0, height = 0, records = 0, drawn = 0;
    long peak_after_layers_kb = 0;
};

// The whole of what a full read asks: the layer records, every visible layer
// decoded and composited onto a canvas of the document's size, and the merged
// image decoded at full size.
std::expected<Pass, std::string> read_once(const fs::path& path, DocFacts& facts) {
    Pass pass;
    auto start = Clock::now();
    KALEMO_TRY(file, DocFile::open(path));
    KALEMO_TRY(doc, parse_psd_file(std::move(file)));
    pass.parse_ms = ms_since(start);
    facts.file_bytes = doc_size(doc);
    facts.width = doc.width, facts.height = doc.height, facts.records = doc.layers.size();

    start = Clock::now();
    {
        RgbaImage canvas = RgbaImage::transparent(doc.width, doc.height);
        KALEMO_TRY(drawn, draw_layers(doc, draw_plan(doc), 1.0, canvas));
        facts.drawn = drawn;
    }
    pass.layers_ms = ms_since(start);
    // The peak only grows, so a later pass would carry the merged image's.
    if (facts.peak_after_layers_kb == 0) facts.peak_after_layers_kb = peak_rss_kb();

    start = Clock::now();
    auto merged = read_merged_image(doc, std::max(doc.width, doc.height));
    if (!merged) return std::unexpected(std::string("merged image unreadable"));
    pass.merged_ms = ms_since(start);
    return pass;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the program does for each document in the library: a small picture, from the merged
// image when there is one; the file is parsed first and not timed. Not part of the full
// read's figures; the median of `reps` runs.
std::expected<double, std::string> thumbnail_ms(const fs::path& path, int reps) {
    KALEMO_TRY(file, DocFile::open(path));
    KALEMO_TRY(doc, parse_psd_file(std::move(file)));
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        const auto start = Clock::now();
        KALEMO_TRY(image, render_psd(doc, ELEMENT_THUMB_SIDE));
        times.push_back(ms_since(start));
    }
    return median(times);
}

// Layer extraction into a fresh folder beside the document: as it was (one layer at a time
// on one thread, zlib level 6 with every filter tried per row) and as it is.
std::expected<double, std::string> extract_once(const fs::path& path, bool as_before) {
    const fs::path out = path.parent_path() / (path.stem().string() + (as_before ? "-layers-before" : "-layers"));
    fs::remove_all(out);
    const auto start = Clock::now();
    std::expected<kalemo::OutPsd, std::string> extracted;
    if (as_before) {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        extracted = extract_psd_layers(path.string(), out.string(), {6, kalemo::PngFilter::adaptive});
    } else {
        extracted = extract_psd_layers(path.string(), out.string());
    }
    const double ms = ms_since(start);
    fs::remove_all(out);
    if (!extracted) return std::unexpected(extracted.error());
    return ms;
}

int read(const fs::path& path, int reps, bool with_extraction) {
    DocFacts facts;
    std::vector<Pass> passes;
    for (int i = 0; i < reps; ++i) {
        auto pass = read_once(path, facts);
        if (!pass) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), pass.error().c_str());
            return 1;
        }
        passes.push_back(*pass);
    }
    const long peak_kb = peak_rss_kb();
    auto thumb_ms = thumbnail_ms(path, 3);
    if (!thumb_ms) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), thumb_ms.error().c_str());
        return 1;
    }
    auto extract_before_ms = with_extraction ? extract_once(path, true) : 0.0;
    auto extract_ms = with_extraction ? extract_once(path, false) : 0.0;
    if (!extract_before_ms || !extract_ms) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(),
                     (extract_ms ? extract_before_ms.error() : extract_ms.error()).c_str());
        return 1;
    }
    auto pick = [&](double Pass::*field) {
        std::vector<double> v;
        for (const Pass& p : passes) v.push_back(p.*field);
        return median(v);
    };
    std::vector<double> totals;
    for (const Pass& p : passes) totals.push_back(p.total());
    std::printf(
        "file_bytes=%llu width=%llu height=%llu records=%llu drawn=%llu canvas_bytes=%llu reps=%d "
        "parse_ms=%.1f layers_ms=%.1f merged_ms=%.1f total_ms=%.1f peak_layers_kb=%ld peak_kb=%ld thumb_ms=%.1f "
        "extract_before_ms=%.1f extract_ms=%.1f\n",
        (unsigned long long)facts.file_bytes, (unsigned long long)facts.width, (unsigned long long)facts.height,
        (unsigned long long)facts.records, (unsigned long long)facts.drawn,
        (unsigned long long)(facts.width * facts.height * 4), reps, pick(&Pass::parse_ms), pick(&Pass::layers_ms),
        pick(&Pass::merged_ms), median(totals), facts.peak_after_layers_kb, peak_kb, *thumb_ms, *extract_before_ms,
        *extract_ms);
    return 0;
}

int png_levels() {
    struct Content {
        const char* name;
        Kind kind;
        std::uint32_t w, h;
    };
    const Content contents[] = {{"photo", Kind::photo, 2400, 1600},
                                {"shape", Kind::shape, 1600, 1200},
                                {"gradient", Kind::gradient, 1600, 1200},
                                {"brush", Kind::brush, 1600, 1200}};
    using kalemo::PngFilter;
    const std::pair<const char*, PngFilter> filters[] = {{"adaptive", PngFilter::adaptive},
                                                         {"none", PngFilter::none},
                                                         {"sub", PngFilter::sub},
                                                         {"up", PngFilter::up},
                                                         {"paeth", PngFilter::paeth}};
    for (const Content& c : contents) {
        Rng rng{42};
        const Buffer rgba = paint(c.kind, c.w, c.h, rng);
        const kalemo::PixelRows rows{rgba, c.w, c.h, kalemo::PixelFormat::rgba};
        for (int level : {1, 2, 3, 4, 6})
            for (const auto& [filter_name, filter] : filters) {
                const auto start = Clock::now();
                auto png = kalemo::encode_png(rows, {level, filter});
                const double ms = ms_since(start);
                if (!png) return 1;
                std::printf("content=%s level=%d filter=%s ms=%.1f bytes=%zu ratio=%.3f\n", c.name, level, filter_name,
                            ms, png->size(), double(png->size()) / double(rgba.size()));
            }
    }
    return 0;
}

// The template builder against the full read of the same document, in turns,
// so that both meet the same machine state.
int build(const fs::path& path, int reps) {
    const fs::path out = fs::temp_directory_path() / ("kalemo-bench-template-" + std::to_string(::getpid()));
    DocFacts facts;
    std::vector<double> builds, reads;
    std::uint64_t slots = 0;
    for (int i = 0; i < reps; ++i) {
        auto pass = read_once(path, facts);
        if (!pass) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), pass.error().c_str());
            return 1;
        }
        reads.push_back(pass->total());
        const auto start = Clock::now();
        auto built = build_layout_from_psd(path.string(), out.string(), "bench");
        if (!built) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), built.error().c_str());
            return 1;
        }
        builds.push_back(ms_since(start));
        slots = *built;
    }
    std::uint64_t elements = 0;
    std::error_code ec;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
        elements += it->path().filename().string().starts_with("bench__e");
    fs::remove_all(out, ec);
    std::printf("build_ms=%.1f read_ms=%.1f slots=%llu elements=%llu reps=%d\n", median(builds), median(reads),
                (unsigned long long)slots, (unsigned long long)elements, reps);
    return 0;
}

// The disk's speed: the file read through one reused buffer, as `cat` does, with no
// memory to make for it.
std::expected<double, std::string> plain_read_ms(const fs::path& path) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    static std::vector<std::uint8_t> buffer(8u << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0) break;
    }
    ::close(fd);
    return ms_since(start);
}

// Every byte of the document as the program reads it: the header and records parsed, each
// layer's channels read forward together, each through a window of its own, as their rows
// are decoded, the merged image in large sequential reads; nothing decoded.
std::expected<double, std::string> program_read_ms(const fs::path& path) {
    const auto start = Clock::now();
    KALEMO_TRY(file, DocFile::open(path));
    KALEMO_TRY(doc, parse_psd_file(std::move(file)));
    // The header and records, then the bytes between the channel data and the merged image.
    std::uint64_t read = doc.bytes.size(), channels_end = doc.bytes.size();
    for (const PsdLayer& layer : doc.layers) {
        std::vector<StreamedRange> channels;
        std::vector<std::uint64_t> at;
        for (const PsdChannel& c : layer.channels) {
            channels.emplace_back(doc, c.offset, c.length);
            at.push_back(0);
            channels_end = c.offset + c.length;
        }
        for (bool more = true; more;) {
            more = false;
            for (std::size_t k = 0; k < channels.size(); ++k) {
                const std::size_t got = channels[k].view(at[k], StreamedRange::WINDOW).size();
                at[k] += got, read += got;
                more = more || got > 0;
            }
        }
    }
    read += doc.merged_data_offset - channels_end;
    StreamedRange merged = whole_document(doc, std::size_t(4) << 20);
    for (std::uint64_t at = doc.merged_data_offset; at < doc_size(doc); at += std::size_t(4) << 20)
        read += merged.view(at, std::size_t(4) << 20).size();
    if (read != doc_size(doc))
        return std::unexpected("read " + std::to_string(read) + " of " + std::to_string(doc_size(doc)) + " bytes");
    return ms_since(start);
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// The pictures of a document read from its file and from all of its bytes in memory,
// which must be the same, with their hashes to compare across versions of the program.
int same(const fs::path& path) {
    auto pictures = [](const PsdDoc& doc) -> std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> {
        RgbaImage canvas = RgbaImage::transparent(doc.width, doc.height);
        KALEMO_TRY(drawn, draw_layers(doc, draw_plan(doc), 1.0, canvas));
        (void)drawn;
        auto merged = read_merged_image(doc, std::max(doc.width, doc.height));
        auto thumb = read_merged_image(doc, ELEMENT_THUMB_SIDE);
        if (!merged || !thumb) return std::unexpected(std::string("merged image unreadable"));
        return std::pair{fnv1a(canvas.rgba), fnv1a(merged->image.rgba) ^ (fnv1a(thumb->image.rgba) * 31)};
    };
    auto file = DocFile::open(path);
    if (!file) return std::fprintf(stderr, "%s\n", file.error().c_str()), 1;
    auto file_doc = parse_psd_file(std::move(*file));
    auto bytes = kalemo::read_file_bytes(path, kalemo::read_limit::psd);
    if (!bytes || !file_doc) return std::fprintf(stderr, "%s: unreadable\n", path.c_str()), 1;
    auto memory_doc = parse_psd(Bytes(bytes->data(), bytes->size()));
    if (!memory_doc || memory_doc->bytes.size() != doc_size(*file_doc) || file_doc->bytes.size() >= bytes->size())
        return std::fprintf(stderr, "%s: not read from its file\n", path.c_str()), 1;
    auto from_file = pictures(*file_doc);
    auto in_memory = pictures(*memory_doc);
    if (!from_file || !in_memory) return std::fprintf(stderr, "%s: unreadable\n", path.c_str()), 1;
    std::printf("canvas_hash=%016llx merged_hash=%016llx same=%d\n", (unsigned long long)from_file->first,
                (unsigned long long)from_file->second, int(*from_file == *in_memory));
    return *from_file == *in_memory ? 0 : 1;
}

int load(const fs::path& path, int rounds) {
    std::vector<double> plain, opened;
    for (int i = 0; i < rounds; ++i) {
        auto p = plain_read_ms(path);
        if (!p) return std::fprintf(stderr, "%s: %s\n", path.c_str(), p.error().c_str()), 1;
        plain.push_back(*p);
        auto o = program_read_ms(path);
        if (!o) return std::fprintf(stderr, "%s: %s\n", path.c_str(), o.error().c_str()), 1;
        opened.push_back(*o);
    }
    std::printf("plain_ms=%.1f open_ms=%.1f rounds=%d\n", median(plain), median(opened), rounds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "generate") == 0) return generate(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "png-levels") == 0) return png_levels();
    if (argc == 4 && std::strcmp(argv[1], "thumb") == 0) {
        auto ms = thumbnail_ms(argv[2], std::max(1, std::atoi(argv[3])));
        if (!ms) return std::fprintf(stderr, "%s\n", ms.error().c_str()), 1;
        std::printf("thumb_ms=%.1f\n", *ms);
        return 0;
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "read") == 0) {
        const int threads = argc == 5 ? std::max(1, std::atoi(argv[4])) : int(std::thread::hardware_concurrency());
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, std::size_t(threads));
        return read(argv[2], std::max(1, std::atoi(argv[3])), argc == 4);
    }
    if (argc == 4 && std::strcmp(argv[1], "build") == 0) return build(argv[2], std::max(1, std::atoi(argv[3])));
    if (argc == 3 && std::strcmp(argv[1], "same") == 0) return same(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "load") == 0) return load(argv[2], std::max(1, std::atoi(argv[3])));
    std::fprintf(
        stderr,
        "usage: bench_psd generate DIR | png-levels | thumb FILE REPS | read FILE REPS [THREADS] | build FILE REPS | "
        "same FILE | load FILE ROUNDS\n");
    return 2;
}
