// The devices level's models: rigs where the game looks for bones or clips
// (the train's three carriages 600 apart, the bridge's "centre-point", the
// underground bomb's "light-dummy", the mine's "disarm" clip), a
// three-look button (unoperated, operating, operated) as a multi-model, and
// boxes standing on their origin for the devices that only stand.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/PropCollision.h"
#include "tools/lib/QibWriterSkin.h"
#include "tools/lib/WadWriter.h"
#include "tools/lib/ZuldWriter.h"

namespace tools {

struct DeviceRig {
    std::string skeletonName;
    std::string modelName;
    ZSkeleton skeleton;
    SkinnedModelContent model;
    // The boxes of its solid parts, in the model's space (y up), those
    // skinned to a bone other than the root on it.
    std::vector<PropBox> boxes;
};

struct DeviceRigs {
    static constexpr float kCarriageSpacing = 600.0f;
    // The rigs, each with its skeleton template and skinned model.
    static std::vector<DeviceRig> All();
    static constexpr const char* CctvConsoleModel = "SceneItems\\CCTV-console\\cctv-control-console.mtxt";
    // Adds the device models to a geometry package: the surveillance
    // console's multi-model and its two full-screen looks, and unless only
    // the console is asked for, the rigs, the button's multi-model and the
    // standing boxes.
    static void AddModels(QibWriter& w, bool consoleModel = true, bool devices = true);
    // The support files of the devices a team agent operates, by model
    // name: where it stands ("OperatePos"), what it faces ("OperateTarget")
    // and, for the mine, where its crawl ends ("OperateMid"). The mine's
    // stand point is beyond its 250-unit reach.
    static std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SupportFiles();
    // The collision files of the devices that register their model's
    // collision: the bridge, both bombs, the mine, the camera, the
    // button's looks and the surveillance console's.
    static bool CollisionEntries(std::vector<WadEntry>& out, std::string& error);
};

} // namespace tools
