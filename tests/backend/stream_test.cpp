// The package stream manager and the game-data object's package requests:
// loads step by step, removals in stack order, starts, refusals and bad
// packages, the any-layer sequence and the file-server handshake.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/CaptureOutput.h"
#include "Vorn/PS2/QIBPackages.h"
#include "backend/font.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/streammanager.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/host/Frame.h"
#include "platform/hw/Bus.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/QibWriterDemo.h"

using tools::Bytes;

namespace {

// A package with a model named name whose one mesh packet is `bytes` of
// noise (so the packed stream is about as long) and, when asked, a map
// record without regions (or with `mapFill` in each of its first 64 bytes).
Bytes ModelPackage(const std::string& name, std::size_t bytes, unsigned seed, bool map = false,
                   std::uint8_t mapFill = 0) {
    tools::QibWriter w;
    tools::QibWriter::ModelContent content;
    content.immediate.emplace_back();
    content.immediate.back().packet = testdisc::Pattern(bytes, seed);
    w.AddModelRecord(name, content);
    if (map) w.AddMap(Bytes(64, mapFill));
    return w.Finish();
}

class Stream : public testing::Test {
protected:
    void SetUp() override {
        // Each test its own folder: CTest runs them side by side.
        host = testdisc::Scratch(std::string("stream-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::SifResetIop();
        testdisc::UseHost(host);
        tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
        LoadModule("CDARB.IRX");
        saved = GameData;
        GameData = &g;
        g.mArena = new CMemoryManager(4u << 20);
        g.mStreamManager = new CStreamManager;
        initial = g.mArena->GetState();
        CStreamManager::mPendingReads = 0;
    }
    void TearDown() override {
        g.WadReset();
        delete g.mStreamManager;
        delete g.mArena;
        g.mStreamManager = nullptr;
        g.mArena = nullptr;
        GameData = saved;
    }
    void Put(const std::string& name, const Bytes& file) {
        tools::WriteFileBytes(host + "/Brondels/ps2/" + name, file);
    }
    CStreamManager& M() { return *g.mStreamManager; }
    bool InUse(int l) { return (M().Section(l).mFlags & CStreamedSection::SECTION_IN_USE) != 0; }
    // Runs Update (with a vertical blank after each) until idle, recording
    // the state after each call.
    std::vector<int> Steps(int limit = 200) {
        std::vector<int> states;
        while (!M().IsStreamManagerIdle() && limit-- > 0) {
            M().Update();
            states.push_back(M().mState);
            platform::WaitPoint();
        }
        return states;
    }
    std::uint32_t Find(int layer, const char* name) {
        return QibFindInCatalogs(M().Section(layer).mCatalogs->mModels, name);
    }

    std::string host;
    gamedata g;
    gamedata* saved = nullptr;
    CMemoryState initial;
};

TEST_F(Stream, LoadStepsReadsAndCatalogs) {
    // 70,000 bytes of noise: three reads of packed data before the table.
    Bytes file = ModelPackage("big", 70000, 3);
    Put("big.qib", file);
    testout::Begin();
    ASSERT_TRUE(M().StreamWad(0, "Brondels/ps2/big.qib"));
    std::vector<int> states = Steps();
    std::string out = testout::End();
    // remove 1-3, open, header, data stream over the reads, relocation
    // stream, relocation, complete.
    std::vector<int> expect = {1, 2, 3, 0, 4, 5, 6, 6, 6, 7, 9, 10, 0};
    EXPECT_EQ(expect, states);
    EXPECT_NE(std::string::npos, out.find("Opening Brondels/ps2/big.qib...")) << out;
    std::uint32_t record = Find(0, "big");
    ASSERT_NE(0u, record);
    Bytes want = testdisc::Pattern(70000, 3);
    const model* big = model::At(record);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(0, std::memcmp(platform::hw::BusPointer(big->Mesh(0)->Packet(), want.size()), want.data(), want.size()));
    EXPECT_STREQ("Brondels/ps2/big.qib", M().Section(0).mName);
    EXPECT_EQ(CStreamedSection::SECTION_IN_USE | CStreamedSection::SECTION_HAS_MEMORY, M().Section(0).mFlags);
    // The relocation block went back to the arena; the data block stays.
    const CStreamedSection& s = M().Section(0);
    EXPECT_EQ(initial.mBottom + ((s.mDataEnd - s.mDataStart + 15) & ~15u), g.mArena->mBottom);
    EXPECT_EQ(initial.mTop, g.mArena->mTop);
    EXPECT_EQ(-1, M().mHandle);
    EXPECT_FALSE(M().mBusy);
    EXPECT_EQ(5, M().FreeRequestCount());
}

TEST_F(Stream, RelocationIsPacedPerUpdate) {
    // 12,000 plain pointers: more than one Update's 10,240 words.
    tools::QibWriter w;
    std::uint32_t target = w.Alloc(16);
    std::uint32_t slots = w.Alloc(4 * 12000);
    for (std::uint32_t i = 0; i < 12000; ++i) w.Pointer(slots + 4 * i, target);
    Put("many.qib", w.Finish());
    ASSERT_TRUE(M().StreamWad(-1, "Brondels/ps2/many.qib"));
    std::vector<int> states = Steps();
    int relocating = 0;
    for (int s : states) relocating += s == CStreamManager::Relocate;
    EXPECT_EQ(2, relocating); // 12,000 words: one full slice, then the rest
    ASSERT_TRUE(InUse(-1));
    std::uint32_t D = M().Section(-1).mDataStart;
    std::uint32_t last;
    std::memcpy(&last, platform::hw::BusPointer(D + slots + 4 * 11999, 4), 4);
    EXPECT_EQ(D + target, last);
}

TEST_F(Stream, RemovalRunsAndArenaEnds) {
    for (int l = 0; l <= 4; ++l) Put("p" + std::to_string(l) + ".qib", ModelPackage("m", 100, unsigned(l)));
    Put("n.qib", ModelPackage("m", 100, 9));
    testout::Begin();
    std::vector<CMemoryState> before(5);
    for (int l = 0; l <= 4; ++l) {
        before[std::size_t(l)] = g.mArena->GetState();
        M().LoadWad(l, ("Brondels/ps2/p" + std::to_string(l) + ".qib").c_str());
    }
    CMemoryState beforeNeg = g.mArena->GetState();
    M().LoadWad(-1, "Brondels/ps2/n.qib");
    M().LoadWad(-2, "Brondels/ps2/n.qib");
    std::string loads = testout::End();
    ASSERT_TRUE(InUse(4) && InUse(-2)) << loads;
    testout::Begin();
    // Removing 2 frees 2, 3 and 4 and rolls the bottom back; 0 and 1 stay.
    M().RemoveWad(2);
    M().RunUntilIdle();
    EXPECT_TRUE(InUse(0) && InUse(1));
    EXPECT_FALSE(InUse(2) || InUse(3) || InUse(4));
    EXPECT_EQ(before[2].mBottom, g.mArena->mBottom);
    EXPECT_NE(beforeNeg.mTop, g.mArena->mTop);
    // Removing -1 frees every negative layer and rolls the top back only.
    M().RemoveWad(-1);
    M().RunUntilIdle();
    EXPECT_FALSE(InUse(-1) || InUse(-2));
    EXPECT_EQ(beforeNeg.mTop, g.mArena->mTop);
    EXPECT_EQ(before[2].mBottom, g.mArena->mBottom);
    // Removing a layer not in use passes states 1-3 and frees nothing.
    M().RemoveWad(7);
    std::vector<int> states = Steps();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0}), states);
    EXPECT_TRUE(InUse(0) && InUse(1));
    std::string out = testout::End();
    EXPECT_EQ(0, QibLayerObjectCount(2));
}

TEST_F(Stream, StartPutsMapsIntoTwoSlots) {
    for (int l = 0; l < 3; ++l) Put("m" + std::to_string(l) + ".qib", ModelPackage("x", 64, unsigned(l), true));
    testout::Begin();
    for (int l = 0; l < 3; ++l) M().LoadWad(l, ("Brondels/ps2/m" + std::to_string(l) + ".qib").c_str());
    testout::End();
    M().StartWad(0);
    M().StartWad(0);
    M().Update();
    EXPECT_EQ(M().Section(0).mMap, g.mMaps[0]);
    EXPECT_EQ(0u, g.mMaps[1]);
    M().StartWad(1);
    M().StartWad(2);
    M().Update();
    EXPECT_EQ(M().Section(1).mMap, g.mMaps[1]);
    EXPECT_TRUE(M().Section(2).mFlags & CStreamedSection::SECTION_STARTED); // started, its map left out
    // Removing layer 1 takes its map (and layer 2) out of the slots.
    M().RemoveWad(1);
    M().RunUntilIdle();
    EXPECT_EQ(M().Section(0).mMap, g.mMaps[0]);
    EXPECT_EQ(0u, g.mMaps[1]);
    // A start of a layer not in use does nothing.
    M().StartWad(5);
    M().Update();
    EXPECT_EQ(0u, M().Section(5).mFlags);
}

TEST_F(Stream, AMapWhoseArraysLeaveTheBlockIsRefused) {
    // 0x01010101 regions at address 0x01010101: far past the layer's block.
    Put("bad.qib", ModelPackage("x", 64, 0, true, 1));
    testout::Begin();
    M().LoadWad(0, "Brondels/ps2/bad.qib");
    testout::End();
    ASSERT_NE(0u, M().Section(0).mMap);
    testout::Begin();
    M().StartWad(0);
    M().Update();
    const std::string err = testout::End();
    EXPECT_NE(std::string::npos, err.find("Map of layer 0 refused: the region array lies outside the block")) << err;
    EXPECT_TRUE(M().Section(0).mFlags & CStreamedSection::SECTION_STARTED);
    EXPECT_EQ(0u, g.mMaps[0]);
    EXPECT_EQ(0u, g.mMaps[1]);
}

TEST_F(Stream, StartedMapsTakeThePortalSettings) {
    for (int l = 0; l < 2; ++l) Put("m" + std::to_string(l) + ".qib", ModelPackage("x", 64, unsigned(l), true));
    testout::Begin();
    for (int l = 0; l < 2; ++l) M().LoadWad(l, ("Brondels/ps2/m" + std::to_string(l) + ".qib").c_str());
    testout::End();
    const std::uint32_t map0 = M().Section(0).mMap, map1 = M().Section(1).mMap;
    ASSERT_NE(0u, map0);
    ASSERT_NE(0u, map1);
    // The renderer's flags on the C heap: the record keeps no address for them.
    bool heapFlags[3] = {true, false, true};
    g.mPortalCount = 3;
    g.mPortalFlags = heapFlags;
    M().StartWad(0);
    M().Update();
    ASSERT_EQ(map0, g.mMaps[0]);
    const TMap started(map0);
    EXPECT_EQ(3, started.PortalCount());
    EXPECT_EQ(heapFlags, started.PortalFlags());
    EXPECT_EQ(3u, started.Read32(TMap::kPortalCountAt));
    EXPECT_EQ(0u, started.Read32(TMap::kPortalFlagsAt));
    const struct {
        int portal;
        bool open;
    } portals[] = {{-1, true}, {0, true}, {1, false}, {2, true}, {3, true}};
    for (const auto& p : portals) EXPECT_EQ(p.open, started.PortalOpen(p.portal)) << "portal " << p.portal;

    // New settings reach the game data and the map in its slot; the loaded
    // map of a layer not started keeps its record as the package gave it.
    bool* busFlags = static_cast<bool*>(platform::hw::BusAlloc(16));
    ASSERT_NE(nullptr, busFlags);
    busFlags[0] = false;
    busFlags[1] = true;
    Vorn::QIBSetPortalInfo(2, busFlags);
    EXPECT_EQ(2, g.mPortalCount);
    EXPECT_EQ(busFlags, g.mPortalFlags);
    EXPECT_EQ(2, started.PortalCount());
    EXPECT_EQ(busFlags, started.PortalFlags());
    EXPECT_EQ(2u, started.Read32(TMap::kPortalCountAt));
    EXPECT_EQ(platform::hw::BusAddress(busFlags), started.Read32(TMap::kPortalFlagsAt));
    EXPECT_FALSE(started.PortalOpen(0));
    EXPECT_FALSE(TMap::Remembered(map1));
    EXPECT_EQ(0u, TMap(map1).Read32(TMap::kPortalCountAt));
    EXPECT_EQ(0u, TMap(map1).Read32(TMap::kPortalFlagsAt));

    // Started now, it takes the settings of now; removed, later settings
    // pass it by.
    M().StartWad(1);
    M().Update();
    ASSERT_EQ(map1, g.mMaps[1]);
    EXPECT_EQ(2, TMap(map1).PortalCount());
    EXPECT_EQ(busFlags, TMap(map1).PortalFlags());
    M().RemoveWad(1);
    M().RunUntilIdle();
    EXPECT_EQ(0u, g.mMaps[1]);
    EXPECT_FALSE(TMap::Remembered(map1));
    Vorn::QIBSetPortalInfo(1, heapFlags);
    EXPECT_EQ(2u, TMap(map1).Read32(TMap::kPortalCountAt));
    EXPECT_EQ(platform::hw::BusAddress(busFlags), TMap(map1).Read32(TMap::kPortalFlagsAt));
    EXPECT_EQ(1, started.PortalCount());
    EXPECT_EQ(heapFlags, started.PortalFlags());
    platform::hw::BusFree(busFlags);
}

TEST_F(Stream, RefusalsAndBadPackagesLeaveNothingBehind) {
    Put("good.qib", ModelPackage("g", 3000, 1));
    tools::QibWriter bad;
    bad.AddModel("b", testdisc::Pattern(50000, 2));
    bad.corruptFile = [](Bytes& f) { f[f.size() / 2] ^= 0xFF; f.resize(f.size() - 20); };
    Put("damaged.qib", bad.Finish());
    tools::QibWriter badReloc;
    badReloc.AddModel("b", Bytes(32, 0));
    badReloc.RawRelocation(0x80000777u);
    Put("badreloc.qib", badReloc.Finish());
    Put("noid.qib", Bytes(4096, 0x41));
    // A package cut to its first 16 bytes: id and version pass, the rest of
    // the read is the zeros that pad its sector.
    Bytes cut = ModelPackage("c", 100, 4);
    cut.resize(16);
    Put("cut.qib", cut);
    // A header alone claiming 64 MB of data packed in 2 MB: refused before
    // the arena is touched.
    Bytes huge = ModelPackage("h", 100, 3);
    huge.resize(kQibHeaderBytes);
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) huge[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    le32(128, 64u << 20);
    le32(136, 2u << 20);
    Put("huge.qib", huge);
    struct Case {
        int layer;
        std::string name;
        const char* message;
    };
    // Layer 0 is left alone: a back end an earlier test started keeps its
    // font there, and the objects of a layer are one table for all.
    const Case cases[] = {
        {17, "Brondels/ps2/good.qib", "outside -16...16"},
        {-17, "Brondels/ps2/good.qib", "outside -16...16"},
        {4, std::string(64, 'n'), "longer than 63 characters"},
        {4, "Brondels/ps2/missing.qib", "file not opened"},
        {4, "Brondels/ps2/noid.qib", "not loaded"},
        {-3, "Brondels/ps2/damaged.qib", "not loaded"},
        {2, "Brondels/ps2/badreloc.qib", "not loaded"},
        {4, "Brondels/ps2/huge.qib", "the arena has"},
        {4, "Brondels/ps2/cut.qib", "shorter than a package header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 30));
        std::uint32_t busBefore = static_cast<std::uint32_t>(platform::hw::BusBytesInUse());
        testout::Begin();
        M().LoadWad(c.layer, c.name.c_str());
        std::string out = testout::End();
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        EXPECT_EQ(initial.mBottom, g.mArena->mBottom);
        EXPECT_EQ(initial.mTop, g.mArena->mTop);
        for (int l = -16; l <= 16; ++l) EXPECT_EQ(0u, M().Section(l).mFlags) << l;
        EXPECT_EQ(0, QibLayerObjectCount(c.layer));
        EXPECT_EQ(5, M().FreeRequestCount());
        EXPECT_EQ(-1, M().mHandle);
        EXPECT_EQ(busBefore, platform::hw::BusBytesInUse());
        // The next load works.
        testout::Begin();
        M().LoadWad(1, "Brondels/ps2/good.qib");
        testout::End();
        EXPECT_NE(0u, Find(1, "g"));
        M().RemoveWad(1);
        M().RunUntilIdle();
    }
    // The pool: five records; a StreamWad takes two or none.
    testout::Begin();
    EXPECT_TRUE(M().StreamWad(0, "Brondels/ps2/good.qib"));
    EXPECT_TRUE(M().StreamWad(1, "Brondels/ps2/good.qib"));
    EXPECT_FALSE(M().StreamWad(2, "Brondels/ps2/good.qib"));
    EXPECT_TRUE(M().StartWad(0));
    EXPECT_FALSE(M().StartWad(1));
    std::string out = testout::End();
    EXPECT_NE(std::string::npos, out.find("Stream request pool empty"));
    testout::Begin();
    M().RunUntilIdle();
    testout::End();
    EXPECT_TRUE(InUse(0) && InUse(1));
}

TEST_F(Stream, GameDataLayersBackgroundAndReset) {
    Put("a.qib", ModelPackage("a", 100, 1));
    tools::QibWriter bg;
    std::uint32_t obj = bg.AddModel("bg", Bytes(32, 2));
    bg.SetBackground(obj);
    Put("bg.qib", bg.Finish());
    testout::Begin();
    g.LoadWad("a.qib", false, false, kAnyLayer);
    EXPECT_TRUE(InUse(0));
    EXPECT_EQ(-1, g.mNextAutoLayer);
    g.LoadWad("a.qib", false, false, kAnyLayer);
    EXPECT_TRUE(InUse(-1));
    g.DeleteMapObjs();
    EXPECT_EQ(0, g.mNextAutoLayer);
    // Layer 0 is still in use: the next any-layer load passes over it.
    g.LoadWad("bg.qib", false, false, kAnyLayer);
    EXPECT_TRUE(InUse(-2));
    EXPECT_EQ(-2, g.mBackgroundLayer);
    EXPECT_NE(0u, g.mBackground);
    // UnloadWad clears the background at once, before the removal runs.
    g.UnloadWad(static_cast<unsigned>(-2));
    EXPECT_EQ(0u, g.mBackground);
    EXPECT_TRUE(InUse(-2));
    while (!g.IsStreamManagerIdle()) platform::WaitPoint();
    EXPECT_FALSE(InUse(-2));
    g.LoadWad("a.qib", false, false, 1);
    g.LoadWad("a.qib", false, true, static_cast<unsigned>(-2));
    while (!g.IsStreamManagerIdle()) platform::WaitPoint();
    EXPECT_TRUE(InUse(-2) && InUse(1) && InUse(-1) && InUse(0));
    g.LoadWad("a.qib", false, false, 40); // refused
    std::string out = testout::End();
    EXPECT_NE(std::string::npos, out.find("layer 40 is outside"));
    g.WadReset();
    for (int l = -16; l <= 16; ++l) EXPECT_EQ(0u, M().Section(l).mFlags);
    EXPECT_EQ(initial.mBottom, g.mArena->mBottom);
    EXPECT_EQ(initial.mTop, g.mArena->mTop);
}

TEST_F(Stream, FileServerHandshakeWritesOneRequest) {
    Put("a.qib", ModelPackage("a", 100, 1));
    tools::WriteFileBytes(host + "/fileserv", tools::BytesOf("ACTIVE"));
    int polls = 0;
    int server = platform::AddVBlankHandler([&] {
        if (++polls == 3) tools::WriteFileBytes(host + "/fileserv", tools::BytesOf("DONE"));
    });
    testout::Begin();
    g.LoadWad("a.qib", true, false, 0);
    std::string out = testout::End();
    platform::RemoveVBlankHandler(server);
    Bytes request;
    ASSERT_TRUE(tools::ReadFileBytes(host + "/ps2_to_pc", request)) << out;
    EXPECT_EQ("#Brondels.qib#a.qib#PS2", std::string(request.begin(), request.end()));
    EXPECT_NE(std::string::npos, out.find("Done signal recieved"));
    EXPECT_TRUE(InUse(0));
    // A name that could forge fields of the request skips the handshake.
    std::filesystem::remove(host + "/ps2_to_pc");
    tools::WriteFileBytes(host + "/fileserv", tools::BytesOf("ACTIVE"));
    FileServerHandshake("a#b.qib");
    EXPECT_FALSE(std::filesystem::exists(host + "/ps2_to_pc"));
    // The text printers ask the same way for a plain file, without ".qib".
    server = platform::AddVBlankHandler([&] { tools::WriteFileBytes(host + "/fileserv", tools::BytesOf("DONE")); });
    testout::Begin();
    CPrintCtrl::GetFileWithFileServ("font.bin");
    out = testout::End();
    platform::RemoveVBlankHandler(server);
    ASSERT_TRUE(tools::ReadFileBytes(host + "/ps2_to_pc", request)) << out;
    EXPECT_EQ("#Brondels#font.bin#PS2", std::string(request.begin(), request.end()));
    EXPECT_NE(std::string::npos, out.find("GetFileWithFileServ(font.bin)\n"));
    EXPECT_NE(std::string::npos, out.find("Done signal recieved"));
}

} // namespace

namespace {

TEST_F(Stream, EmptyRelocationTableAndNoSoundsStillComplete) {
    tools::QibWriter w;
    w.AddBytes(testdisc::Pattern(100, 7));
    Bytes file = w.Finish();
    ASSERT_EQ(0u, w.Relocations().size());
    Put("plain.qib", file);
    testout::Begin();
    ASSERT_TRUE(M().StreamWad(3, "Brondels/ps2/plain.qib"));
    std::vector<int> states = Steps();
    testout::End();
    EXPECT_EQ((std::vector<int>{1, 2, 3, 0, 4, 5, 6, 7, 9, 10, 0}), states);
    const CStreamedSection& s = M().Section(3);
    ASSERT_TRUE(s.mFlags & CStreamedSection::SECTION_IN_USE);
    Bytes want = testdisc::Pattern(100, 7);
    EXPECT_EQ(0, std::memcmp(platform::hw::BusPointer(s.mDataStart, 100), want.data(), 100));
}

TEST_F(Stream, AReadThatNeverCompletesTimesOut) {
    Put("t.qib", ModelPackage("t", 100, 1));
    ASSERT_TRUE(M().StreamWad(0, "Brondels/ps2/t.qib"));
    while (M().mState != CStreamManager::Header) M().Update();
    // The I/O processor goes away with the read in flight.
    platform::SifResetIop();
    testout::Begin();
    std::uint64_t before = platform::VBlankCount();
    M().RunUntilIdle();
    std::string out = testout::End();
    EXPECT_NE(std::string::npos, out.find("Package Brondels/ps2/t.qib: read timed out")) << out;
    EXPECT_EQ(before + CStreamManager::kReadTimeout, platform::VBlankCount());
    EXPECT_EQ(0u, M().Section(0).mFlags);
    EXPECT_EQ(initial.mBottom, g.mArena->mBottom);
    EXPECT_EQ(5, M().FreeRequestCount());
}

} // namespace
