// The demo level's geometry package loaded on a started back end, with the
// skeleton templates its skinned models name in memory files and the model
// factory registered: instances of its models come from the package.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Vorn/InstanceFactory.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Vorn.h"
#include "core/IOPModules.h"
#include "core/ResourceManager.h"
#include "platform/ee/sif.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/HumanoidRig.h"

namespace packagetest {

class PackageModels : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SifResetIop();
        testdisc::UseHost(std::string(BRONDELS_DEMO_DIR) + "/host");
        ASSERT_GE(LoadModule("CDARB.IRX"), 0);
        testing::internal::CaptureStdout();
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        Vorn::QIBLoadQIBWad("1-01.geo.qib", 0xF00);
        testing::internal::GetCapturedStdout();
        files = std::make_unique<rigtest::MemoryArchive>();
        rigtest::AddWalker(*files);
        files->Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(tools::HumanoidRig::Skeleton()));
        // The engine registers the model factory once for good; so does this.
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&Vorn::g_modelFactory);
    }
    void TearDown() override {
        // Cached model resources point into the package: they go first.
        RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool()->EmptyAsynchronously();
        files.reset();
        Vorn::QIBUnloadQIBWad(0xF00);
    }
    testdisc::KeepFileMode keep;
    std::unique_ptr<rigtest::MemoryArchive> files;
};

} // namespace packagetest
