// The engine's platform start-up and its resource operations.
#include <gtest/gtest.h>

#include <string>

#include "Vorn/ResourceLoading.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/memorymanager.h"
#include "core/DbgPrint.h"
#include "core/DebugOutput.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/host/Console.h"
#include "tests/core/disc_fixture.h"

namespace {

// Boots the engine through InitialiseVorn and checks what start-up, resource loading, Reset and
// Finalise leave behind. The tests share process-wide state: the running engine, the default
// resource pool, the console hook and globals such as use_cd. Some of them leave the engine
// running, so a later test may initialise it again without a Finalise in between. Hooks and
// handlers that refer to a test's locals have to be taken off before that test returns.
TEST(PlatformStartup, DiscBootMountsTheDiscAndLoadsTheModules) {
    std::string dir = testdisc::Scratch("startup");
    std::map<std::string, tools::Bytes> loose;
    // Each module needs a file of its own name on the disc, because the check near the end asks
    // for every entry of kModules.
    for (const char* m : IOPModules::kModules) loose[m] = tools::BytesOf("module");
    loose["IOPRP243.IMG"] = tools::BytesOf("image");
    testdisc::MakeDisc(dir, {{"levels/a.wad", testdisc::Pattern(10)}}, loose);
    platform::SifResetIop();
    std::string out;
    // The hook ignores the channel and gathers all console text. It captures a local by reference,
    // so it is cleared right after start-up.
    platform::SetConsoleHook([&](int, const std::string& t) { out += t; });

    Vorn::PlatformInitBlock platformBlock;
    platformBlock.titleName = "Brondels";
    platformBlock.useCD = true;
    platformBlock.bigFile = true;
    Vorn::VornInitBlock block;
    block.platformBlock = &platformBlock;
    Vorn::IVorn* engine = Vorn::InitialiseVorn(block);
    platform::SetConsoleHook(nullptr);

    EXPECT_EQ(1, use_cd);
    EXPECT_EQ(1, big_file);
    EXPECT_EQ(1, disk_boot);
    // The count covers only the packed levels/a.wad; the modules and the IOPRP image are loose
    // files and do not add to it.
    EXPECT_NE(std::string::npos, out.find("InitFilesystem\n Files 1\n"));
    EXPECT_NE(0u, FileGetLSN("levels/a.wad"));
    for (int i = 0; i < 3; ++i) EXPECT_GE(CTTYManager::mHandle[i], 0);
    for (const char* m : IOPModules::kModules) EXPECT_TRUE(platform::IopModuleLoaded(m)) << m;
    EXPECT_STREQ("Brondels", engine->GetTitleName());
    EXPECT_STREQ("Brondels", Vorn::EngineTitleName());
}

struct Recorder : Vorn::IDependencyHandler {
    std::string seen;
    bool HandleDependency(const char* name, const char* type, int length) override {
        seen = std::string(name) + "|" + type + "|" + std::to_string(length);
        // Only the first four characters decide, so ".amp=2" is taken and "wall" is refused.
        return std::string(type, 4) == ".amp";
    }
};

TEST(EngineResources, DependenciesTakeWhatNoFactoryLoads) {
    Vorn::VornInitBlock block;
    Vorn::IVorn* engine = Vorn::InitialiseVorn(block);
    Recorder handler;
    // The engine gets a pointer to a local and outlives this test, hence the removal further down.
    engine->GetDependencyManager()->AddDependencyHandler(&handler);
    RsrcManager::ResourcePool pool;
    std::string prints; // the console's tty0, where the engine reports what no handler took
    platform::SetConsoleHook([&](int channel, const std::string& t) {
        if (channel == 0) prints += t;
    });
    EXPECT_NE(nullptr, engine->LoadResource(RsrcManager::ResourceHandle("door.amp=2", &pool)));
    // The type runs from the dot to the end of the name, "=2" included, while the length 4 covers
    // just ".amp".
    EXPECT_EQ("door.amp=2|.amp=2|4", handler.seen);
    EXPECT_EQ(nullptr, engine->LoadResource(RsrcManager::ResourceHandle("wall", &pool)));
    // A name without a dot is passed whole as its own type, with the largest int as length.
    EXPECT_EQ("wall|wall|2147483647", handler.seen);
    platform::SetConsoleHook(nullptr);
    EXPECT_NE(std::string::npos, prints.find("User dependency manager failed to find a match for 'wall'\n"));
    engine->GetDependencyManager()->RemoveDependencyHandler(&handler);

    RsrcManager::ResourcePool* def = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    // Even a name that nothing can load leaves an entry in the pool, which gives Reset something
    // to clear.
    def->LoadResource("x.none");
    EXPECT_FALSE(def->resources.empty());
    engine->Reset();
    EXPECT_TRUE(def->resources.empty());
}

// The engine keeps no named variables: before start-up, while it runs and
// after shut-down it offers no store, so the game skips every use of one.
TEST(EngineResources, NoNamedVariablesAtAnyTime) {
    // A separate object that was never initialised shows the answer before start-up.
    Vorn::VornInternal fresh;
    EXPECT_EQ(nullptr, fresh.GetVariableManager());
    Vorn::IVorn* engine = Vorn::InitialiseVorn(Vorn::VornInitBlock());
    EXPECT_EQ(nullptr, engine->GetVariableManager());
    engine->Finalise();
    // Finalise does not destroy the object, so the pointer can still be queried.
    EXPECT_EQ(nullptr, engine->GetVariableManager());
}

TEST(EngineResources, AFinalisedEngineIsNoLongerTheRunningOne) {
    Vorn::IVorn* engine = Vorn::InitialiseVorn(Vorn::VornInitBlock());
    EXPECT_STREQ(engine->GetTitleName(), Vorn::EngineTitleName());
    engine->Finalise();
    // With no engine running, the title falls back to the global default.
    EXPECT_STREQ(gVornTitleName, Vorn::EngineTitleName());
    EXPECT_EQ(nullptr, engine->GetWorldManager());
    EXPECT_EQ(nullptr, engine->GetDependencyManager());
    // Without an engine a load goes straight to the pool.
    RsrcManager::ResourcePool pool;
    EXPECT_EQ(nullptr, Vorn::LoadResourceThroughEngine(nullptr, RsrcManager::ResourceHandle("wall", &pool)));
}

// The operations this platform answers with fixed values, and the back
// end's dynamic memory manager the effects allocate from.
TEST(EngineResources, FixedAnswersAndTheDynamicMemoryManager) {
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    Vorn::VornInternal& e = Vorn::theVornInternal;
    EXPECT_EQ(nullptr, e.GetVisibilityManager());
    EXPECT_EQ(nullptr, e.GetShadowBufferManager());
    EXPECT_EQ(nullptr, e.GetVariableManagerInternal());
    EXPECT_EQ(nullptr, e.GetPostEffectManagerInternal());
    EXPECT_EQ(nullptr, e.GetSceneRoot());
    EXPECT_EQ(0.0f, e.GetTime());
    EXPECT_EQ(nullptr, e.GetFont());
    EXPECT_EQ(manager, Vorn::QIBGetDynamicMemoryManager());
    e.Finalise();
}

TEST(EngineResources, AMapLoadNeedsAPoolAndAName) {
    RsrcManager::ResourcePool pool;
    EXPECT_FALSE(RsrcManager::LoadMapFileAsynchronously(RsrcManager::ResourceHandle(nullptr, &pool)));
    EXPECT_FALSE(RsrcManager::LoadMapFileAsynchronously(RsrcManager::ResourceHandle("levels/r", nullptr)));
    // Only the first call was given this pool; its refusal must come before any operation is
    // queued there.
    EXPECT_FALSE(pool.IsThereAnAsynchronousOperationPending());
}

} // namespace
