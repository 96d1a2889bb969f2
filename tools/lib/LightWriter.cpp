/*
 * Serialises light settings into flat byte vectors. Each public function starts an empty Words,
 * writes the header word, then passes the same Words through Omni, Animation or both, so the order
 * of the calls is the layout of the data. Nothing is tagged, so a value added or moved shifts
 * everything after it.
 */
#include "tools/lib/LightWriter.h"

#include <cstdint>

#include "tools/lib/ByteWriter.h"

namespace tools {

namespace {

class Words {
public:
    Words& Int(int v) {
        PutLe32(bytes, static_cast<std::uint32_t>(v));
        return *this;
    }
    Words& Float(float f) {
        PutLeFloat(bytes, f);
        return *this;
    }
    Words& Bool(bool b) { return Int(b ? 1 : 0); }
    std::vector<unsigned char> bytes;
};

void Omni(Words& w, const OmniLightFields& o) {
    w.Float(o.colour[0]).Float(o.colour[1]).Float(o.colour[2]).Float(o.multiplier);
    // The four zero words before specular hold its place: with the header it is the tenth word, at
    // byte 36.
    w.Bool(false).Float(0.0f).Float(0.0f).Bool(false).Bool(o.specular);
}

void Animation(Words& w, const LightAnimationFields& a, bool spot) {
    w.Float(a.cyclePeriod).Float(a.cycleMinimum).Int(a.cycleCurve).Float(a.onTime).Float(a.offTime);
    w.Int(a.randomise).Int(a.switchedOn).Float(a.firstSwitchTime).Int(a.initialBlinkState);
    // The spot's six words go in before the three closing ones: 9 + 3 = 12 values without them, 9
    // + 6 + 3 = 18 with them.
    if (spot) {
        w.Float(a.rollSpeed).Float(a.yawSpeed).Float(a.pitchSpeed);
        w.Float(a.rollClamp).Float(a.yawClamp).Float(a.pitchClamp);
    }
    w.Int(0).Int(0).Int(a.goingOutMode);
}

constexpr int kHeader = 0;

} // namespace

std::vector<unsigned char> OmniLightData(const OmniLightFields& omni) {
    Words w;
    Omni(w.Int(kHeader), omni);
    return w.bytes;
}

std::vector<unsigned char> AnimatingOmniLightData(const OmniLightFields& omni, const LightAnimationFields& anim) {
    Words w;
    Omni(w.Int(kHeader), omni);
    Animation(w, anim, false);
    return w.bytes;
}

std::vector<unsigned char> AnimatingSpotLightData(const LightAnimationFields& anim) {
    Words w;
    Animation(w.Int(kHeader), anim, true);
    return w.bytes;
}

std::vector<unsigned char> AnimatingDirectLightData(const LightAnimationFields& anim) {
    Words w;
    Animation(w.Int(kHeader), anim, false);
    return w.bytes;
}

} // namespace tools
