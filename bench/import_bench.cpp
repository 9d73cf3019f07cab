// Photo import and display images against their anchors, on generated
// 24-megapixel JPEGs:
//   import_files (320-pixel records)  vs  the floor: read + 1/8 DCT decode (TurboJPEG)
//   import_files                      vs  the `vipsthumbnail` command on the same files
//   get_display_image (1600)          vs  a direct TurboJPEG scaled decode + resize + encode
// each on all cores and on 2, plus the peak memory of a 1,000-photo import.
#include <sys/resource.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "import/images.hpp"
#include "import/import_batch.hpp"
#include "import/jpeg_uri.hpp"
#include "import/photo_record.hpp"
#include "lib/encoding.hpp"
#include "lib/files.hpp"

namespace fs = std::filesystem;
using namespace kalemo;
using Clock = std::chrono::steady_clock;

namespace {

// Takes the messages run_import_batch sends and drops their content, keeping only a count. The
// counter is atomic so that send may run on several threads at once; the --peak child prints it as
// its event count.
struct NullChannel : Channel {
    std::atomic<int> messages{0};
    void send(JsonText) override { messages.fetch_add(1); }
};

// A camera-like photo: smooth light with fine texture, so it compresses like a real one.
std::vector<unsigned char> camera_like_jpeg(int seed) {
    // 6000 x 4000 is 24,000,000 pixels, so the RGB buffer below holds 72,000,000 bytes. The size_t
    // cast makes that product 64-bit on a 64-bit build.
    const std::uint32_t w = 6000, h = 4000;
    import::RgbImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    tbb::parallel_for(std::uint32_t(0), h, [&](std::uint32_t y) {
        // Each row seeds its own generator from the image seed and y, so the pixels do not depend
        // on which thread takes the row and a seed gives the same photo in every run.
        std::minstd_rand rng(seed * 100003 + y);
        for (std::uint32_t x = 0; x < w; ++x) {
            auto* p = img.pixels.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            const double u = double(x) / w, v = double(y) / h;
            // rng() % 48 is 0 to 47, so the noise runs from -24 to 23. One value serves all three
            // channels, which makes the texture a change of brightness rather than of colour.
            const int noise = static_cast<int>(rng() % 48) - 24;
            // The clamp has to come before the cast: red can fall to 120 - 100 - 24 = -4, and
            // converting a double outside the range of uint8_t is undefined.
            p[0] = static_cast<std::uint8_t>(std::clamp(120 + 100 * std::sin(6 * u + seed) + noise, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(110 + 90 * std::cos(5 * v + seed) + noise, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(100 + 80 * std::sin(4 * (u + v)) + noise, 0.0, 255.0));
        }
    });
    return import::encode_jpeg(img, 92).value();
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Returns photos per second for reading and decoding alone: nothing is resized, encoded or stored,
// and the decoded pixels are dropped after each photo.
double floor_run(const std::vector<std::string>& files) {
    auto start = Clock::now();
    // With simple_partitioner the range is split down to single photos, so a free thread can take
    // one more photo instead of waiting behind a large chunk.
    tbb::parallel_for(
        std::size_t(0), files.size(),
        [&](std::size_t i) {
            auto bytes = read_file_bytes(files[i]).value();
            // One decompressor per worker thread, made on first use and kept for later photos. A
            // TurboJPEG handle must not be used by two threads at the same time.
            thread_local tjhandle tj = tjInitDecompress();
            int w, h, ss, cs;
            tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &ss, &cs);
            tjscalingfactor f{1, 8};
            // TJSCALED rounds up and gives the size the decoder will write: 6000 x 4000 at 1/8 is
            // 750 x 500, so 1,125,000 bytes. The pitch of 0 in the decode call means rows packed
            // without padding, which this buffer size relies on.
            std::vector<unsigned char> out(static_cast<std::size_t>(TJSCALED(w, f)) * TJSCALED(h, f) * 3);
            tjDecompress2(tj, bytes.data(), bytes.size(), out.data(), TJSCALED(w, f), 0, TJSCALED(h, f), TJPF_RGB, 0);
        },
        tbb::simple_partitioner());
    return files.size() / seconds_since(start);
}

double import_run(const std::vector<std::string>& files, const fs::path& thumbs) {
    // The old records go before the clock starts, so the timed batch does the full import work.
    // They are left in place afterwards, and main's re-import figure depends on finding them
    // there.
    fs::remove_all(thumbs);
    import::init_photo_thumbs_dir(thumbs);
    NullChannel channel;
    auto start = Clock::now();
    import::run_import_batch(files, channel, 0);
    return files.size() / seconds_since(start);
}

double vipsthumbnail_run(const std::vector<std::string>& files, const fs::path& out, int workers) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::string list = (out / "list.txt").string();
    {
        // The inner scope closes the stream, which flushes the list to disk before xargs opens it.
        std::ofstream f(list);
        for (auto& p : files) f << p << "\n";
    }
    // The parallelism comes from xargs -P alone: VIPS_CONCURRENCY=1 holds each process to one
    // libvips thread. With 48 photos and 2 workers, 12 processes of 4 photos each run two at a
    // time. vipsthumbnail replaces %s with the input's base name.
    std::string cmd = "VIPS_CONCURRENCY=1 xargs -a '" + list + "' -P " + std::to_string(workers) +
                      " -n 4 vipsthumbnail -s 320 -o '" + out.string() + "/%s.jpg[Q=72]'";
    auto start = Clock::now();
    // A failed or absent command gives a rate of 0, which main tests before it divides.
    if (std::system(cmd.c_str()) != 0) return 0;
    return files.size() / seconds_since(start);
}

// Bilinear resize: the simplest resampler worth the name.
std::vector<unsigned char> bilinear(const std::vector<unsigned char>& in, int w, int h, int ow, int oh) {
    std::vector<unsigned char> out(static_cast<std::size_t>(ow) * oh * 3);
    for (int y = 0; y < oh; ++y) {
        // Maps the centre of an output row to source coordinates. From 1500 rows to 1067, row 0
        // gives 0.5 * 1500 / 1067 - 0.5 = 0.203, so the result mixes rows 0 and 1 with weights
        // 0.797 and 0.203.
        double sy = (y + 0.5) * h / oh - 0.5;
        // Both neighbours stay inside the image. At the last row y1 may equal y0, and the blend
        // then returns that row unchanged.
        int y0 = std::clamp(int(std::floor(sy)), 0, h - 1), y1 = std::min(y0 + 1, h - 1);
        double fy = std::clamp(sy - y0, 0.0, 1.0);
        for (int x = 0; x < ow; ++x) {
            double sx = (x + 0.5) * w / ow - 0.5;
            int x0 = std::clamp(int(std::floor(sx)), 0, w - 1), x1 = std::min(x0 + 1, w - 1);
            double fx = std::clamp(sx - x0, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) { return in[(static_cast<std::size_t>(yy) * w + xx) * 3 + c]; };
                // Blends along x in both rows, then between the rows. The weights add up to 1, so
                // v stays within 0 to 255 and adding 0.5 before the cast rounds to nearest.
                double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out[(static_cast<std::size_t>(y) * ow + x) * 3 + c] = static_cast<unsigned char>(v + 0.5);
            }
        }
    }
    return out;
}

double direct_display_run(const std::vector<std::string>& files) {
    auto start = Clock::now();
    tbb::parallel_for(
        std::size_t(0), files.size(),
        [&](std::size_t i) {
            auto bytes = read_file_bytes(files[i]).value();
            thread_local tjhandle tj = tjInitDecompress();
            int w, h, ss, cs;
            tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &ss, &cs);
            // 3/8 is the smallest eighth that still leaves at least 1600 pixels of a 6000-pixel
            // width: 2/8 gives 1500, 3/8 gives 2250 x 1500. The resize below therefore only
            // shrinks.
            tjscalingfactor f{3, 8};
            const int sw = TJSCALED(w, f), sh = TJSCALED(h, f);
            std::vector<unsigned char> px(static_cast<std::size_t>(sw) * sh * 3);
            tjDecompress2(tj, bytes.data(), bytes.size(), px.data(), sw, 0, sh, TJPF_RGB, 0);
            // The height follows the full-size proportions: 1600 * 4000 / 6000 = 1066.67, rounded
            // to 1067.
            const int ow = 1600, oh = static_cast<int>(std::lround(1600.0 * h / w));
            import::RgbImage small{std::uint32_t(ow), std::uint32_t(oh), bilinear(px, sw, sh, ow, oh)};
            auto jpeg = import::encode_jpeg(small, 85).value();
            // The volatile store keeps the result in use, so the data URI work cannot be optimised
            // away.
            volatile auto size = data_uri("image/jpeg", jpeg).size();
            (void)size;
        },
        tbb::simple_partitioner());
    return files.size() / seconds_since(start);
}

double display_run(const std::vector<std::string>& files) {
    auto start = Clock::now();
    tbb::parallel_for(
        std::size_t(0), files.size(),
        [&](std::size_t i) {
            // A failure is reported on stderr and the run goes on, with the photo still counted in
            // the rate.
            if (!import::get_display_image(files[i])) std::fprintf(stderr, "display failed: %s\n", files[i].c_str());
        },
        tbb::simple_partitioner());
    return files.size() / seconds_since(start);
}

long peak_rss_mb() {
    // On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls, which is why
    // the 1,000-photo import is measured in a process of its own.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode: one 1,000-photo import in a fresh process, its peak memory printed.
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        fs::path dir = argv[2];
        std::vector<std::string> files;
        // These are the hard links the parent made under "many" before it started this child.
        for (int i = 0; i < 1000; ++i) files.push_back((dir / "many" / ("p" + std::to_string(i) + ".jpg")).string());
        import::init_photo_thumbs_dir(dir / "thumbs-peak");
        NullChannel channel;
        import::run_import_batch(files, channel, 0);
        // The parent reads this line back with fscanf as "%ld %d", so the two formats must change
        // together.
        std::printf("%ld %d\n", peak_rss_mb(), channel.messages.load());
        return 0;
    }

    // The count must be at least 1, because the links below choose their target with i % count.
    const int count = argc > 1 ? std::atoi(argv[1]) : 48;
    const char* base = std::getenv("KALEMO_BENCH_DIR");
    fs::path dir =
        base ? fs::path(base) : fs::temp_directory_path() / ("kalemo-bench-import-" + std::to_string(getpid()));
    fs::create_directories(dir / "photos");
    std::printf("generating %d 24-megapixel JPEGs in %s …\n", count, dir.c_str());
    // Four generated photos are written out under `count` names: photo5.jpg has the bytes of
    // photo1.jpg. This keeps the set-up short while each path is still a file of its own.
    const int distinct = 4;
    std::vector<std::vector<unsigned char>> sources(distinct);
    for (int s = 0; s < distinct; ++s) sources[s] = camera_like_jpeg(s);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        auto p = dir / "photos" / ("photo" + std::to_string(i) + ".jpg");
        (void)atomic_write(p, std::span<const unsigned char>(sources[i % distinct]));
        files.push_back(p.string());
    }
    fs::create_directories(dir / "many");
    for (int i = 0; i < 1000; ++i) {
        auto link = dir / "many" / ("p" + std::to_string(i) + ".jpg");
        std::error_code ec;
        // Hard links give 1,000 paths without 1,000 copies: with 48 photos, p50.jpg is photo2.jpg.
        // The error code absorbs links left by an earlier run in a kept directory.
        fs::create_hard_link(files[i % count], link, ec);
    }
    std::printf("file size %.1f MB\n", sources[0].size() / 1e6);

    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // Warm the page cache and the libraries once.
    floor_run(files);
    import_run(files, dir / "thumbs");
    for (int workers : {cores, 2}) {
        // Limits TBB until the end of this round, then lifts the limit. It does not reach other
        // processes, so vipsthumbnail_run is given the worker count as an argument.
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
        const double floor = floor_run(files);
        const double ours = import_run(files, dir / "thumbs");
        // Has to follow import_run directly: it sends the same files again without clearing the
        // thumbs directory, so the records just written are there to be used.
        const double cached = [&] {
            NullChannel channel;
            auto start = Clock::now();
            import::run_import_batch(files, channel, 0);
            return files.size() / seconds_since(start);
        }();
        const double vips = vipsthumbnail_run(files, dir / "vipsthumbnail", workers);
        const double direct = direct_display_run(files);
        const double display = display_run(files);
        std::printf("\n== %d workers\n", workers);
        std::printf("import_files: %.1f photos/s   floor (read + 1/8 DCT decode): %.1f photos/s   ratio %.2f\n", ours,
                    floor, ours / floor);
        std::printf("import_files: %.1f photos/s   vipsthumbnail -s 320: %.1f photos/s   ratio %.2f\n", ours, vips,
                    vips > 0 ? ours / vips : 0.0);
        std::printf("re-import from the record cache: %.1f photos/s\n", cached);
        // Both figures are rates, so direct / display is a ratio of times: 40 direct and 50
        // display images per second give 0.80, meaning 80% of the direct time per image.
        std::printf(
            "get_display_image: %.1f images/s   direct TurboJPEG 3/8 + resize + encode: %.1f images/s   "
            "time ratio %.2f\n",
            display, direct, direct / display);
    }
    std::printf("\npeak memory of this process so far: %ld MB\n", peak_rss_mb());
    // Runs this same program in child mode; the quotes keep paths with spaces in one piece.
    std::string cmd = std::string("'") + argv[0] + "' --peak '" + dir.string() + "'";
    if (FILE* child = popen(cmd.c_str(), "r")) {
        long mb = 0;
        int events = 0;
        if (std::fscanf(child, "%ld %d", &mb, &events) == 2)
            std::printf("1,000-photo import: peak memory %ld MB (%d events)\n", mb, events);
        // pclose waits for the child to exit, so the directory it reads is not removed under it.
        pclose(child);
    }
    // Only the temporary directory made here is deleted. One named by KALEMO_BENCH_DIR stays, with
    // its photos and records.
    if (!base) fs::remove_all(dir);
    return 0;
}
