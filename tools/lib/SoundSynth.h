// Demo sounds made by name: each sound of the demo disc gets samples that
// fit what it is (footsteps by surface, shots by weapon, bullet impacts by
// surface, shell casings, body falls, explosions, clicks, beeps, glass,
// doors, voices, music, the menus' soft clicks), seeded by its name so
// every build writes the same bytes. A name with no rule gets a plain tone.
// No sample reaches full scale: every sound peaks at 32000 or less.
#pragma once

#include <cstdint>
#include <string>

#include "tools/lib/SoundWriter.h"

namespace tools {

// The sound for a name: `seconds` long at `rate` (the sample count of
// ToneWave(seconds, rate)); `hertz` is the tone for names without a rule
// and the pitch of a menu's click ("Sfx\Front-end\...").
WaveDesc SynthWave(const std::string& name, double seconds, std::uint32_t rate = 22050, double hertz = 440.0);

// How long the sound of a name lasts when nothing else asks for a length:
// a footstep 60 ms, a rifle shot 0.25 s, a sniper's 0.5 s, an explosion 0.7 s,
// a place's steady loop 2 s.
double SynthSeconds(const std::string& name);

// Whether the sound of a name is a loop (the hums: a prop's idle hum, a
// machine's, a room's; a place's steady sound, "Sfx\Ambience\..._loop.wav":
// wind, a hiss, a crackle): its whole length repeats without a seam.
bool SynthLoops(const std::string& name);

// The sound for a name `seconds` long (SynthWave), marked as a loop over its
// whole length when SynthLoops says so.
WaveDesc SynthLoopedWave(const std::string& name, double seconds, std::uint32_t rate = 22050, double hertz = 440.0);

// The sound for a name at its own length (SynthSeconds).
WaveDesc SynthSound(const std::string& name, std::uint32_t rate = 11025);

} // namespace tools
