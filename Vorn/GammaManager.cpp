/*
 * Turns the picture settings into a 256-entry lookup table and reads colours back through it. A
 * changed setting only marks the table stale; ApplyGammaRamp and InverseExposureFunction rebuild
 * it when they find the mark, while GammaLookup does not. Writing and lookup both go through
 * CLUTIndexAdjustment, which keeps them on the same entry.
 */
#include "Vorn/GammaManager.h"

#include <cmath>
#include <cstdio>

#include "Vorn/PS2/QIBHaze.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// A ramp value as a byte: a value that is not a number (a gamma of 0, or
// settings that are not numbers) counts as 0.
std::uint32_t Byte(float v) {
    // Tested before the cast, as converting a NaN to int is undefined; infinity also gives 0, not
    // 255.
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    const float b = v * 255.0f;
    return b >= 255.0f ? 255u : std::uint32_t(int(b));
}

} // namespace

// Entries 8 to 15 trade places with 16 to 23 in each block of 32: 10 becomes 18 and 18 becomes 10,
// so applying it twice restores the index.
int CLUTIndexAdjustment(int i) {
    const bool bit3 = (i & 8) != 0, bit4 = (i & 16) != 0;
    if (bit3 && !bit4) return i + 8;
    if (bit4 && !bit3) return i - 8;
    return i;
}

bool GammaManager::SetAddColour(MathLib::Vec3f c) {
    if (!(c == add_)) outOfDate_ = true;
    add_ = c;
    return true;
}

bool GammaManager::SetMultiplyColour(MathLib::Vec3f c) {
    if (!(c == multiply_)) outOfDate_ = true;
    multiply_ = c;
    return true;
}

void GammaManager::Reset() {
    exposure_ = -1.0f;
    scale_ = 1.0f;
    gamma_ = 0.8f;
    negative_ = 0.0f;
    colouration_ = 1.0f;
    add_ = MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    multiply_ = MathLib::Vec3f{1.0f, 1.0f, 1.0f};
    forceCorrect_ = false;
    outOfDate_ = true;
}

void GammaManager::CalculateRamp() {
    for (int i = 0; i < 256; ++i) {
        float x = float(i) / 255.0f * scale_;
        // A negative exposure, as set by Reset, leaves the curve out; 0 would turn every level to
        // 0 here.
        if (exposure_ >= 0.0f) x = 1.0f - expf(-x * exposure_);
        float y = powf(x, 1.0f / gamma_);
        // Blends the level with its inverse: 0 keeps it, 1 inverts it, 0.5 flattens every level to
        // 0.5.
        y = y * (1.0f - negative_) + (1.0f - y) * negative_;
        // A value that is not a number counts as 0 before it is clamped.
        auto channel = [y](float m, float a) {
            const float v = y * m + a;
            return std::isfinite(v) ? Clamp01(v) : 0.0f;
        };
        SetGammaRamp(i, MathLib::Vec3f{channel(multiply_.x, add_.x), channel(multiply_.y, add_.y),
                                       channel(multiply_.z, add_.z)});
    }
    outOfDate_ = false;
}

void GammaManager::ApplyGammaRamp(IDevice*) {
    if (outOfDate_) CalculateRamp();
    QIBGammaUpdateCLUT();
}

Colour GammaManager::GammaLookup(const Colour& c) {
    if (!table_) return c;
    const int r = int(table_[CLUTIndexAdjustment(c.Red())] & 0xFFu);
    const int g = int((table_[CLUTIndexAdjustment(c.Green())] >> 8) & 0xFFu);
    const int b = int((table_[CLUTIndexAdjustment(c.Blue())] >> 16) & 0xFFu);
    return Colour(r, g, b, c.Alpha());
}

float GammaManager::InverseExposureFunction(float target, float fraction) {
    if (outOfDate_) CalculateRamp();
    // The negated test also refuses a NaN; a fraction of 1 would need the logarithm of 0.
    if (!(fraction >= 0.0f && fraction < 1.0f)) {
        platform::ReportToUser(platform::LineKind::Warning,
                               "gamma: exposure fraction %g is outside [0, 1); no exposure curve\n", double(fraction));
        return -1.0f;
    }
    int i = 0;
    for (; i < 256; ++i) {
        const Colour c = GammaLookup(Colour(i, i, i, 255));
        if (float(c.Red() + c.Green() + c.Blue()) / 765.0f > target) break;
    }
    // Grey level 0 would divide by zero: it counts as 1.
    if (i < 1) i = 1;
    // Solves 1 - exp(-x * e) = fraction for e at x = i / 255: level 51 with fraction 0.5 gives
    // about 3.47. When no level exceeds the target, i is 256.
    return float(std::log(1.0 - double(fraction)) / (-double(i) / 255.0));
}

GammaManagerPlatform::GammaManagerPlatform() {
    table_ = new std::uint32_t[256]();
    QIBGammaSetClutPointer(reinterpret_cast<int*>(table_));
}

GammaManagerPlatform::~GammaManagerPlatform() {
    QIBGammaSetClutPointer(nullptr);
    delete[] table_;
}

void GammaManagerPlatform::SetGammaRamp(int index, const MathLib::Vec3f& rgb) {
    if (index < 0 || index > 255) return;
    // Taken from the unadjusted index, so alpha rises with the level: 128 gives 64, 255 gives 128.
    const std::uint32_t alpha = std::uint32_t(index * 128 / 255);
    table_[CLUTIndexAdjustment(index)] = Byte(rgb.x) | Byte(rgb.y) << 8 | Byte(rgb.z) << 16 | alpha << 24;
}

} // namespace Vorn
