// Test support: the demo door rig made known as mkdemo writes it, on an
// in-memory archive: its skeleton template, the skinned model under the
// door kinds' default names, the collision file with its animated box and
// the support file with the stand points.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "collision/CollisionCache.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/DoorRig.h"

namespace doortest {

inline Vorn::ModelDesc DoorModel(const char* skeleton = tools::DoorRig::kSkeletonName) {
    Vorn::ModelDesc d;
    for (const tools::SkinnedBone& b : tools::DoorRig::Bones())
        d.bones.push_back({b.name, b.parent, rigtest::FromRows({b.local.begin(), b.local.end()})});
    d.skeletonName = skeleton;
    return d;
}

// Makes the rig known under a model name (the rig's own names when empty).
inline void LoadDoorRig(rigtest::MemoryArchive& files, std::vector<std::string> names = {},
                        const char* skeleton = tools::DoorRig::kSkeletonName) {
    if (names.empty()) names = tools::DoorRig::ModelNames();
    files.Add(tools::DoorRig::kSkeletonName, tools::WriteSkeleton(tools::DoorRig::Skeleton()));
    tools::Bytes col;
    std::string error;
    ASSERT_TRUE(tools::DoorRig::CollisionFile(col, error)) << error;
    const std::vector<std::uint8_t> supp = tools::DoorRig::SupportFile();
    for (const std::string& m : names) {
        Vorn::RegisterModel(m.c_str(), DoorModel(skeleton));
        ASSERT_TRUE(LoadCollisionFileBytes(ModelInstance::CollisionFileName(m.c_str()).c_str(), col.data(), col.size()));
        ASSERT_TRUE(theInfoHandler.cache[ModelInstance::SupportFileName(m.c_str())].Load(supp.data(), supp.size()));
    }
}

} // namespace doortest
