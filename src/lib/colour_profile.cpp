#include "lib/colour_profile.hpp"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kalemo {

namespace {

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Transform = std::shared_ptr<void>;

std::vector<std::uint8_t> make_srgb_profile() {
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return {};
    cmsSetProfileVersion(srgb.get(), 2.1);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "sRGB IEC61966-2.1");
    cmsWriteTag(srgb.get(), cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(srgb.get(), nullptr, &size)) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// Colours spread over the cube, corners and the grey axis included: a transform that gives
// each back within a step is sRGB's own, and converting by it would only cost time.
bool leaves_colours_alone(void* transform) {
    constexpr int steps = 6;
    std::array<std::uint8_t, steps * steps * steps * 3> probe{};
    std::size_t at = 0;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                for (const int v : {r, g, b}) probe[at++] = static_cast<std::uint8_t>(v * 255 / (steps - 1));
    std::array<std::uint8_t, probe.size()> out{};
    cmsDoTransform(transform, probe.data(), out.data(), steps * steps * steps);
    for (std::size_t i = 0; i < probe.size(); ++i)
        if (std::abs(int(probe[i]) - int(out[i])) > 1) return false;
    return true;
}

Transform transform_between(void* source, void* srgb, cmsUInt32Number format) {
    // No cache of the last pixel: one transform serves every thread at once.
    void* made = cmsCreateTransform(source, format, srgb, format, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    return made ? Transform(made, TransformDeleter{}) : nullptr;
}

// Null for a profile that leaves the pixels as they are.
Transform make_transform(std::span<const std::uint8_t> icc, unsigned bytes_per_pixel) {
    Profile source(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
    Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return nullptr;
    Transform rgb = transform_between(source.get(), srgb.get(), TYPE_RGB_8);
    if (!rgb || leaves_colours_alone(rgb.get())) return nullptr;
    return bytes_per_pixel == 4 ? transform_between(source.get(), srgb.get(), TYPE_RGBA_8) : rgb;
}

// A camera or a phone tags every photo with the same few profiles: their transforms are
// kept, the most recent first, so each is built once.
Transform transform_for(std::span<const std::uint8_t> icc, unsigned bytes_per_pixel) {
    struct Kept {
        std::string profile;
        unsigned bytes_per_pixel;
        Transform transform;
    };
    constexpr std::size_t kept_at_most = 8;
    static std::mutex mutex;
    static std::vector<Kept> kept;
    const std::string key(icc.begin(), icc.end());
    {
        const std::lock_guard lock(mutex);
        const auto found = std::ranges::find_if(
            kept, [&](const Kept& k) { return k.bytes_per_pixel == bytes_per_pixel && k.profile == key; });
        if (found != kept.end()) {
            std::rotate(kept.begin(), found, found + 1);
            return kept.front().transform;
        }
    }
    Transform made = make_transform(icc, bytes_per_pixel);
    const std::lock_guard lock(mutex);
    kept.insert(kept.begin(), {key, bytes_per_pixel, made});
    if (kept.size() > kept_at_most) kept.pop_back();
    return made;
}

}  // namespace

std::span<const std::uint8_t> srgb_profile() {
    static const std::vector<std::uint8_t> profile = make_srgb_profile();
    return profile;
}

bool convert_to_srgb(std::span<std::uint8_t> pixels, unsigned bytes_per_pixel, std::span<const std::uint8_t> icc) {
    if (icc.empty() || (bytes_per_pixel != 3 && bytes_per_pixel != 4)) return false;
    const Transform transform = transform_for(icc, bytes_per_pixel);
    if (!transform) return false;
    // In runs of rows' worth, as lcms counts pixels in 32 bits.
    constexpr std::size_t run = 1 << 20;
    const std::size_t count = pixels.size() / bytes_per_pixel;
    for (std::size_t first = 0; first < count; first += run) {
        std::uint8_t* at = pixels.data() + first * bytes_per_pixel;
        cmsDoTransform(transform.get(), at, at, static_cast<cmsUInt32Number>(std::min(run, count - first)));
    }
    return true;
}

}  // namespace kalemo
