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

#include "Components/EntityLibs/LightEntities.h"

namespace tools {

struct OmniLightFields {
    float colour[3] = {1.0f, 1.0f, 1.0f};
    float multiplier = 1.0f;
    bool specular = false;
};

// The animation record as the light entities read it.
using LightAnimationFields = LightAnimationRecord;

std::vector<unsigned char> OmniLightData(const OmniLightFields& omni);
std::vector<unsigned char> AnimatingOmniLightData(const OmniLightFields& omni, const LightAnimationFields& anim);
std::vector<unsigned char> AnimatingSpotLightData(const LightAnimationFields& anim);
std::vector<unsigned char> AnimatingDirectLightData(const LightAnimationFields& anim);

} // namespace tools
