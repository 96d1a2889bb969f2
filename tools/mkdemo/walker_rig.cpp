// The demo rigs in the extras archives of levels 1-01 and 1-03, in both
// layouts: the walker's skeleton template "Walker.skt" (its turn under the
// clip name "loopanim", which the animation player loops; nothing in a level
// reads the turn from an animation file of its own, so the archives hold no
// "Turn.kfa"); the NPCs' skeleton template with every clip of their action
// maps (and of the agents' on the squad level 1-04, with the formation
// helpers' collision sphere); each NPC body's support file (one foot point
// at its origin, which the floor probes stand it on) and collision file (the
// capsules rays meet; on the multiplayer levels also under the players'
// body names); in 1-01, the level's
// cutscene stream "Intro01"; in 1-03 and 1-06, the door rig's skeleton,
// collision and support files; in 1-06, the lift rig's skeleton, support and
// collision files and the airlock door's and courtyard gate's collision; in
// 1-05 and 1-06, the device rigs' skeletons and the operated devices' support
// files (the squad's clips there too) and the devices' collision files; in
// 7-02, the machinery's skeletons and the fuse box's, cranes' and dish's
// collision; in 8-01, the scenery's flag and pump skeletons and the
// collision files of the pillar, fan, sign, flag, pump, furniture, cars and
// light fittings, and the furniture's skeleton templates; on the match
// levels, the health station's collision; in every level with a player
// (1-02 and 9-01 hold nothing else), the player's arms collision and support
// files under each arms model name and the weapons' skeleton templates.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lib/ArmsRig.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/DemoBuilder.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/DeviceRigs.h"
#include "tools/lib/DoorRig.h"
#include "tools/lib/LiftRig.h"
#include "tools/lib/MachineRig.h"
#include "tools/lib/MissionProps.h"
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/NPCBodyCollision.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/PropRigs.h"
#include "tools/lib/SceneryRigs.h"
#include "tools/lib/EntSuppWriter.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace {

// The levels with a squad: their humanoid skeleton carries the agents' clips
// as well.
bool LevelHasSquad(const std::string& level) {
    return level == "1-04" || level == "1-05" || level == "1-06" || level == "3-01";
}

// The player's arms: under every arms model name, its collision and support
// files; the weapons' skeleton templates.
void AddArmsFiles(std::vector<tools::WadEntry>& entries) {
    std::vector<tools::ArmsRig::Entry> arms;
    std::string error;
    if (!tools::ArmsRig::ExtrasEntries(arms, error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        std::exit(1);
    }
    for (tools::ArmsRig::Entry& e : arms) entries.push_back({e.name, std::move(e.data), false});
}

// The NPC bodies' collision: under every NPC body model name, its capsules;
// on the squad's levels also under the agents' body, so rounds and sight
// meet the agents as they meet any NPC (the players' third-person bodies
// take theirs on the multiplayer levels, below).
void AddNPCBodyCollision(std::vector<tools::WadEntry>& entries, bool agents) {
    std::vector<tools::NPCBodyCollision::Entry> bodies;
    std::string error;
    tools::Bytes agentBody;
    if (!tools::NPCBodyCollision::ExtrasEntries(bodies, error) ||
        (agents && !tools::NPCBodyCollision::CollisionFile(agentBody, error, tools::NPCBodyCollision::kAgentPartBits))) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        std::exit(1);
    }
    if (agents) bodies.push_back({ModelInstance::CollisionFileName(tools::HumanoidRig::kModelName), std::move(agentBody)});
    for (tools::NPCBodyCollision::Entry& e : bodies) entries.push_back({e.name, std::move(e.data), false});
}

void WriteExtras(tools::DemoBuilder& b, const std::string& level, const std::vector<tools::WadEntry>& entries) {
    tools::Bytes wad;
    std::string error;
    if (!tools::PackWad(entries, wad, error)) {
        std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
        std::exit(1);
    }
    const std::string archive = level + ".ent.extras.lst.wad";
    b.AddHostFile("Brondels/ps2/" + archive, wad);
    b.AddDiscFile(archive, std::move(wad));
}

void AddExtras(tools::DemoBuilder& b, const std::string& level, bool intro, bool doorRig, bool liftRig = false,
               bool deviceRigs = false, std::vector<tools::WadEntry> more = {}, bool playerBodies = false) {
    tools::ZSkeleton walker = tools::WalkerRig::Skeleton();
    walker.animations.emplace_back("loopanim", tools::WalkerRig::Turn());
    std::vector<tools::WadEntry> entries{{"Walker.skt", tools::WriteSkeleton(walker), false},
                                         {tools::HumanoidRig::kSkeletonName,
                                          tools::WriteSkeleton(LevelHasSquad(level) ? tools::DemoAgentSkeleton()
                                                                                    : tools::DemoNPCSkeleton()),
                                          false}};
    tools::EntSuppBlock feet;
    feet.feet = {{0, 0, 0}};
    const std::vector<std::uint8_t> support = tools::WriteEntSupp({feet});
    std::vector<std::string> bodies = tools::HumanoidRig::NPCModelNames();
    bodies.emplace_back(tools::HumanoidRig::kModelName);
    if (playerBodies)
        for (const std::string& body : tools::DemoMultiplayerBodyNames()) bodies.push_back(body);
    for (const std::string& body : bodies)
        entries.push_back({ModelInstance::SupportFileName(body.c_str()), tools::Bytes(support.begin(), support.end()), false});
    AddNPCBodyCollision(entries, LevelHasSquad(level));
    if (playerBodies) {
        // The players' third-person bodies stand in the NPC capsules, which
        // bullets meet.
        tools::Bytes col;
        std::string error;
        if (!tools::NPCBodyCollision::CollisionFile(col, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        for (const std::string& body : tools::DemoMultiplayerBodyNames())
            entries.push_back({ModelInstance::CollisionFileName(body.c_str()), col, false});
        // The match props' (the health station's).
        if (!tools::MultiplayerPropCollisionEntries(entries, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
    }
    AddArmsFiles(entries);
    if (intro) entries.push_back({"Intro01", tools::IntroStream::Write(), false});
    if (liftRig) {
        entries.push_back({tools::LiftRig::kSkeletonName, tools::WriteSkeleton(tools::LiftRig::Skeleton()), false});
        // With the lift, the level's doors: their collision and the lift's.
        std::string error;
        if (!tools::MissionPropCollisionEntries(entries, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        const std::vector<std::uint8_t> liftSupport = tools::LiftRig::SupportFile();
        entries.push_back({ModelInstance::SupportFileName(tools::LiftRig::kModelName),
                           tools::Bytes(liftSupport.begin(), liftSupport.end()), false});
    }
    if (deviceRigs) {
        for (const tools::DeviceRig& r : tools::DeviceRigs::All())
            entries.push_back({r.skeletonName, tools::WriteSkeleton(r.skeleton), false});
        for (const auto& [model, support] : tools::DeviceRigs::SupportFiles())
            entries.push_back({ModelInstance::SupportFileName(model.c_str()), tools::Bytes(support.begin(), support.end()), false});
        std::string error;
        if (!tools::DeviceRigs::CollisionEntries(entries, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
    }
    if (doorRig) {
        // The door rig: its skeleton, and under each of its model names the
        // collision file with its animated box and the support file with
        // its stand points.
        entries.push_back({tools::DoorRig::kSkeletonName, tools::WriteSkeleton(tools::DoorRig::Skeleton()), false});
        tools::Bytes col;
        std::string error;
        if (!tools::DoorRig::CollisionFile(col, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        const std::vector<std::uint8_t> doorSupport = tools::DoorRig::SupportFile();
        for (const std::string& m : tools::DoorRig::ModelNames()) {
            entries.push_back({ModelInstance::CollisionFileName(m.c_str()), col, false});
            entries.push_back({ModelInstance::SupportFileName(m.c_str()),
                               tools::Bytes(doorSupport.begin(), doorSupport.end()), false});
        }
    }
    if (LevelHasSquad(level)) {
        // The formation helpers' collision sphere.
        tools::Bytes sphere;
        std::string error;
        if (!tools::CollisionSphereFile(sphere, error)) {
            std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
            std::exit(1);
        }
        entries.push_back({ModelInstance::CollisionFileName(tools::kCollisionSphereModel), std::move(sphere), false});
    }
    for (tools::WadEntry& e : more) entries.push_back(std::move(e));
    WriteExtras(b, level, entries);
}

const bool registered = [] {
    tools::RegisterDemoContributor(30, "level rigs", [](tools::DemoBuilder& b) {
        AddExtras(b, "1-01", true, false);
        AddExtras(b, "1-03", false, true);
        AddExtras(b, "1-04", false, true);
        // 3-01: the campaign mission's squad and NPCs.
        AddExtras(b, "3-01", false, false);
        AddExtras(b, "1-05", false, false, false, true);
        AddExtras(b, "1-06", false, true, true, true);
        // 7-02: the intro stream and the machinery's skeletons.
        std::vector<tools::WadEntry> machines;
        for (const tools::MachineRig& r : tools::MachineRig::All())
            machines.push_back({r.skeletonName, tools::WriteSkeleton(r.Skeleton()), false});
        {
            // The fuse box's collision, which the player's bullets meet.
            tools::Bytes fuseBox;
            std::string error;
            if (!tools::MachineRig::FuseBoxCollisionFile(fuseBox, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
            machines.push_back(
                {ModelInstance::CollisionFileName(tools::MachineRig::FuseBox().modelName.c_str()), std::move(fuseBox), false});
            // The cranes' and the dish's.
            if (!tools::MachineRig::CollisionEntries(machines, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
        }
        AddExtras(b, "7-02", true, false, false, false, std::move(machines));
        // 1-07: the door rig for its lock-picking door.
        AddExtras(b, "1-07", false, true);
        {
            // 8-01: the scenery's skeletons and collision, the passage
            // block's box collision, the furniture's and cars' and the
            // light fittings'.
            std::vector<tools::WadEntry> extras;
            std::string error;
            if (!tools::SceneryRigs::ExtrasEntries(extras, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
            tools::Bytes box;
            if (!tools::CollisionBoxFile(box, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
            extras.push_back({ModelInstance::CollisionFileName(tools::kCollisionBoxModel), std::move(box), false});
            if (!tools::FurnitureCollisionEntries(extras, error) || !tools::FittingCollisionEntries(extras, error)) {
                std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
                std::exit(1);
            }
            tools::FurnitureSkeletonEntries(extras);
            AddExtras(b, "8-01", false, false, false, false, std::move(extras));
        }
        // 0-30: its armoured guard's body, so rounds meet its capsules.
        AddExtras(b, "0-30", false, false);
        AddExtras(b, "30-01", false, false, false, false, {}, true);
        AddExtras(b, "40-01", false, false, false, false, {}, true);
        AddExtras(b, "41-01", false, false, false, false, {}, true);
        // The other levels with a player hold only its arms' files.
        for (const char* level : {"1-02", "9-01"}) {
            std::vector<tools::WadEntry> entries;
            AddArmsFiles(entries);
            WriteExtras(b, level, entries);
        }
    });
    return true;
}();

} // namespace
