#include "tools/lib/DemoNPCRig.h"

#include <algorithm>

#include "game/ai/Civilian.h"
#include "game/ai/EnemyNPC.h"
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

ZSkeleton DemoNPCSkeleton() {
    ZSkeleton s = HumanoidRig::Skeleton(1.0f);
    std::vector<std::string> names, overlays;
    AllMaps(names, &overlays);
    const int bones = static_cast<int>(s.boneNames.size());
    for (const std::string& name : names) {
        auto it = std::find_if(s.animations.begin(), s.animations.end(),
                               [&name](const auto& a) { return a.first == name; });
        if (it == s.animations.end()) {
            ZAnimation a = ZAnimation::Rest(bones, 2);
            a.defaultPriority = std::find(overlays.begin(), overlays.end(), name) != overlays.end() ? 1 : 0;
            s.animations.emplace_back(name, a);
            it = s.animations.end() - 1;
        }
        ZAnimation& a = it->second;
        a.triggers.clear();
        // Root motion: every key of the movement bone holds the move per second.
        const float speed = DemoNPCClipSpeed(name);
        a.movementEntry = -1;
        for (std::size_t i = 0; i < a.boneList.size(); ++i)
            if (a.boneList[i] == HumanoidRig::kMovementBone) a.movementEntry = static_cast<int>(i);
        if (a.movementEntry >= 0)
            for (auto& key : a.pos) key[static_cast<std::size_t>(a.movementEntry)] = ZPos{0.0f, 0.0f, speed};
        if (DemoNPCClipIsStep(name)) {
            a.triggers.push_back({"LeftFoot", "anim", 0.25f, kDemoLeftFootTrigger, {}});
            a.triggers.push_back({"RightFoot", "anim", 0.75f, kDemoRightFootTrigger, {}});
        } else if (DemoNPCClipIsFall(name)) {
            a.triggers.push_back({"BodyFall", "anim", 0.5f, kDemoBodyFallTrigger, {}});
        }
    }
    return s;
}

} // namespace tools
