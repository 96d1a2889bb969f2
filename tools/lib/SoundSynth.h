// Demo sounds made by name: each sound of the demo disc gets samples that
// fit what it is (footsteps, shots, doors, voices, music), seeded by its
// name so every build writes the same bytes. A name with no rule gets a
// plain tone. The length is always the one asked for.
#pragma once

#include <cstdint>
#include <string>

#include "tools/lib/SoundWriter.h"

namespace tools {

// The sound for a name: `seconds` long at `rate` (the sample count of
// ToneWave(seconds, rate)); `hertz` is the tone for names without a rule.
WaveDesc SynthWave(const std::string& name, double seconds, std::uint32_t rate = 22050, double hertz = 440.0);

} // namespace tools
