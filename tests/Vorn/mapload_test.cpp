// Loading a map now and over several frames, and the engine's reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Vorn/LightManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/PVS.h"
#include "Vorn/ResourceLoading.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "core/DbgPrint.h"
#include "core/ResourceManager.h"
#include "platform/host/Console.h"
#include "platform/hw/Bus.h"
#include "tools/lib/MapLightWriter.h"

namespace {

// Holds its own copy of the name, so the pointer from GetFilename stays valid for as long as the
// entry does.
struct Entry : Vorn::IDependantResource {
    explicit Entry(std::string n) : name(std::move(n)) {}
    const char* GetFilename() override { return name.c_str(); }
    unsigned int GetPosition() override { return 0; }
    bool ShouldBeCached() override { return false; }
    std::string name;
};

// An archive of named entries (no contents).
class Archive : public Vorn::IWadInternal {
public:
    explicit Archive(std::vector<std::string> n) : names(std::move(n)) {}
    int GetNumDependantResources() override { return int(names.size()); }
    void ResetNextDependantResource() override { cursor = 0; }
    // Hands out the names one by one and then null. The cursor is shared with RegisterResources,
    // which rewinds it first, so a walk in progress does not survive that call.
    const char* GetNextDependantResource() override {
        return cursor < names.size() ? names[cursor++].c_str() : nullptr;
    }
    void RegisterResources(Vorn::IVorn* engine, RsrcManager::ResourcePool* pool, bool skipLast) override {
        ResetNextDependantResource();
        // With skipLast the last name is left out, so three names give two loads. The check for an
        // empty archive keeps the unsigned subtraction from wrapping around.
        const std::size_t n = names.size() - (skipLast && !names.empty() ? 1 : 0);
        for (std::size_t i = 0; i < n; ++i)
            engine->LoadResource(RsrcManager::ResourceHandle(GetNextDependantResource(), pool));
    }
    Vorn::IFile* OpenFile(const char*) override { return nullptr; }
    // Makes a new entry at each call, which passes to the caller; an index outside the archive
    // gives null.
    Vorn::IDependantResource* GetDependantResource(int i) override {
        return i >= 0 && std::size_t(i) < names.size() ? new Entry(names[std::size_t(i)]) : nullptr;
    }
    std::vector<std::string> names;
    std::size_t cursor = 0;
};

// Archives by name; every call is logged.
class Files : public Vorn::IFileManager {
public:
    // Logged before the archive is checked, so failed opens appear too. The numbers in the log are
    // the resource type and the flag, as in "open a.geo 4 1".
    Vorn::IWad* OpenWAD(const char* name, Vorn::ResourceType type, Vorn::OpenWadFlag flag) override {
        log.push_back("open " + std::string(name) + " " + std::to_string(int(type)) + " " + std::to_string(int(flag)));
        if (!archive) return nullptr;
        open = true;
        return archive;
    }
    // Null between CloseWAD and the next successful open, so code that asks for the archive too
    // late gets nothing.
    Vorn::IWad* GetCurWAD() override { return open ? archive : nullptr; }
    void CloseWAD() override {
        log.push_back("close");
        open = false;
    }
    // Finds no file at all: the log shows that a portal file was asked for, and the load has to go
    // on without one.
    Vorn::IFile* OpenFile(const char* name, Vorn::ResourceType) override {
        log.push_back("file " + std::string(name));
        return nullptr;
    }
    Archive* archive = nullptr;
    bool open = false;
    std::vector<std::string> log;
};

struct Taker : Vorn::IDependencyHandler {
    // Returning true claims the resource, so the names from the archive end up here in the order
    // they were loaded.
    bool HandleDependency(const char* name, const char*, int) override {
        seen.push_back(name);
        return true;
    }
    std::vector<std::string> seen;
};

// The running engine over the test's files, with a map of ambient
// (0.5, 0.5, 0.5) in the first map slot of the test's game data.
struct MapLoad : ::testing::Test {
    Files files;
    Archive archive{{"one.snd", "two.snd", "three.snd"}};
    Taker taker;
    RsrcManager::ResourcePool pool;
    // Taken when the fixture is constructed, before the engine starts, so TearDown restores the
    // pointer from before the test.
    gamedata* savedData = GameData;
    gamedata data;
    void* mapRecord = nullptr;
    void* lightTables = nullptr;

    // The file manager is part of the start block, while the dependency handler can be added only
    // once the engine is running. The last package name is global and is cleared so that an
    // earlier test cannot satisfy a check.
    void SetUp() override {
        files.archive = &archive;
        Vorn::VornInitBlock block;
        block.fileManager = &files;
        Vorn::InitialiseVorn(block);
        Vorn::theVornInternal.GetDependencyManager()->AddDependencyHandler(&taker);
        GameData = &data;
        Vorn::QIBClearLastPackage();
    }
    // The engine goes first, as it still refers to the files, the handler and the map. The
    // engine-wide file manager is cleared as well, because one test points it at this fixture's
    // files.
    void TearDown() override {
        Vorn::theVornInternal.Finalise();
        Vorn::SetEngineFileManager(nullptr);
        GameData = savedData;
        if (mapRecord) platform::hw::BusFree(mapRecord);
        if (lightTables) platform::hw::BusFree(lightTables);
        Vorn::QIBClearLastPackage();
    }
    // Gives the placed map these light tables.
    void PlaceLights(const std::vector<tools::MapLightRecord>& lights) {
        // Needs PlaceMap first, since the table addresses are written into its record.
        lightTables = platform::hw::BusAlloc(4096);
        tools::MapLightTables t = tools::WriteMapLightTables(lights, platform::hw::BusAddress(lightTables));
        ASSERT_LE(t.bytes.size(), 4096u);
        std::memcpy(lightTables, t.bytes.data(), t.bytes.size());
        tools::WriteMapLightFields(static_cast<std::uint8_t*>(mapRecord), t);
    }
    // For one call per test: the fixture keeps a single record pointer, and TearDown frees that
    // one.
    void PlaceMap(float ambient) {
        mapRecord = platform::hw::BusAlloc(TMap::kRecordBytes);
        std::memset(mapRecord, 0, TMap::kRecordBytes);
        TMap map(platform::hw::BusAddress(mapRecord));
        for (int i = 0; i < 3; ++i) map.WriteFloat(TMap::kAmbientColourAt + 4 * std::uint32_t(i), ambient);
        map.WriteFloat(TMap::kAmbientColourAt + 12, 1.0f);
        data.mMaps[0] = map.Address();
    }
    Vorn::Colour Ambient() { return Vorn::theVornInternal.GetLightManager()->GetAmbient(); }
};

TEST_F(MapLoad, NamesPackageResourcesAmbientAndPortalFile) {
    PlaceMap(0.5f);
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("a.geo", &pool)));
    // The order matters: the portal file is looked for while the archive is still open, and its
    // name is the map's with the last three letters replaced.
    EXPECT_EQ((std::vector<std::string>{"open a.geo 4 1", "file a.ptl", "close"}), files.log);
    EXPECT_STREQ("a.geo.qib", Vorn::QIBLastPackage());
    EXPECT_EQ(pool.packageFlags, Vorn::QIBLastFlags());
    EXPECT_EQ((std::vector<std::string>{"one.snd", "two.snd", "three.snd"}), taker.seen);
    // 0.5 x 255 truncates to 127.
    EXPECT_EQ(127, Ambient().Red());
    EXPECT_EQ(127, Ambient().Blue());
    EXPECT_EQ(nullptr, Vorn::theVornInternal.GetPVSManager()); // no portal reader: no culling
    EXPECT_EQ(0, Vorn::theVornInternal.GetCellCount());
    // Every map light white again.
    Vorn::qibLightColours[3] = MathLib::Vec4f{0, 0, 0, 0};
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("b.geo", &pool)));
    EXPECT_TRUE(Vorn::qibLightColours[3] == (MathLib::Vec4f{1, 1, 1, 1}));
}

// All kinds get the same intensity and ranges; a test tells the lights apart by kind, name and
// colour entry.
tools::MapLightRecord Light(int kind, const char* name, int colourIndex) {
    tools::MapLightRecord l;
    l.kind = kind;
    l.name = name;
    l.colourIndex = colourIndex;
    l.intensity = 0.5f;
    l.range = 400.0f;
    l.outerRange = 150.0f;
    return l;
}

// The map's lights are made in the bridge's numbering, found by name, and
// the next load (or a reset) replaces them.
TEST_F(MapLoad, MapLightsAreMadeFromThePackageAndReplacedByTheNextLoad) {
    PlaceMap(0.5f);
    PlaceLights({Light(0, "Sun", 1), Light(1, "LampA", 5), Light(1, "LampB", 6), Light(2, "SpotB", 7)});
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("a.geo", &pool)));
    Vorn::ILightManager* lights = Vorn::theVornInternal.GetLightManager();
    ASSERT_EQ(4, lights->GetNumberOfLights());
    // The id is the light's number in the bridge, directional before point before spot, and the
    // manager uses it as the index for GetLightNum.
    const struct {
        const char* name;
        int id, kind, slot;
    } cases[] = {{"Sun", 0, 0, 1}, {"LampA", 1, 1, 5}, {"LampB", 2, 1, 6}, {"SpotB", 3, 2, 7}};
    for (const auto& c : cases) {
        auto* l = dynamic_cast<Vorn::WrappedLight*>(lights->GetLightByName(c.name));
        ASSERT_NE(nullptr, l) << c.name;
        EXPECT_EQ(l, lights->GetLightNum(c.id)) << c.name;
        EXPECT_EQ(c.kind, l->GetKind()) << c.name;
        EXPECT_EQ(c.slot, l->GetColourSlot()) << c.name;
        EXPECT_EQ(0.5f, l->GetMultiplier()) << c.name;
    }
    EXPECT_EQ(nullptr, lights->GetLightByName("PulseA"));
    // Made lights wrote their colour entry (white x intensity 0.5, at a quarter).
    EXPECT_FLOAT_EQ(0.125f, Vorn::qibLightColours[5].x);
    // Both lights are changed so that the next load has something to undo.
    lights->GetLightByName("LampA")->SetActive(false);
    lights->GetLightByName("LampB")->SetMultiplier(2.0f);
    EXPECT_FLOAT_EQ(0.0f, Vorn::qibLightColours[5].x);
    // The next load makes them afresh from the records: LampA is on again
    // and LampB has the record's intensity.
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("a.geo", &pool)));
    // Still 4 and not 8: the old lights are dropped before the new ones are made. Light pointers
    // do not outlast a load, so the lights are looked up again here, while the manager itself
    // stays the same.
    EXPECT_EQ(4, lights->GetNumberOfLights());
    EXPECT_TRUE(Vorn::theVornInternal.GetLightManagerInternal()->GetLightNumInternal(1)->IsActive());
    EXPECT_EQ(0.5f, lights->GetLightByName("LampB")->GetMultiplier());
    // A reset forgets them and the map's ambient.
    Vorn::theVornInternal.Reset();
    EXPECT_EQ(0, lights->GetNumberOfLights());
    EXPECT_EQ(nullptr, lights->GetLightByName("LampA"));
    EXPECT_EQ(Vorn::Colour(191, 191, 191, 255), lights->GetAmbient());
}

TEST_F(MapLoad, ShortNamesMissingArchivesAndPendingOperations) {
    // Fewer than three characters: no portal file is looked for.
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("ab", &pool)));
    // The archive is opened and closed as usual; only the portal lookup is left out.
    EXPECT_EQ((std::vector<std::string>{"open ab 4 1", "close"}), files.log);
    EXPECT_EQ("", Vorn::PortalFileName("ab"));
    EXPECT_EQ("level.ptl", Vorn::PortalFileName("level.geo"));
    // The last three characters are replaced whatever they are, so a name of exactly three becomes
    // just "ptl".
    EXPECT_EQ("ptl", Vorn::PortalFileName("geo"));
    // No archive: a message, no package, false.
    files.archive = nullptr;
    files.log.clear();
    taker.seen.clear();
    Vorn::QIBClearLastPackage();
    std::string prints;
    // The hook captures a local string by reference, so it is removed as soon as the call is done.
    GamePrint::SetCaptureHook([&](const std::string& t) { prints += t; });
    EXPECT_FALSE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("gone.geo", &pool)));
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_NE(std::string::npos, prints.find("gone.geo.wad did not open"));
    EXPECT_STREQ("", Vorn::QIBLastPackage());
    EXPECT_TRUE(taker.seen.empty());
    // A pending operation refuses both loads and touches nothing.
    files.archive = &archive;
    files.log.clear();
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFileAsynchronously(RsrcManager::ResourceHandle("c.geo", &pool)));
    EXPECT_FALSE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("d.geo", &pool)));
    EXPECT_FALSE(Vorn::theVornInternal.LoadMapFileAsynchronously(RsrcManager::ResourceHandle("d.geo", &pool)));
    // Empty for two reasons: the refused loads touch no files, and the accepted request has only
    // been queued, its archive being opened when the operation is processed.
    EXPECT_TRUE(files.log.empty());
    // Runs the queued load to its end, so that no operation is left pending when the pool is
    // destroyed.
    while (!pool.ProcessAsynchronousOperation()) {
    }
}

TEST_F(MapLoad, AsynchronousStepsAndTheirAmbient) {
    PlaceMap(0.5f);
    Vorn::SetEngineFileManager(&files);
    RsrcManager::AsyncLoader loader(true);
    const std::string name = "a.geo";
    // The last argument is the step number. A result of 2 means the step is done and the next may
    // follow, 0 means the same step must be called again, and 3 means the whole load is finished.
    EXPECT_EQ(2, loader.ProcessTask(name, &pool, 0)); // OpenWad
    EXPECT_STREQ("a.geo.qib", Vorn::QIBLastPackage());
    EXPECT_EQ(2, loader.ProcessTask(name, &pool, 1)); // the stream is idle
    // One resource is loaded per call: three calls for the three names, and a fourth that finds
    // none left and ends the step.
    const int expected[] = {0, 0, 0, 2};
    for (int r : expected) EXPECT_EQ(r, loader.ProcessTask(name, &pool, 2));
    EXPECT_EQ((std::vector<std::string>{"one.snd", "two.snd", "three.snd"}), taker.seen);
    EXPECT_EQ(2, loader.ProcessTask(name, &pool, 3)); // ambient and portal file
    // The bridge keeps the brightened ambient; the light manager gets the
    // package's colour: 0.5 gives 127 in each channel.
    EXPECT_FLOAT_EQ(127.0f * 1.1f / 128.0f, Vorn::QIBGetAmbientColour()->y);
    // The ambient is kept in two forms. The bridge's value is 127 x 1.1 / 128, about 1.09, while
    // the light manager holds the plain 127.
    EXPECT_EQ(127, Ambient().Red());
    EXPECT_EQ(127, Ambient().Green());
    EXPECT_EQ(127, Ambient().Blue());
    EXPECT_EQ(3, loader.ProcessTask(name, &pool, 4)); // tidy up
    // The close comes from the last step, so the archive stays open over all the steps before it.
    EXPECT_EQ((std::vector<std::string>{"open a.geo 4 1", "file a.ptl", "close"}), files.log);
    // Without an archive the loader goes straight to tidying up.
    files.archive = nullptr;
    files.log.clear();
    Vorn::QIBClearLastPackage();
    std::string tty0;
    platform::SetConsoleHook([&](int channel, const std::string& t) {
        if (channel == 0) tty0 += t;
    });
    ASSERT_TRUE(RsrcManager::LoadMapFileAsynchronously(RsrcManager::ResourceHandle("gone", &pool)));
    platform::SetConsoleHook(nullptr);
    // The hook was removed before the operation is processed, so this text is printed by the
    // request itself. The whole string is compared, so it also shows that no line break follows.
    EXPECT_EQ("Loading map asynchronously 'gone'", tty0);
    while (!pool.ProcessAsynchronousOperation()) {
    }
    EXPECT_FALSE(pool.IsThereAnAsynchronousOperationPending());
    // The close is logged although nothing was opened, and no portal file is asked for.
    EXPECT_EQ((std::vector<std::string>{"open gone 4 1", "close"}), files.log);
    EXPECT_STREQ("", Vorn::QIBLastPackage());
}

} // namespace

namespace {

// A map's visibility of four cells, the odd ones visible.
struct FourCells : Vorn::IPVSManagerInternal {
    // The engine takes over this object, so calls are counted through a pointer to an int in the
    // test, which can still be read after the object is gone.
    explicit FourCells(int* processed) : processed(processed) {}
    void Process(const MathLib::Matrix&, const MathLib::Matrix&, const MathLib::Matrix&) override { ++*processed; }
    int GetNumCells() override { return 4; }
    bool IsCellVisible(int cell) override { return (cell & 1) != 0; }
    std::int32_t GetClosestViablePortal(MathLib::Vec3f*) override { return -1; }
    void EnablePortal(int, bool) override {}
    void EnableDebugging(bool) override {}
    std::int32_t GetCellIdFromPoint(MathLib::Vec3f*) override { return -1; }
    int* processed;
};

// A camera that differs from others only in its request bits; the matrices are identities, as the
// visibility above ignores them.
struct Camera : Vorn::ICamera {
    explicit Camera(int request) : request(request) {}
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(); }
    int GetSceneRequest() override { return request; }
    Vorn::IViewport* GetViewport() override { return nullptr; }
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return MathLib::Matrix::_identity; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }
    int request;
    Vorn::VornProjectionData projection;
};

// The back end and the maps pass the portal switches on: before the cell
// flags are freed (at a reset or the next map) they are told there are none.
TEST_F(MapLoad, CellFlagsFollowTheViewAndAreWithdrawnBeforeTheyGo) {
    int processed = 0;
    Vorn::theVornInternal.AdoptVisibility(new FourCells(&processed));
    ASSERT_EQ(4, Vorn::theVornInternal.GetCellCount());
    EXPECT_EQ(4, GameData->mPortalCount);
    // The back end holds the engine's own array and not a copy, so it must be told that there are
    // no flags before the array is freed.
    EXPECT_EQ(Vorn::theVornInternal.GetCellFlags(), GameData->mPortalFlags);
    // A view that asks for visibility (bit 0x1) updates the flags.
    Camera all(-1), menu(0x10);
    Vorn::theVornInternal.Render(&menu);
    // 0x10 lacks bit 0x1, so this view leaves the visibility alone; the request of -1 has all bits
    // set and triggers it.
    EXPECT_EQ(0, processed);
    Vorn::theVornInternal.Render(&all);
    EXPECT_EQ(1, processed);
    const bool* flags = Vorn::theVornInternal.GetCellFlags();
    // Cells 1 and 3 are the odd ones, copied from the visibility object into the engine's flags
    // during the render.
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), std::vector<bool>(flags, flags + 4));
    // The next map: the back end hears of no switches before the array goes.
    ASSERT_TRUE(Vorn::theVornInternal.LoadMapFile(RsrcManager::ResourceHandle("b.geo", &pool)));
    EXPECT_EQ(0, GameData->mPortalCount);
    EXPECT_EQ(nullptr, GameData->mPortalFlags);
    EXPECT_EQ(0, Vorn::theVornInternal.GetCellCount());
    EXPECT_EQ(nullptr, Vorn::theVornInternal.GetPVSManager());
    // And a reset.
    Vorn::theVornInternal.AdoptVisibility(new FourCells(&processed));
    EXPECT_EQ(4, GameData->mPortalCount);
    Vorn::theVornInternal.Reset();
    EXPECT_EQ(0, GameData->mPortalCount);
    EXPECT_EQ(nullptr, GameData->mPortalFlags);
    EXPECT_EQ(nullptr, Vorn::theVornInternal.GetCellFlags());
}

} // namespace
