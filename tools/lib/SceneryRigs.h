// The demo models of the scenery and ambient emitters: the water drop, the
// steam plume, a ceiling fan and a hanging sign (turned by their dummy
// objects), a pillar with its triangle tree, a waving flag and a pump rig
// (each with an "idle" clip), and the two leaves' alpha textures.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/QibWriter.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct SceneryRigs {
    static constexpr const char* kDropModel = "FX\\DROP.AMF";
    static constexpr const char* kSteamModel = "SceneItems\\steam-temp.amf";
    static constexpr const char* kFanModel = "SceneItems\\Scenery\\ceiling-fan.amf";
    static constexpr const char* kSignModel = "SceneItems\\Scenery\\hanging-sign.amf";
    static constexpr const char* kPillarModel = "SceneItems\\Scenery\\pillar.amf";
    static constexpr const char* kFlagModel = "AnimSkins\\SceneItems\\Scenery\\flag.amf";
    static constexpr const char* kPumpModel = "AnimSkins\\SceneItems\\Scenery\\pump.amf";
    static constexpr const char* kFlagSkeleton = "Flag.skt";
    static constexpr const char* kPumpSkeleton = "Pump.skt";
    static constexpr const char* kLeafShaders[2] = {"Scenery\\Plants\\leaf01.shader",
                                                    "Scenery\\Plants\\leaf02.shader"};
    static constexpr float kPillarHalf = 40.0f, kPillarHeight = 600.0f;

    // The flag waves 2 s, the pump's beam rocks 1.5 s.
    static ZSkeleton FlagSkeleton();
    static ZSkeleton PumpSkeleton();
    // Every model and the leaves' textures, into a level package.
    static void AddModels(QibWriter& w);
    // The extras archive's entries: both skeletons and the collision files.
    static bool ExtrasEntries(std::vector<WadEntry>& out, std::string& error);
    // The collision files: the pillar's (a box walls stop the players
    // with) and those of the fan, sign, flag and pump, the boxes of their
    // solid parts, the moving parts' on their bones.
    static bool CollisionEntries(std::vector<WadEntry>& out, std::string& error);
};

} // namespace tools
