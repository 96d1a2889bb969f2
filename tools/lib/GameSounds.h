// The demo disc's shared sounds: every sound any level may ask for whatever
// the level holds (the player's guns, reloads, voice and breath, footsteps
// on every floor, body falls, bullet impacts on every surface, shell
// casings, the NPCs' guns, fists and handcuffs, grenades and blasts, the
// breaching charge, the generic door, the checkpoint chime), held once in
// the global sound package that every level starts with
// ("SoundGlobals.lst.qib"), beside the menu sounds.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"

namespace tools {

// The shared sounds' names, each once, in a fixed order.
std::vector<std::string> DemoGlobalSounds();

// Whether a name is one of them (names compared without case).
bool IsDemoGlobalSound(const std::string& name);

// "SoundGlobals.lst.qib": the menu sounds, the radio's squelch, the
// heartbeat and the shared sounds, each made by SoundSynth at its own
// length (11,025 samples a second).
Bytes WriteGlobalSoundPackage();

// The competitive modes' prop sounds (the grenade pick-up, the health
// point, the bag, the containment zone, the flag), asked for by the props
// the multiplayer levels place.
std::vector<std::string> DemoMultiplayerPropSounds();

} // namespace tools
