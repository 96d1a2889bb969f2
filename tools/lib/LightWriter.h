// Writes the instance data of light entities' map records: 32-bit
// little-endian words, a header word first.
//   Omni light:            header, colour (3 floats), multiplier, bool, float,
//                          float, bool, specular (bool).
//   Animating omni light:  the omni light's words, then its 12-value
//                          animation record.
//   Animating spot light:  header, the 18-value animation record.
//   Animating directional: header, the 12-value animation record.
#pragma once

#include <vector>

namespace tools {

struct OmniLightFields {
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float multiplier = 1.0f;
    bool specular = false;
};

struct LightAnimationFields {
    float cyclePeriod = 0.0f;
    float cycleMinimum = 0.0f;
    int cycleCurve = 0; // 1 rising saw, 2 falling saw, others sine
    float onTime = 0.0f;
    float offTime = 0.0f;
    int randomise = 0;
    int switchedOn = 1;
    float firstSwitchTime = 0.0f;
    int initialBlinkState = 1;
    float rollSpeed = 0.0f, yawSpeed = 0.0f, pitchSpeed = 0.0f; // spot light only
    float rollClamp = 0.0f, yawClamp = 0.0f, pitchClamp = 0.0f; // spot light only
    int goingOutMode = 0;
};

std::vector<unsigned char> OmniLightData(const OmniLightFields& omni);
std::vector<unsigned char> AnimatingOmniLightData(const OmniLightFields& omni, const LightAnimationFields& anim);
std::vector<unsigned char> AnimatingSpotLightData(const LightAnimationFields& anim);
std::vector<unsigned char> AnimatingDirectLightData(const LightAnimationFields& anim);

} // namespace tools
