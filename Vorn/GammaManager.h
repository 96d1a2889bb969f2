// The display gamma manager: exposure, scale, gamma, negative and colour
// settings turned into the 256-entry colour table the back end applies to
// the whole picture. The table is rebuilt lazily, once per change, when the
// ramp is applied.
#pragma once

#include <cstdint>

#include "Vorn/Render.h"

namespace Vorn {

class IDevice;

// Swaps bits 3 and 4 of an 8-bit colour-table index (the order the
// graphics chip keeps 8-bit tables in).
int CLUTIndexAdjustment(int i);

class GammaManager : public IGammaManager {
public:
    GammaManager() { Reset(); }
    bool SetExposure(float e) override { return Store(exposure_, e); }
    float GetExposure() const override { return exposure_; }
    bool SetScale(float s) override { return Store(scale_, s); }
    float GetScale() const override { return scale_; }
    bool SetGamma(float g) override { return Store(gamma_, g); }
    float GetGamma() const override { return gamma_; }
    bool SetNegative(float n) override { return Store(negative_, n); }
    float GetNegative() const override { return negative_; }
    bool SetColouration(float c) override { return Store(colouration_, c); }
    float GetColouration() const override { return colouration_; }
    bool SetAddColour(MathLib::Vec3f c) override;
    MathLib::Vec3f GetAddColour() const override { return add_; }
    bool SetMultiplyColour(MathLib::Vec3f c) override;
    MathLib::Vec3f GetMultiplyColour() const override { return multiply_; }
    bool SetForceCorrectGamma(bool f) override {
        forceCorrect_ = f;
        return true;
    }
    bool GetForceCorrectGamma() const override { return forceCorrect_; }
    // Rebuilds the table when out of date and has it sent again. The
    // device is not used (it may be null).
    void ApplyGammaRamp(IDevice* device) override;
    // The colour through the table as it stands (a setting changed since
    // the last ramp shows after the next ApplyGammaRamp): red, green and
    // blue each from the entry of its own value; alpha kept.
    Colour GammaLookup(const Colour& c) override;
    // The exposure for which the exposure curve reaches `fraction` at the
    // first grey level whose looked-up brightness exceeds `target`. A
    // fraction outside [0, 1) answers -1 (no exposure curve).
    float InverseExposureFunction(float target, float fraction) override;
    void Reset() override;

    virtual void SetGammaRamp(int index, const MathLib::Vec3f& rgb) = 0;
    void CalculateRamp();
    bool IsOutOfDate() const { return outOfDate_; }

protected:
    std::uint32_t* table_ = nullptr;

private:
    bool Store(float& field, float value) {
        if (field != value) outOfDate_ = true;
        field = value;
        return true;
    }

    float exposure_ = -1.0f;
    float scale_ = 1.0f;
    float gamma_ = 0.8f;
    float negative_ = 0.0f;
    float colouration_ = 1.0f;
    MathLib::Vec3f add_{0.0f, 0.0f, 0.0f};
    MathLib::Vec3f multiply_{1.0f, 1.0f, 1.0f};
    bool forceCorrect_ = false;
    bool outOfDate_ = true;
};

// The console's table: 256 words, red in the lowest byte, then green, blue,
// and alpha = index x 128 / 255 in the top byte, stored at the adjusted
// index; handed to the back end at construction.
class GammaManagerPlatform : public GammaManager {
public:
    GammaManagerPlatform();
    ~GammaManagerPlatform() override;
    GammaManagerPlatform(const GammaManagerPlatform&) = delete;
    GammaManagerPlatform& operator=(const GammaManagerPlatform&) = delete;
    void SetGammaRamp(int index, const MathLib::Vec3f& rgb) override;
    const std::uint32_t* Table() const { return table_; }
};

} // namespace Vorn
