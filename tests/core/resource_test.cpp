// The resource manager: name keys, factories, asynchronous operations in
// their time slices, and file-name ordering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/gamedata.h"
#include "backend/streammanager.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/ResourceLoading.h"
#include "Vorn/WADFileManager.h"
#include "core/ProfileAndTiming.h"
#include "core/ResourceManager.h"
#include "platform/host/Clock.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/WadWriter.h"

namespace {

using RsrcManager::IResource;
using RsrcManager::ResourcePool;

// Each deleted resource moves the manual clock on, so the unload's time
// slices can be counted.
std::uint64_t g_costNs = 0;
int g_deleted = 0;
struct TestResource : IResource {
    ~TestResource() override {
        ++g_deleted;
        platform::AdvanceClockNs(g_costNs);
    }
};

struct Call {
    std::string name, extension;
    int length;
};

class RecordingFactory : public RsrcManager::IResourceFactory {
public:
    std::vector<Call> calls;
    std::string accept; // extension prefix this factory takes
    IResource* LoadResource(RsrcManager::FileLoader*, const char* name, const char* ext, int len,
                            ResourcePool*) override {
        calls.push_back({name, ext, len});
        return std::string(ext).rfind(accept, 0) == 0 ? new TestResource : nullptr;
    }
};

class ResourceTest : public testing::Test {
protected:
    void SetUp() override {
        // A back end an earlier test started may still be loading packages:
        // these tests count the package stream's idle checks from idle, with
        // no back end (an archive opened here would queue its package there).
        if (GameData && GameData->mStreamManager) GameData->mStreamManager->RunUntilIdle();
        savedGameData = GameData;
        GameData = nullptr;
        Vorn::QIBSetBusyChecks(0);
        // The engine's own factories (registered once by an earlier start)
        // would take these names first: set them aside for the test.
        auto* mgr = RsrcManager::ResourceMgr::GetSingleton();
        setAside.assign(mgr->Factories().begin(), mgr->Factories().end());
        for (auto* f : setAside) mgr->RemoveResourceFactory(f);
        factory.accept = ".mdl";
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&factory);
        RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(&factory); // once only
    }
    void TearDown() override {
        RsrcManager::ResourceMgr::GetSingleton()->RemoveResourceFactory(&factory);
        for (auto* f : setAside) RsrcManager::ResourceMgr::GetSingleton()->AddResourceFactory(f);
        platform::SetManualClock(false);
        Vorn::QIBSetBusyChecks(0);
        GameData = savedGameData;
    }
    RecordingFactory factory;
    gamedata* savedGameData = nullptr;
    std::vector<RsrcManager::IResourceFactory*> setAside;
};

TEST_F(ResourceTest, NamesAreNormalisedAndLoadedOnce) {
    ResourcePool pool;
    IResource* a = pool.LoadResource("Models/Car.MDL");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, pool.LoadResource("models\\car.mdl"));
    EXPECT_EQ(a, pool.LoadResource("models//car.mdl"));
    ASSERT_EQ(1u, factory.calls.size());
    EXPECT_EQ("Models/Car.MDL", factory.calls[0].name); // the name as given
    EXPECT_EQ(".mdl", factory.calls[0].extension);
    EXPECT_EQ(1u, pool.resources.count("models\\car.mdl"));

    EXPECT_EQ(nullptr, pool.LoadResource("tex.dds=2"));
    EXPECT_EQ(".dds=2", factory.calls[1].extension);
    EXPECT_EQ(4, factory.calls[1].length);
    EXPECT_EQ(nullptr, pool.LoadResource("tex.dds=2")); // remembered as failed
    EXPECT_EQ(2u, factory.calls.size());

    EXPECT_EQ(nullptr, pool.LoadResource("README"));
    EXPECT_EQ("readme", factory.calls[2].extension);
    EXPECT_EQ(0x7fffffff, factory.calls[2].length);

    std::string tooLong(1024, 'a');
    EXPECT_EQ(nullptr, pool.LoadResource(tooLong.c_str()));
    EXPECT_EQ(3u, factory.calls.size());
    EXPECT_EQ(0u, pool.resources.count(tooLong));

    pool.fileLoader = nullptr;
    EXPECT_EQ(nullptr, pool.LoadResource("b.mdl"));
    EXPECT_EQ(3u, factory.calls.size());
    pool.fileLoader = &gFileLoader;
    EXPECT_EQ(nullptr, pool.LoadResource("b.mdl")); // the null entry stays
    for (auto& [name, r] : pool.resources) delete r;
}

TEST_F(ResourceTest, AsynchronousUnloadRunsInSlices) {
    platform::SetManualClock(true);
    ProfileAndTiming::PS2_HighResolutionTimer::ResetForTest();
    ResourcePool pool;
    EXPECT_TRUE(pool.ProcessAsynchronousOperation()); // nothing pending
    for (int i = 0; i < 10; ++i) pool.LoadResource(std::string("m").append(std::to_string(i)).append(".mdl").c_str());
    pool.LoadResource("failed.txt");
    pool.packageFlags = 0x100;
    g_costNs = 1500000; // 1.5 ms per resource: three fit in a 1/240 s slice
    g_deleted = 0;
    Vorn::QIBSetBusyChecks(1);
    ASSERT_TRUE(pool.EmptyAsynchronously());
    EXPECT_TRUE(pool.IsThereAnAsynchronousOperationPending());
    EXPECT_FALSE(pool.EmptyAsynchronously());          // one operation at a time
    EXPECT_FALSE(pool.ProcessAsynchronousOperation()); // waits for the packages
    EXPECT_EQ(0x100u, Vorn::QIBLastFlags());           // only this pool's packages are unloaded
    EXPECT_EQ(0, g_deleted);
    std::vector<int> perCall;
    while (!pool.ProcessAsynchronousOperation()) perCall.push_back(g_deleted);
    EXPECT_EQ((std::vector<int>{3, 6, 9}), perCall);
    EXPECT_EQ(10, g_deleted);
    EXPECT_TRUE(pool.resources.empty());
    EXPECT_FALSE(pool.IsThereAnAsynchronousOperationPending());

    // With all packages (0xF00) the unload runs to its end at once.
    ResourcePool whole;
    whole.LoadResource("a.mdl");
    g_deleted = 0;
    EXPECT_TRUE(whole.EmptyAsynchronously());
    EXPECT_EQ(1, g_deleted);
    EXPECT_FALSE(whole.IsThereAnAsynchronousOperationPending());
}

TEST_F(ResourceTest, ArchivesRegisterTheirEntries) {
    tools::Bytes wad;
    std::string error;
    ASSERT_TRUE(tools::PackWad({{"a.mdl", {1}, false}, {"b.mdl", {2}, false}, {"c.tex", {3}, false}}, wad, error));
    std::string dir = testdisc::Scratch("register");
    testdisc::MakeDisc(dir, {{"levels/r.wad", wad}});
    testdisc::MountDisc();
    struct DiscManager : Vorn::WADFileManager {
        int GetMediaType() const override { return 1; }
    } fm;
    Vorn::SetEngineFileManager(&fm);
    ResourcePool pool;
    Vorn::IWad* archive = fm.OpenWAD("levels/r", Vorn::kResourceMap, Vorn::kOpenWadNoPackage);
    ASSERT_NE(nullptr, archive);
    archive->RegisterResources(nullptr, &pool, true);
    ASSERT_EQ(2u, factory.calls.size()); // all but the last
    EXPECT_EQ("b.mdl", factory.calls[1].name);

    // The asynchronous loader registers one resource per step call; with the
    // clock standing still the whole load fits in one time slice.
    platform::SetManualClock(true);
    g_costNs = 0;
    ResourcePool async;
    ASSERT_TRUE(RsrcManager::LoadMapFileAsynchronously(RsrcManager::ResourceHandle("levels/r", &async)));
    EXPECT_FALSE(RsrcManager::LoadMapFileAsynchronously(RsrcManager::ResourceHandle("levels/r", &async)));
    EXPECT_TRUE(async.ProcessAsynchronousOperation());
    EXPECT_EQ(3u, async.resources.size());
    EXPECT_EQ(nullptr, fm.GetCurWAD()); // tidied up
    Vorn::SetEngineFileManager(nullptr);
    for (auto& [name, r] : pool.resources) delete r;
    for (auto& [name, r] : async.resources) delete r;
}

TEST(FilenameSupport, ComparesLikeThePoolKeys) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a/b", "A\\\\B", 0}, {"ab", "a", 1},     {"a", "ab", -1},       {"Models/Car", "models\\car", 0},
        {"a/b", "a/c", -1},   {"", "", 0},        {"\\\\x", "\\\\X", 0}, {"\\\\b", "a", -1},
        {"a", "\\\\b", 1},    {"a//b", "a/b", 0},
    };
    for (const Case& c : cases) {
        int r = FilenameSupport::Compare(c.a, c.b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
}

} // namespace
