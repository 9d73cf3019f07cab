#pragma once
// Colour profiles for tests, made with lcms: photos and documents tagged with them stand for
// what cameras, phones and editors deliver.

#include <lcms2.h>

#include <vector>

namespace kalemo::testing {

// Matrix-and-curve profiles as the photos' makers publish them: Adobe RGB (1998)'s primaries and
// gamma 563/256, Display P3's primaries with sRGB's curve, and sRGB itself.
enum class Space { adobe_rgb, display_p3, srgb };

inline std::vector<unsigned char> profile_of(Space space) {
    cmsHPROFILE profile = nullptr;
    if (space == Space::srgb) {
        profile = cmsCreate_sRGBProfile();
    } else {
        const cmsCIExyY d65{0.3127, 0.3290, 1.0};
        const cmsCIExyYTRIPLE adobe{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
        const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
        const cmsFloat64Number srgb_curve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        cmsToneCurve* curve = space == Space::adobe_rgb ? cmsBuildGamma(nullptr, 563.0 / 256)
                                                        : cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
        cmsToneCurve* curves[3] = {curve, curve, curve};
        profile = cmsCreateRGBProfile(&d65, space == Space::adobe_rgb ? &adobe : &p3, curves);
        cmsFreeToneCurve(curve);
    }
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<unsigned char> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

}  // namespace kalemo::testing
