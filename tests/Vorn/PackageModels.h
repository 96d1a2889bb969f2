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
#include "backend/gamedata.h"
#include "core/IOPModules.h"
#include "core/ResourceManager.h"
#include "platform/ee/sif.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/common/DemoDisc.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/HumanoidRig.h"

namespace packagetest {

// Starts the back end over the demo disc's host folder (its I/O-processor
// modules come from there) and loads a package of that folder into any
// layer (none for null); what the start-up prints is swallowed. False when
// the modules did not load.
constexpr int kNoLayer = 0x7FFFFFFF;
// The layer the demo package was loaded into, kNoLayer when none is loaded.
inline int& DemoPackageLayer() {
    static int layer = kNoLayer;
    return layer;
}

inline bool StartDemoBackEnd(const char* package = "1-01.geo.qib") {
    // Without the disc the module load below would end the test program.
    std::string missing;
    if (testdisc::DemoDiscMissing(missing)) {
        ADD_FAILURE() << missing;
        return false;
    }
    platform::SifResetIop();
    testdisc::UseHost(testdisc::DemoHostDir());
    if (LoadModule("CDARB.IRX") < 0) return false;
    testing::internal::CaptureStdout();
    Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
    DemoPackageLayer() = kNoLayer;
    if (package && Vorn::QIBLoadQIBWad(package, 0xF00)) DemoPackageLayer() = GameData->mLastLoadLayer;
    testing::internal::GetCapturedStdout();
    return true;
}

// Unloads the package StartDemoBackEnd loaded. A load asks for "any layer"
// (0xF00); an unload names the layer the package went into.
inline void UnloadDemoPackage() {
    const int layer = DemoPackageLayer();
    if (layer == kNoLayer) return;
    DemoPackageLayer() = kNoLayer;
    Vorn::QIBUnloadQIBWad(static_cast<unsigned int>(layer));
}

class PackageModels : public ::testing::Test {
protected:
    void SetUp() override {
        BRONDELS_SKIP_WITHOUT_DEMO_DISC();
        ASSERT_TRUE(StartDemoBackEnd(Package()));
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
        UnloadDemoPackage();
    }
    // The package the models come from.
    virtual const char* Package() const { return "1-01.geo.qib"; }
    testdisc::KeepFileMode keep;
    std::unique_ptr<rigtest::MemoryArchive> files;
};

} // namespace packagetest
