// The floor an export of one spread is measured against: what libvips needs to do the same
// work on all cores. Decodes each photo, scales it to cover its frame (shrink-on-load with
// "shrink", a full decode then a resize with "full"), composes the frames on a white canvas,
// encodes the JPEG and writes it.
//
//   bench_export_floor shrink|full OUT.jpg W H QUALITY COLS ROWS PHOTO...
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using vips::VImage;

namespace {

struct Frame {
    int x, y, w, h;
};

// The photo scaled to cover the frame and cut to it, as a print frame fills its box.
VImage fill_frame(const std::string& path, const Frame& f, bool shrink_on_load) {
    VImage photo;
    if (shrink_on_load) {
        photo = VImage::thumbnail(path.c_str(), f.w,
                                  VImage::option()->set("height", f.h)->set("crop", VIPS_INTERESTING_CENTRE));
    } else {
        VImage full = VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        const double s = std::max(double(f.w) / full.width(), double(f.h) / full.height());
        VImage sized = full.resize(s);
        photo = sized.extract_area((sized.width() - f.w) / 2, (sized.height() - f.h) / 2, f.w, f.h);
    }
    return photo.colourspace(VIPS_INTERPRETATION_sRGB).extract_band(0, VImage::option()->set("n", 3)).copy_memory();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9 || VIPS_INIT(argv[0])) {
        std::fprintf(stderr, "usage: %s shrink|full OUT.jpg W H QUALITY COLS ROWS PHOTO...\n", argv[0]);
        return 2;
    }
    const bool shrink = std::string(argv[1]) == "shrink";
    const std::string out = argv[2];
    const int W = std::atoi(argv[3]), H = std::atoi(argv[4]), quality = std::atoi(argv[5]);
    const int cols = std::atoi(argv[6]), rows = std::atoi(argv[7]);
    std::vector<std::string> photos(argv + 8, argv + argc);
    const int gap = W / 100;
    const int fw = (W - gap * (cols + 1)) / cols, fh = (H - gap * (rows + 1)) / rows;
    std::vector<Frame> frames;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) frames.push_back({gap + c * (fw + gap), gap + r * (fh + gap), fw, fh});

    const auto t0 = std::chrono::steady_clock::now();
    // Whole photos per thread: one JPEG's entropy decoding is sequential.
    std::vector<VImage> filled(frames.size());
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (std::size_t i = t; i < frames.size(); i += threads)
                filled[i] = fill_frame(photos[i % photos.size()], frames[i], shrink);
        });
    for (auto& t : pool) t.join();
    VImage canvas = VImage::black(W, H, VImage::option()->set("bands", 3)).new_from_image({255, 255, 255});
    for (std::size_t i = 0; i < frames.size(); ++i) canvas = canvas.insert(filled[i], frames[i].x, frames[i].y);
    canvas.cast(VIPS_FORMAT_UCHAR).jpegsave(out.c_str(), VImage::option()->set("Q", quality));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%.1f\n", ms);
    vips_shutdown();
    return 0;
}
