#include "tools/lib/DemoNPCRig.h"

#include <algorithm>

#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "game/ai/Civilian.h"
#include "game/ai/EnemyNPC.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/NPCAnimation.h"
#include "tools/lib/HumanoidRig.h"

namespace tools {

namespace {
using Map = ENTITYanimatedsentient::animactionmap;

void AddMap(const Map* map, int rows, std::vector<std::string>& names, std::vector<std::string>* overlays) {
    auto add = [&names](const char* n) {
        if (n && *n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    for (int r = 0; r < rows; ++r) {
        add(map[r].animationName);
        for (const auto* o = map[r].secondaryActions; o && o->id != -1; ++o) {
            add(o->animationName);
            if (overlays && o->animationName) overlays->emplace_back(o->animationName);
        }
    }
}

void AllMaps(std::vector<std::string>& names, std::vector<std::string>* overlays) {
    AddMap(NPCCommonActions, kNumNPCCommonActions, names, overlays);
    for (const Map* m : {SingleHandedUnaware, SingleHandedAware, DoubleHandedUnaware, DoubleHandedAware})
        AddMap(m, kNumEnemyActions, names, overlays);
    AddMap(CivilianAnimMap, kNumCivilianActions, names, overlays);
    AddMap(MedicAnimMap, kNumMedicActions, names, overlays);
}

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// A clip of a body lying on the floor: a fall, a wounded or a dead body.
bool DemoRigClipLies(const std::string& name) {
    return DemoNPCClipIsFall(name) || Contains(name, "Wounded") || Contains(name, "Dead");
}

// A clip of a handcuffed body: kneeling, its hands behind its back, or going
// down onto its knees from giving in.
bool DemoRigClipCuffed(const std::string& name) {
    if (DemoRigClipLies(name)) return false;
    const std::size_t n = name.size();
    const bool held = n > 11 && (name.compare(n - 11, 11, "Restrained1") == 0 || name.compare(n - 11, 11, "Restrained2") == 0);
    return held || Contains(name, "Compliant2Restrain");
}

// Every clip of a body on its feet holds the bones on the standing figure;
// a lying body's clips leave them at rest, on the floor.
void DemoRigPlaceBones(ZSkeleton& s) {
    for (auto& [name, a] : s.animations) {
        if (DemoRigClipLies(name)) continue;
        for (auto& key : a.pos)
            for (std::size_t i = 0; i < key.size() && i < a.boneList.size(); ++i) {
                const int bone = a.boneList[i];
                if (bone <= 0 || bone == HumanoidRig::kMovementBone) continue;
                key[i] = HumanoidRig::ClipPositionFor(bone, HumanoidRig::StandingStep(bone));
            }
    }
}
} // namespace

std::vector<std::string> DemoNPCClipNames() {
    std::vector<std::string> names;
    AllMaps(names, nullptr);
    return names;
}

bool DemoNPCClipIsStep(const std::string& name) {
    // Cycles on foot, the aware two-handed walk (a stealthy step forward)
    // among them; the firing overlays played over them are not.
    return (Contains(name, "Walk") || Contains(name, "Run") || Contains(name, "StealthForward")) &&
           !Contains(name, "Fire");
}

bool DemoNPCClipIsFall(const std::string& name) {
    return Contains(name, "Death") || Contains(name, "Die") || Contains(name, "DropTo");
}

float DemoNPCClipSpeed(const std::string& name) {
    if (!DemoNPCClipIsStep(name)) return 0.0f;
    if (Contains(name, "BackWalk")) return -kDemoWalkSpeed;
    return Contains(name, "Run") ? kDemoRunSpeed : kDemoWalkSpeed;
}

namespace {

// An agent clip's name without the map's suffix ("_SS", "_DD", ...).
std::string DemoAgentClipBase(const std::string& name) {
    const std::size_t n = name.size();
    if (n > 3 && name[n - 3] == '_' && name[n - 2] >= 'A' && name[n - 2] <= 'Z' && name[n - 1] >= 'A' &&
        name[n - 1] <= 'Z')
        return name.substr(0, n - 3);
    return name;
}

// Appends a clip of the rest pose, or finds the clip already there. With
// `bones`, the clip holds those bones alone (others' clips hold the rest).
ZAnimation& DemoRigClip(ZSkeleton& s, const std::string& name, int priority, const std::vector<int>& bones = {}) {
    auto it = std::find_if(s.animations.begin(), s.animations.end(), [&name](const auto& a) { return a.first == name; });
    if (it != s.animations.end()) return it->second;
    ZAnimation a = ZAnimation::Rest(static_cast<int>(s.boneNames.size()), 2);
    if (!bones.empty()) {
        a.boneList = bones;
        for (auto& key : a.orient) key.resize(bones.size());
        for (auto& key : a.pos) key.resize(bones.size());
    }
    a.defaultPriority = priority;
    s.animations.emplace_back(name, a);
    return s.animations.back().second;
}

// Root motion: every key of the movement bone holds the move per second.
void DemoRigRootMotion(ZAnimation& a, ZPos move) {
    a.movementEntry = -1;
    for (std::size_t i = 0; i < a.boneList.size(); ++i)
        if (a.boneList[i] == HumanoidRig::kMovementBone) a.movementEntry = static_cast<int>(i);
    if (a.movementEntry >= 0)
        for (auto& key : a.pos) key[static_cast<std::size_t>(a.movementEntry)] = move;
}

// Whether a lying clip starts with the body already on the floor (a wounded
// or dead body's idles, twitches, recognitions and deaths), rather than
// falling there from its feet or a crouch.
bool DemoRigStartsLying(const std::string& name) {
    return (Contains(name, "Wounded") && !Contains(name, "ToWounded")) || Contains(name, "Dead");
}

// Whether a lying clip lays the body face down. A body already down names
// the side it lies on ("WoundedFront...", "DeadFront..."); a fall names the
// side the body was hit on, and falls away from the hit: a body hit in the
// back falls forward onto its front, any other onto its back.
bool DemoRigLiesFaceDown(const std::string& name) {
    return DemoRigStartsLying(name) ? Contains(name, "Front") : Contains(name, "Back");
}

// The root, which carries the drawn figure, tips it over about the feet's
// line onto its back or its front, lifted by the figure's depth behind or
// in front of the feet so that it rests on the floor: from standing at the
// clip's start to lying at its end for a fall, lying throughout for a body
// already down.
void DemoRigLay(ZAnimation& a, bool faceDown, bool fromStanding) {
    const float angle = faceDown ? -kDemoFallAngle : kDemoFallAngle;
    const float lift = faceDown ? kDemoFallFrontLift : kDemoFallLift;
    for (std::size_t k = 0; k < a.orient.size(); ++k) {
        const float t = fromStanding ? (a.keyTimes.size() > k ? a.keyTimes[k] : 0.0f) : 1.0f;
        for (std::size_t i = 0; i < a.boneList.size(); ++i) {
            if (a.boneList[i] != 0) continue;
            a.orient[k][i] = RotationKey(1.0f, 0.0f, 0.0f, angle * t);
            a.pos[k][i] = ZPos{0.0f, 0.0f, lift * t};
        }
    }
}

// Places every clip's bones (on the standing figure or at rest), then, with
// `lay`, lays the lying clips down, and bends the crouched and cuffed ones.
void DemoRigShape(ZSkeleton& s, bool lay) {
    DemoRigPlaceBones(s);
    for (auto& [name, a] : s.animations) {
        if (DemoRigClipLies(name)) {
            if (lay) DemoRigLay(a, DemoRigLiesFaceDown(name), !DemoRigStartsLying(name));
        } else if (DemoRigClipCuffed(name))
            // The NPCs draw the kneel through their root's pose; their
            // bones go down with the figure.
            HumanoidRig::BendClip(a, HumanoidRig::Cuffed(), Contains(name, "Compliant2Restrain"), true);
        else if (name.rfind("LegsCrouch", 0) == 0)
            // A third-person body takes its root's pose into its placement,
            // which carries its bones too.
            HumanoidRig::BendClip(a, HumanoidRig::Crouched(), false, false);
    }
}

} // namespace

ZSkeleton DemoNPCSkeleton() {
    ZSkeleton s = HumanoidRig::Skeleton(1.0f);
    std::vector<std::string> names, overlays;
    AllMaps(names, &overlays);
    for (const std::string& name : names) {
        ZAnimation& a =
            DemoRigClip(s, name, std::find(overlays.begin(), overlays.end(), name) != overlays.end() ? 1 : 0);
        a.triggers.clear();
        DemoRigRootMotion(a, ZPos{0.0f, 0.0f, DemoNPCClipSpeed(name)});
        if (DemoNPCClipIsStep(name)) {
            a.triggers.push_back({"LeftFoot", "anim", 0.25f, kDemoLeftFootTrigger, {}});
            a.triggers.push_back({"RightFoot", "anim", 0.75f, kDemoRightFootTrigger, {}});
        } else if (DemoNPCClipIsFall(name)) {
            a.triggers.push_back({"BodyFall", "anim", 0.5f, kDemoBodyFallTrigger, {}});
        }
    }
    // The players' third-person bodies wear this rig too. Their legs and
    // their torso blend apart, so each clip holds its own half of the bones:
    // the legs stand or, crouched, kneel; the torso stands over them; the
    // death (the whole body) falls.
    for (const std::string& name : ThirdPersonPlayer::ClipNames()) {
        const bool legs = name.rfind("Legs", 0) == 0, torso = name.rfind("Torso", 0) == 0;
        ZAnimation& a = DemoRigClip(s, name, 0,
                                    legs ? HumanoidRig::LegBones() : torso ? HumanoidRig::TorsoBones() : std::vector<int>{});
        DemoRigRootMotion(a, ZPos{});
    }
    DemoRigShape(s, true);
    return s;
}

std::vector<std::string> DemoAgentClipNames() {
    std::vector<std::string> names;
    auto add = [&names](const char* n) {
        if (n && *n && std::find(names.begin(), names.end(), n) == names.end()) names.emplace_back(n);
    };
    for (int m = 0; m < 4; ++m)
        if (const Map* map = AgentAnimMap(m))
            for (int r = 0; r < kAgentAnimRows; ++r) add(map[r].animationName);
    for (bool doubleHanded : {false, true})
        for (const auto* o = AgentSecondaryMap(doubleHanded); o && o->id != -1; ++o) add(o->animationName);
    return names;
}

bool DemoAgentClipIsOverlay(const std::string& name) {
    return Contains(name, "Fire");
}

ZPos DemoAgentClipMotion(const std::string& name) {
    const std::string base = DemoAgentClipBase(name);
    struct Move {
        const char* base;
        float x, z;
    };
    static const Move kMoves[] = {
        {"SA_Run", 0, kDemoRunSpeed},
        {"SA_Jog", 0, kDemoJogSpeed},
        {"SA_Walk", 0, kDemoWalkSpeed},
        {"SA_BackWalk", 0, -kDemoWalkSpeed},
        {"SA_SideBackWalk", 0, -kDemoWalkSpeed},
        {"SA_SideStepLeft", -kDemoWalkSpeed, 0},
        {"SA_SideStepRight", kDemoWalkSpeed, 0},
        {"SA_ShuffleForward", 0, kDemoShuffleSpeed},
        {"SA_ShuffleBack", 0, -kDemoShuffleSpeed},
        {"SA_ShuffleLeft", -kDemoShuffleSpeed, 0},
        {"SA_ShuffleRight", kDemoShuffleSpeed, 0},
        {"SA_Crawl", 0, kDemoShuffleSpeed},
        // The entries carry the stacker through the doorway it faces.
        {"SA_EnterClearLeft", 0, kDemoEntrySpeed},
        {"SA_EnterClearLeftStop", 0, kDemoEntrySpeed},
        {"SA_EnterClearRight", 0, kDemoEntrySpeed},
        {"SA_EnterClearRightStop", 0, kDemoEntrySpeed},
    };
    for (const Move& m : kMoves)
        if (base == m.base) return ZPos{m.x, 0.0f, m.z};
    return ZPos{};
}

std::vector<ZTrigger> DemoAgentClipTriggers(const std::string& name) {
    const std::string base = DemoAgentClipBase(name);
    std::vector<ZTrigger> out;
    auto at = [&out](const char* what, float time, int type) { out.push_back({what, "anim", time, type, {}}); };
    const ZPos move = DemoAgentClipMotion(name);
    const bool entry = base.rfind("SA_EnterClear", 0) == 0;
    if ((move.x != 0.0f || move.z != 0.0f) && base != "SA_Crawl" && !entry) {
        at("LeftFoot", 0.25f, kDemoLeftFootTrigger);
        at("RightFoot", 0.75f, kDemoRightFootTrigger);
    } else if (DemoAgentClipIsOverlay(name)) {
        at("Shot", 0.05f, kDemoShotTrigger);
    } else if (base == "SA_EnterClearLeft" || base == "SA_EnterClearLeftStop") {
        // The first in opens the door (a kick, or a push where the door
        // stops kicks), which counts one, then counts the rest in.
        if (base == "SA_EnterClearLeft")
            at("DoorKick", 0.2f, kDemoDoorKickTrigger);
        else
            at("DoorPush", 0.2f, kDemoDoorPushTrigger);
        for (float t : {0.4f, 0.6f, 0.8f}) at("DoorCount", t, kDemoDoorCountTrigger);
    } else if (base == "SA_EnterClearRight" || base == "SA_EnterClearRightStop") {
        for (float t : {0.2f, 0.4f, 0.6f, 0.8f}) at("DoorCount", t, kDemoDoorCountTrigger);
    } else if (base == "SA_BreachSetCower") {
        at("BreachSet", 0.3f, kDemoBreachSetTrigger);
        at("Breach", 0.8f, kDemoBreachTrigger);
    } else if (Contains(base, "OpenDoor") || Contains(base, "CheckDoor")) {
        at("DoorPush", 0.4f, kDemoDoorPushTrigger);
    } else if (base == "SA_MaskOn") {
        at("MaskOn", 0.5f, kDemoMaskOnTrigger);
    } else if (base == "SA_MaskOff") {
        at("MaskOff", 0.5f, kDemoMaskOffTrigger);
    }
    return out;
}

ZSkeleton DemoAgentSkeleton() {
    ZSkeleton s = DemoNPCSkeleton();
    for (const std::string& name : DemoAgentClipNames()) {
        ZAnimation& a = DemoRigClip(s, name, DemoAgentClipIsOverlay(name) ? 1 : 0);
        a.triggers = DemoAgentClipTriggers(name);
        DemoRigRootMotion(a, DemoAgentClipMotion(name));
    }
    // The agents' own clips stand as they are named (their lying names are
    // not laid down); the NPCs' keep their shapes.
    DemoRigShape(s, false);
    return s;
}

} // namespace tools
