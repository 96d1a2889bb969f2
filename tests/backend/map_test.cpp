// The map record view: little-endian fields at their offsets, nothing read
// or written past the bytes the record has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "platform/hw/Bus.h"
#include "tests/backend/draw_fixture.h"
#include "tests/common/CaptureOutput.h"
#include "tools/lib/QibWriterDemo.h"

namespace {

// A BusBlock owns a stretch of bus memory for one test and frees it on scope exit. The 0xAB fill
// is a watermark: a byte that a map writes outside its record no longer reads 0xAB, which the
// short-record test looks for.
struct BusBlock {
    explicit BusBlock(std::size_t n) : p(static_cast<std::uint8_t*>(platform::hw::BusAlloc(n))), size(n) {
        std::memset(p, 0xAB, n);
    }
    ~BusBlock() { platform::hw::BusFree(p); }
    std::uint32_t Address() const { return platform::hw::BusAddress(p); }
    std::uint8_t* p;
    std::size_t size;
};

} // namespace

TEST(MapRecord, FieldsAreLittleEndianAtTheirOffsets) {
    // No length is registered for this address, so the view takes the full kRecordBytes as its
    // size.
    BusBlock b(TMap::kRecordBytes);
    TMap map(b.Address());
    EXPECT_EQ(TMap::kRecordBytes, map.Bytes());
    ASSERT_TRUE(map.Write32(TMap::kCurrentRegionAt, 0x11223344u));
    const std::uint8_t le[4] = {0x44, 0x33, 0x22, 0x11};
    // The literal 12 pins the field's offset on its own. If kCurrentRegionAt moved, the write and
    // the read-back through TMap would still agree with each other and this check alone would
    // fail.
    EXPECT_EQ(0, std::memcmp(le, b.p + 12, 4));
    EXPECT_EQ(0x11223344u, map.CurrentRegion());
    // These fractions are exact in binary, so they can be compared with EXPECT_EQ after the round
    // trip.
    const float ambient[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) map.WriteFloat(TMap::kAmbientColourAt + 4 * i, ambient[i]);
    MathLib::Vec4f a = map.AmbientColour();
    EXPECT_EQ(0.25f, a.x);
    EXPECT_EQ(0.5f, a.y);
    EXPECT_EQ(0.75f, a.z);
    EXPECT_EQ(1.0f, a.w);
    // The last field ends the record; one byte further is outside.
    EXPECT_TRUE(map.Write32(TMap::kPortalCountAt, 7));
    EXPECT_EQ(7, map.PortalCount());
    EXPECT_FALSE(map.Has(TMap::kPortalCountAt + 1, 4));
    // kRecordBytes is the first offset outside the record, so even a single byte is refused there
    // and the call reports it by returning false.
    EXPECT_FALSE(map.Write8(TMap::kRecordBytes, 1));
}

TEST(MapRecord, AShortRecordKeepsItsNeighbours) {
    // The block is larger than a full record while the registered length is 64. The watermark
    // check below therefore covers both the part of a full record that this one lacks and the 16
    // bytes after it.
    BusBlock b(TMap::kRecordBytes + 16);
    const std::uint32_t bytes = 64;
    // The length has to be registered before the view is used: Bytes() then answers 64 instead of
    // kRecordBytes.
    TMap::Remember(b.Address(), bytes);
    TMap map(b.Address());
    EXPECT_EQ(bytes, map.Bytes());
    bool flags[2] = {false, true};
    map.SetPortalInfo(2, flags);
    // The settings are kept beside the record; the bytes past it stay.
    EXPECT_EQ(2, map.PortalCount());
    // The very pointer passed in comes back, so the map refers to the caller's array and that
    // array has to live as long as the map is asked about its portals.
    EXPECT_EQ(flags, map.PortalFlags());
    EXPECT_FALSE(map.PortalOpen(0));
    for (std::size_t i = bytes; i < b.size; ++i) ASSERT_EQ(0xAB, b.p[i]) << i;
    // PortalCount() answers 2 from the settings kept beside the record, whereas a raw read of the
    // same field lies past byte 64 and gives 0.
    EXPECT_EQ(0u, map.Read32(TMap::kPortalCountAt));
    // A four-byte write at 62 would cover bytes 62 to 65. Two of them fit, but the write is
    // refused as a whole.
    EXPECT_FALSE(map.Write32(bytes - 2, 0));
    TMap::Forget(b.Address());
    EXPECT_FALSE(TMap::Remembered(b.Address()));
    // Address 0 and addresses outside bus memory are no record.
    EXPECT_FALSE(TMap(0).Has(0, 4));
    // A record starting 8 bytes before the end of bus memory has its portal count beyond the end,
    // and such a read gives 0.
    EXPECT_EQ(0u, TMap(platform::hw::kBusMemorySize - 8).Read32(TMap::kPortalCountAt));
}

// ---- drawing the regions ---------------------------------------------------------

namespace {

using drawtest::Addr;
using drawtest::Pkt;
using MathLib::Vec4f;

// The helpers go through memcpy, so the offset needs no alignment. They store in the host's byte
// order, which matches the record's layout on a little-endian host.
void Put32At(std::uint8_t* p, std::uint32_t off, std::uint32_t v) { std::memcpy(p + off, &v, 4); }
std::uint32_t Get32At(const std::uint8_t* p, std::uint32_t off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
}
void PutFAt(std::uint8_t* p, std::uint32_t off, float v) { std::memcpy(p + off, &v, 4); }

// A map in the fixture's block: the record, then `count` regions, each an
// x-z box; placed models and visible lists are added per region.
struct MapFixture : drawtest::DrawFixture {
    // Both pointers lead into the fixture's block and are set anew by NewMap, which has to run
    // before Region, Box, Visible, Place or Map.
    std::uint8_t* rec = nullptr;
    std::uint8_t* regions = nullptr;

    // Each region starts as a box of 1000 units to either side of the origin, so tests that don't
    // care about regions have the default eye inside one.
    void NewMap(int count, bool useRegions) {
        rec = Take(TMap::kRecordBytes);
        regions = Take(TRegion::kBytes * std::uint32_t(count));
        Put32At(rec, TMap::kUseRegionsAt, useRegions ? 1 : 0);
        Put32At(rec, TMap::kRegionCountAt, std::uint32_t(count));
        Put32At(rec, TMap::kRegionsAt, Addr(regions));
        for (int i = 0; i < count; ++i) Box(i, -1000, 1000, -1000, 1000);
    }
    std::uint8_t* Region(int i) { return regions + TRegion::kBytes * std::uint32_t(i); }
    std::uint32_t RegionAt(int i) { return Addr(Region(i)); }
    // The normals point inwards, so a point is inside when each plane's dot product plus its
    // fourth value is 0 or more. With x0 = 0 and x1 = 20, a point at x = 5 gives 5 and 15; at x =
    // 25 the second gives -5. No plane bounds y.
    void Box(int i, float x0, float x1, float z0, float z1) {
        const float planes[4][4] = {{1, 0, 0, -x0}, {-1, 0, 0, x1}, {0, 0, 1, -z0}, {0, 0, -1, z1}};
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 4; ++c) PutFAt(Region(i), std::uint32_t(16 * p + 4 * c), planes[p][c]);
    }
    // The list holds the regions' bus addresses, not their indices, and keeps the given order,
    // which is the order a search from region i goes through.
    void Visible(int i, std::vector<int> list) {
        std::uint8_t* v = Take(4 * std::uint32_t(list.size()));
        for (std::size_t k = 0; k < list.size(); ++k) Put32At(v, std::uint32_t(4 * k), RegionAt(list[k]));
        Put32At(Region(i), TRegion::kVisibleCountAt, std::uint32_t(list.size()));
        Put32At(Region(i), TRegion::kVisibleAt, Addr(v));
    }
    // Places models (positions in world units) in region i.
    void Place(int i, std::vector<std::pair<Vec4f, model*>> placed, std::int16_t portal = -1) {
        // A placed model takes 20 bytes: x, y and z in 1/256 units at 0, 4 and 8, a 16-bit portal
        // number at 12 (-1 for none) and the model's address at 16.
        std::uint8_t* a = Take(20 * std::uint32_t(placed.size()));
        for (std::size_t k = 0; k < placed.size(); ++k) {
            std::uint8_t* t = a + 20 * k;
            // The float goes through a signed integer first, because converting a negative float
            // straight to an unsigned type is undefined. 1.5 becomes 384, and -50 becomes the
            // two's complement of 12800.
            Put32At(t, 0, std::uint32_t(std::int32_t(placed[k].first.x * 256.0f)));
            Put32At(t, 4, std::uint32_t(std::int32_t(placed[k].first.y * 256.0f)));
            Put32At(t, 8, std::uint32_t(std::int32_t(placed[k].first.z * 256.0f)));
            std::memcpy(t + 12, &portal, 2);
            Put32At(t, 16, placed[k].second->Address());
            // The bounding sphere's centre is set to the world position on the model itself, so
            // one model placed twice would keep the position of its last placement.
            placed[k].second->SetSphere(0, placed[k].first.x);
            placed[k].second->SetSphere(1, placed[k].first.y);
            placed[k].second->SetSphere(2, placed[k].first.z);
        }
        Put32At(Region(i), TRegion::kModelCountAt, std::uint32_t(placed.size()));
        Put32At(Region(i), TRegion::kModelsAt, Addr(a));
    }
    TMap Map() { return TMap(Addr(rec)); }
    // Draws the map and returns the packets it wrote, found by noting the stream cursor
    // beforehand. A caller's colour table needs 256 entries; without one, a white table is filled
    // again on each call.
    std::vector<Pkt> Draw(MathLib::Vec4f* colours = nullptr, float scale = 1.0f) {
        static MathLib::Vec4f white[256];
        for (Vec4f& c : white) c = Vec4f{1, 1, 1, 1};
        const std::uint8_t* p = r->mStream.Cursor();
        Map().DrawMap(r, colours ? colours : white, scale);
        return Since(p);
    }
    // Picks the packets with id 5 and, if a program is given, only those that start it. The result
    // points into pkts, so the packet list has to outlive it, which is why the tests keep the list
    // in a variable when they look inside the packets.
    static std::vector<const Pkt*> Calls(const std::vector<Pkt>& pkts, std::uint32_t program = 0) {
        std::vector<const Pkt*> v;
        for (const Pkt& k : pkts) {
            if (k.id != 5) continue;
            if (program) {
                // The program start may sit in the tag's second VIF word or anywhere in the
                // payload, which has four words per quadword, so both are searched until the first
                // hit.
                bool has = k.vif2 == 0x15000000u + program;
                for (std::uint32_t w = 0; w < 4 * k.qwc && !has; ++w) has = k.Word(int(w)) == 0x15000000u + program;
                if (!has) continue;
            }
            v.push_back(&k);
        }
        return v;
    }
};

} // namespace

TEST_F(MapFixture, RegionSearch) {
    NewMap(4, true);
    // C and B overlap between x = 0 and 10, so a point at x = 5 tells the two searches apart: A's
    // visible list leads to B, whereas a scan in array order meets C first.
    Box(0, 0, 20, -10, 10);   // C, first in the array
    Box(1, -10, 0, -10, 10);  // A
    Box(2, 0, 10, -10, 10);   // B
    Box(3, 100, 110, -10, 10); // D
    Visible(1, {1, 2});
    Visible(3, {3});
    struct Case {
        const char* what;
        int previous;
        Vec4f point;
        int found; // -1: none
    } cases[] = {
        {"B in A's list", 1, {5, 0, 0, 1}, 2},
        {"no previous region: full scan", -1, {5, 0, 0, 1}, 0},
        {"not in D's list: full scan", 3, {5, 0, 0, 1}, 0},
        {"on a bound plane is inside", 1, {0, 0, 0, 1}, 1},
        {"outside every region", 1, {50, 0, 0, 1}, -1},
    };
    for (const Case& c : cases) {
        // Address 0 stands for "no region", both as the previous region passed in and as the
        // answer.
        const std::uint32_t prev = c.previous < 0 ? 0 : RegionAt(c.previous);
        const std::uint32_t want = c.found < 0 ? 0 : RegionAt(c.found);
        EXPECT_EQ(want, Map().GetUpdatedRegion(prev, c.point)) << c.what;
    }
}

TEST_F(MapFixture, RegionsDrawnFromTheCameraRegion) {
    NewMap(2, true);
    Box(0, -10, 10, -10, 100);
    Box(1, 20, 40, -10, 100);
    Visible(0, {0});
    Visible(1, {1, 0});
    model* a = MakeModel(1, 0, 0);
    model* b = MakeModel(1, 0, 0);
    // Model b belongs to region 1 because it is listed there, although x = 2 lies outside that
    // region's box. It is in front of the camera, so only region 0's visible list keeps it from
    // being drawn.
    Place(0, {{{0, 0, 50, 1}, a}});
    Place(1, {{{2, 0, 60, 1}, b}});
    // The eye (0, 0, 0) lies in region 0, which sees only itself.
    const auto pkts = Draw();
    const auto calls = Calls(pkts);
    ASSERT_EQ(1u, calls.size());
    // The packet address identifies the mesh, which shows that it is model a that was drawn and
    // not merely that one model was.
    EXPECT_EQ(a->Mesh(0)->Packet(), calls[0]->addr);
    EXPECT_EQ(RegionAt(0), Map().CurrentRegion());
    // Without regions every region is drawn and the current one stays.
    Put32At(rec, TMap::kUseRegionsAt, 0);
    // 0x1234 is no region's address, so finding it unchanged after the draw shows that DrawMap
    // left the field alone.
    Put32At(rec, TMap::kCurrentRegionAt, 0x1234);
    EXPECT_EQ(2u, Calls(Draw()).size());
    EXPECT_EQ(0x1234u, Map().CurrentRegion());
    // A camera outside every region draws nothing of the map.
    Put32At(rec, TMap::kUseRegionsAt, 1);
    // The box now starts at x = 5, which puts the eye at x = 0 outside it (0 - 5 is negative), and
    // region 1 starts at x = 20. The search finds nothing and the current region becomes 0.
    Box(0, 5, 10, -10, 100);
    EXPECT_EQ(0u, Calls(Draw()).size());
    EXPECT_EQ(0u, Map().CurrentRegion());
}

TEST_F(MapFixture, CullingOfPlacedModels) {
    // Depths are measured to the near side of a sphere of radius 1. A model at z = 101 has its
    // near side at 100 and still counts as within a draw distance of 100; at 102 it is at 101 and
    // is dropped. The level of detail excludes its own limit: a near side at 9.99 is drawn, one at
    // 10 is not.
    struct Case {
        const char* what;
        float z;
        std::int16_t portal;
        int portalCount;
        bool flag3;
        float lod;
        bool drawn;
    } cases[] = {
        {"portal 3 closed", 50, 3, 4, false, model::kNoLod, false},
        {"portal 3 open", 50, 3, 4, true, model::kNoLod, true},
        {"portal 3 past the count", 50, 3, 3, false, model::kNoLod, true},
        {"near side at the draw distance", 101, -1, 0, false, model::kNoLod, true},
        {"one unit farther", 102, -1, 0, false, model::kNoLod, false},
        {"lod 100 at depth 9.99", 10.99f, -1, 0, false, 100.0f, true},
        {"lod 100 at depth 10", 11.0f, -1, 0, false, 100.0f, false},
        {"behind the camera", -50, -1, 0, false, model::kNoLod, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewinding the block lets each case build its map from the start of the block again.
        next = 0;
        NewMap(1, false);
        model* m = MakeModel(1, 0, 0);
        m->Mesh(0)->SetLevelOfDetail(c.lod);
        Place(0, {{{0, 0, c.z, 1}, m}}, c.portal);
        // The portal flags are a host array: the map keeps it while in a slot.
        bool flags[4] = {true, true, true, c.flag3};
        TMap::Remember(Addr(rec), TMap::kRecordBytes);
        TMap(Addr(rec)).SetPortalInfo(c.portalCount, flags);
        // Both view values are set for each case, so the distance and detail limits don't rest on
        // what the fixture's view came with.
        r->mView.mDrawDistance = 100.0f;
        r->mView.mLodScale = 1.0f;
        EXPECT_EQ(c.drawn ? 1u : 0u, Calls(Draw()).size());
        // The flags array ends with this iteration while the map still refers to it, so the
        // registration has to be dropped here.
        TMap::Forget(Addr(rec));
    }
    // Flags missing with a count: every portal open.
    next = 0;
    NewMap(1, false);
    model* m = MakeModel(1, 0, 0);
    Place(0, {{{0, 0, 50, 1}, m}}, 2);
    TMap::Remember(Addr(rec), TMap::kRecordBytes);
    // Portal 2 is below the count of 4, so the count alone would not let the model through as it
    // does for a portal past the count. It is the null array that opens it.
    TMap(Addr(rec)).SetPortalInfo(4, nullptr);
    EXPECT_EQ(1u, Calls(Draw()).size());
    TMap::Forget(Addr(rec));
}

// Of the four immediate meshes, the third gets a new depth bias and the fourth a program entry
// that isn't served, so three calls remain. Their layouts show which state each of them sends
// again.
TEST_F(MapFixture, ImmediateMeshesRestartOnlyForANewDepthBias) {
    NewMap(1, false);
    model* m = MakeModel(4, 0, 0);
    MaterialOf(m, 2)->SetDepthBias(1);
    m->Mesh(3)->SetProgramEntry(42); // no program serves it
    Place(0, {{{0, 0, 50, 1}, m}});
    const auto pkts = Draw();
    const auto calls = Calls(pkts);
    ASSERT_EQ(3u, calls.size());
    // First: identity matrix upload, MSCALF 16, the two white colours.
    EXPECT_EQ(0x01000404u, calls[0]->vif1);
    EXPECT_EQ(0x6C048004u, calls[0]->vif2);
    // The matrix fills words 0 to 15, the program start is word 16, and the colour upload follows
    // in word 17 with its data from word 18.
    EXPECT_EQ(1.0f, calls[0]->Float(0));
    EXPECT_EQ(0x15000000u + 16u, calls[0]->Word(16));
    EXPECT_EQ(0x6E024000u, calls[0]->Word(17));
    EXPECT_EQ(0xFFFFFFFFu, calls[0]->Word(18));
    // Same bias: colours only.
    EXPECT_EQ(0x6E024000u, calls[1]->vif2);
    EXPECT_EQ(1u, calls[1]->qwc);
    // New bias: a program start, with a NOP after the MSCALF.
    EXPECT_EQ(0x01000404u, calls[2]->vif1);
    // The zero word moves the colour upload from word 17 to word 18 compared with the first call.
    EXPECT_EQ(0u, calls[2]->Word(17));
    EXPECT_EQ(0x6E024000u, calls[2]->Word(18));
}

TEST_F(MapFixture, LaterMeshesGoToTheViewBucket) {
    NewMap(1, false);
    model* m = MakeModel(0, 3, 0);
    m->Mesh(1)->SetLevelOfDetail(0.0f); // never wanted
    Place(0, {{{1.5f, 2, 50, 1}, m}});
    Draw();
    delayeddraw* found = nullptr;
    // One placed model gives one queued entry for its deferred meshes together, so taking the last
    // filled bucket is enough to find it.
    for (delayeddraw** b = r->mView.mBuckets; b != r->mView.mBucketsEnd; ++b)
        if (*b) found = *b;
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(m, found->mModel);
    EXPECT_EQ(nullptr, found->mObject);
    // One bit per deferred mesh: meshes 0 and 2 are wanted and mesh 1 is not, which gives binary
    // 101.
    EXPECT_EQ(0x5u, found->mMeshMask);
    // The row keeps the placed position in 1/256 units: 1.5 * 256 = 384.
    EXPECT_EQ(std::uint32_t(384), found->mRow[0]);
    EXPECT_EQ(std::uint32_t(50 * 256), found->mRow[2]);
    EXPECT_EQ(0, found->mEntry);
    EXPECT_EQ(&MathLib::Matrix::_identity, found->mMatrix); // frame mode
    // Its bucket: the near side (49) plus the radius.
    EXPECT_EQ(found, *r->mView.BucketFor(49.0f, 1.0f));
    // A full store leaves the deferred meshes out this frame.
    for (delayeddraw** b = r->mView.mBuckets; b != r->mView.mBucketsEnd; ++b) *b = nullptr;
    // Moving the cursor to the end of the store makes it look full without queueing
    // DRAW_LATER_SIZE entries.
    r->mDrawLaterCursor = r->mDrawLater + DRAW_LATER_SIZE;
    Draw();
    for (delayeddraw** b = r->mView.mBuckets; b != r->mView.mBucketsEnd; ++b) EXPECT_EQ(nullptr, *b);
}

TEST_F(MapFixture, LightMapPass) {
    // The expected word packs red, green and blue from the low byte up, each divided by the scale,
    // limited to 255 and truncated. 0.5 gives 127.5 and so 127; at scale 2 it gives 63.75 and so
    // 63. In the over-bright case 3.0 is held at 255 and 0.25 becomes 63.
    struct Case {
        const char* what;
        Vec4f colour;
        std::int32_t index;
        float scale;
        int word; // -1: no pass
    } cases[] = {
        {"black writes nothing", {0, 0, 0, 1}, 5, 1.0f, -1},
        {"half red", {0.5f, 0, 0, 1}, 5, 1.0f, 127},
        {"scale 2", {0.5f, 0, 0, 1}, 5, 2.0f, 63},
        {"scale not a number counts as 1", {0.5f, 0, 0, 1}, 5, std::nanf(""), 127},
        {"scale 0 counts as 1", {0.5f, 0, 0, 1}, 5, 0.0f, 127},
        {"over-bright is limited", {3.0f, 0.25f, 1.0f, 1}, 5, 1.0f, 255 | 63 << 8 | 255 << 16},
        {"index past the table", {0.5f, 0, 0, 1}, 256, 1.0f, -1},
        {"negative index", {0.5f, 0, 0, 1}, -1, 1.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next = 0;
        NewMap(1, false);
        // Mesh 0 is immediate and mesh 1 is the first deferred one. Entry 50 is what makes mesh 1
        // a light-map pass instead of a queued mesh.
        model* m = MakeModel(1, 1, 0);
        m->Mesh(1)->SetProgramEntry(50);
        // The index is written straight into the material at byte 8, so values outside the table
        // can be tried too.
        Put32At(reinterpret_cast<std::uint8_t*>(MaterialOf(m, 1)), 8, std::uint32_t(c.index));
        Place(0, {{{0, 0, 50, 1}, m}});
        static Vec4f colours[256];
        for (Vec4f& k : colours) k = Vec4f{1, 1, 1, 1};
        // The rest of the table stays white, so a lookup in a wrong entry would give 255 in each
        // channel rather than the expected word. An index outside the table has no entry to set.
        if (c.index >= 0 && c.index < 256) colours[c.index] = c.colour;
        const auto pkts = Draw(colours, c.scale);
        const auto passes = Calls(pkts, 50);
        if (c.word < 0) {
            EXPECT_TRUE(passes.empty());
        } else {
            ASSERT_EQ(1u, passes.size());
            EXPECT_EQ(m->Mesh(1)->Packet(), passes[0]->addr);
            EXPECT_EQ(0x6E014000u, passes[0]->Word(1));
            EXPECT_EQ(std::uint32_t(c.word), passes[0]->Word(2));
        }
        // A lighting-pass mesh heading the later meshes queues nothing.
        for (delayeddraw** b = r->mView.mBuckets; b != r->mView.mBucketsEnd; ++b) EXPECT_EQ(nullptr, *b);
    }
}

TEST_F(MapFixture, DynamicLights) {
    // The position's fourth value is the light's range. At z = 55 the light is 5 from the model's
    // centre and reaches it with range 10; at z = 200 it is 150 away. The cases with range 0 and
    // -5 sit right on the centre, so it is the range and not the distance that rules them out.
    struct Case {
        const char* what;
        std::uint8_t enabled;
        Vec4f position;
        Vec4f colour;
        bool lit;
    } cases[] = {
        {"in range", 1, {0, 0, 55, 10}, {1, 0, 0, 1}, true},
        {"black and clear is skipped", 1, {0, 0, 55, 10}, {0, 0, 0, 0}, false},
        {"switched off", 0, {0, 0, 55, 10}, {1, 0, 0, 1}, false},
        {"out of reach", 1, {0, 0, 200, 10}, {1, 0, 0, 1}, false},
        {"range 0", 1, {0, 0, 50, 0}, {1, 0, 0, 1}, false},
        {"negative range", 1, {0, 0, 50, -5}, {1, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next = 0;
        NewMap(1, false);
        model* m = MakeModel(2, 0, 0);
        m->Mesh(1)->SetProgramEntry(20); // only entry-16 meshes take the light
        Place(0, {{{0, 0, 50, 1}, m}});
        // The light goes into the second slot, so it is found only if the table is walked in steps
        // of kDynamicLightBytes.
        const std::uint32_t at = TMap::kDynamicLightsAt + TMap::kDynamicLightBytes;
        const float f[8] = {c.position.x, c.position.y, c.position.z, c.position.w,
                            c.colour.x,   c.colour.y,   c.colour.z,   c.colour.w};
        for (int i = 0; i < 8; ++i) PutFAt(rec, at + 4 * std::uint32_t(i), f[i]);
        rec[at + TMap::kLightEnabledAt] = c.enabled;
        const auto pkts = Draw();
        // Program 54 marks the light pass, which comes in addition to the mesh's ordinary call.
        const auto lit = Calls(pkts, 54);
        if (!c.lit) {
            EXPECT_TRUE(lit.empty());
            continue;
        }
        // The model has two meshes but one pass is expected, since mesh 1 runs entry 20.
        ASSERT_EQ(1u, lit.size());
        EXPECT_EQ(m->Mesh(0)->Packet(), lit[0]->addr);
        EXPECT_EQ(0x6E014000u, lit[0]->Word(0));
        EXPECT_EQ(255u, lit[0]->Word(1));
        EXPECT_EQ(0x6C010001u, lit[0]->Word(2));
        EXPECT_EQ(55.0f, lit[0]->Float(5));
        // The packet carries the reciprocal of the range, 1 / 10, right after the position.
        EXPECT_FLOAT_EQ(0.1f, lit[0]->Float(6));
    }
}

TEST_F(MapFixture, SlotCheckOfTheMapArrays) {
    // Each case builds a valid map and then damages one thing through a plain function pointer, so
    // the lambdas capture nothing and get the fixture as an argument. In the case of 0x10000000
    // placed models, 20 bytes each come to 0x140000000, more than 32 bits can hold; a size cut to
    // 32 bits would be 0x40000000.
    struct Case {
        const char* what;
        void (*damage)(MapFixture&);
        bool valid;
    } cases[] = {
        {"as written", [](MapFixture&) {}, true},
        {"regions past the block",
         [](MapFixture& f) { Put32At(f.rec, TMap::kRegionCountAt, 1000); }, false},
        {"visible entry inside a region",
         [](MapFixture& f) {
             const std::uint32_t v = TRegion(f.RegionAt(0)).Visible();
             // The address still lies within the region array but 4 bytes into a region. An entry
             // has to name the exact start of a region, so a plain range check would not be
             // enough.
             Put32At(platform::hw::BusPointer(v, 4), 0, f.RegionAt(0) + 4);
         },
         false},
        {"visible entry of another block",
         [](MapFixture& f) {
             const std::uint32_t v = TRegion(f.RegionAt(0)).Visible();
             Put32At(platform::hw::BusPointer(v, 4), 0, 0x40);
         },
         false},
        {"placed model outside the block",
         [](MapFixture& f) {
             const std::uint32_t a = TRegion(f.RegionAt(1)).Models();
             Put32At(platform::hw::BusPointer(a, 20), 16, 0x40);
         },
         false},
        {"a placed model's mesh list left unrelocated",
         [](MapFixture& f) {
             const std::uint32_t a = TRegion(f.RegionAt(1)).Models();
             model* m = model::At(Get32At(platform::hw::BusPointer(a, 20), 16));
             // Subtracting the block's address turns the list's bus address back into a small
             // offset. The other lists keep their distances from the first, so their order and
             // lengths stay sound and just the base is wrong.
             const std::uint32_t raw = m->ImmediateList() - Addr(f.block) - 12;
             m->SetLists(raw, raw + (m->DeferredList() - m->ImmediateList()),
                         raw + (m->ShadowList() - m->ImmediateList()), raw + (m->ListEnd() - m->ImmediateList()));
         },
         false},
        {"placed models past the block",
         [](MapFixture& f) { Put32At(f.Region(1), TRegion::kModelCountAt, 0x10000000); }, false},
        {"negative light count",
         [](MapFixture& f) { Put32At(f.rec, TMap::kPointLightCountAt, 0xFFFFFFFFu); }, false},
        {"spot lights past the block",
         [](MapFixture& f) {
             Put32At(f.rec, TMap::kSpotLightCountAt, 2);
             // A spot light takes 112 bytes and the table starts 112 bytes before the block's end:
             // the first light fits exactly and the second lies outside.
             Put32At(f.rec, TMap::kSpotLightsAt, Addr(f.block) + kBlockBytes - 112);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next = 0;
        // The block is cleared as well as rewound, because damage from the previous case could
        // otherwise survive in bytes that the new map doesn't write.
        std::memset(block, 0, kBlockBytes);
        NewMap(2, true);
        Visible(0, {0, 1});
        Place(1, {{{0, 0, 50, 1}, MakeModel(1, 0, 0)}});
        c.damage(*this);
        const char* why = nullptr;
        EXPECT_EQ(c.valid, Map().Validate(Addr(block), Addr(block) + kBlockBytes, &why));
        // A reason is given exactly when the map is refused; for a valid map the pointer stays
        // null.
        EXPECT_EQ(c.valid, why == nullptr);
    }
}

TEST_F(MapFixture, DamagedMapsAreRefusedOrDrawn) {
    // The map's own arrays (record, regions, placed models, visible lists)
    // damaged byte by byte: the slot check refuses the map or it draws.
    model* a = MakeModel(2, 1, 0);
    model* b = MakeModel(1, 2, 0);
    NewMap(2, true);
    Box(0, -10, 10, -10, 100);
    Box(1, 10, 40, -10, 100);
    Visible(0, {0, 1});
    Visible(1, {1, 0});
    Place(0, {{{0, 0, 50, 1}, a}});
    Place(1, {{{20, 0, 60, 1}, b}}, 1);
    const std::uint32_t mapStart = std::uint32_t(rec - block);
    const std::uint32_t mapEnd = next;
    // Each mutant starts from this copy, so damage doesn't pile up and a failing mutant depends on
    // its own few bytes alone.
    const std::vector<std::uint8_t> pristine(block, block + kBlockBytes);
    const char* why = nullptr;
    ASSERT_TRUE(Map().Validate(Addr(block), Addr(block) + kBlockBytes, &why)) << why;
    std::uint32_t seed = 12345;
    // A fixed seed makes each run try the same mutants. The multiplication wraps modulo 2^32 by
    // design, and the low 8 bits are dropped because they repeat after short periods in this kind
    // of generator.
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // The models' own records lie before the map: only the map's bytes change.
    ASSERT_LT(mapStart, mapEnd);
    for (int mutant = 0; mutant < 2000; ++mutant) {
        std::memcpy(block, pristine.data(), kBlockBytes);
        // One to four bytes are overwritten. Two may hit the same place or store the value already
        // there, so a mutant can still be a valid map.
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f) {
            const std::uint32_t at = mapStart + random() % (mapEnd - mapStart);
            block[at] = std::uint8_t(random());
        }
        // There is no expectation on the outcome: the test holds if whatever Validate accepts can
        // be drawn without a crash. Refused maps are never drawn.
        if (Map().Validate(Addr(block), Addr(block) + kBlockBytes, &why)) Draw();
    }
}

TEST_F(MapFixture, DemoMapMutantsAreRefusedOrDrawn) {
    // The demo level's two-room map as its package loads it, its own arrays
    // (record, regions, placed models, visible lists, light tables) damaged
    // byte by byte: the slot check refuses the map, or the map is drawn from
    // inside the first room and from outside every room, every packet sent
    // (the drawing programs are not bound here: the map's own walk is tested).
    const tools::Bytes file = tools::WriteGeoPackage(1, false, false, true);
    CMemoryManager arena(4u << 20);
    QibLayerRecords layer;
    layer.mLayer = 6;
    // The arena's bottom before and after loading encloses what the package took from there, and
    // these are the bounds the slot check gets.
    const std::uint32_t start = arena.mBottom;
    testout::Begin();
    const bool loaded = QibLoadPackage("1-01.geo.qib", file.data(), file.size(), arena, layer);
    std::string out = testout::End();
    ASSERT_TRUE(loaded) << out;
    ASSERT_NE(0u, layer.mMap);
    const std::uint32_t end = arena.mBottom;
    const char* why = nullptr;
    ASSERT_TRUE(TMap(layer.mMap).Validate(start, end, &why)) << why;

    // The map's own bytes, as spans of bus memory.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    // TMap is a view of live bytes and not a copy, so the counts and addresses have to be read
    // here, before the first mutant changes them.
    const TMap pristineMap(layer.mMap);
    spans.push_back({layer.mMap, TMap::kRecordBytes});
    const std::uint32_t regions = pristineMap.Read32(TMap::kRegionsAt);
    const std::uint32_t regionCount = pristineMap.Read32(TMap::kRegionCountAt);
    ASSERT_EQ(2u, regionCount);
    spans.push_back({regions, TRegion::kBytes * regionCount});
    for (std::uint32_t i = 0; i < regionCount; ++i) {
        const TRegion region(regions + TRegion::kBytes * i);
        ASSERT_NE(0u, region.ModelCount());
        spans.push_back({region.Models(), 20 * region.ModelCount()});
        spans.push_back({region.Visible(), 4 * region.VisibleCount()});
    }
    // Each row holds the offset of a table's count, the offset of its address and the size of one
    // light.
    const std::uint32_t lightTables[3][3] = {
        {TMap::kDirectionalLightCountAt, TMap::kDirectionalLightsAt, 80},
        {TMap::kPointLightCountAt, TMap::kPointLightsAt, 96},
        {TMap::kSpotLightCountAt, TMap::kSpotLightsAt, 112},
    };
    for (const auto& t : lightTables)
        if (const std::uint32_t n = pristineMap.Read32(t[0])) spans.push_back({pristineMap.Read32(t[1]), t[2] * n});
    std::uint32_t mapBytes = 0;
    for (const auto& sp : spans) mapBytes += sp.second;

    // Only the map's bytes are restored: the textures' records hold the
    // texture manager's state, which drawing changes.
    std::vector<std::vector<std::uint8_t>> pristine;
    for (const auto& sp : spans) {
        const std::uint8_t* p = platform::hw::BusPointer(sp.first, sp.second);
        ASSERT_NE(nullptr, p);
        pristine.emplace_back(p, p + sp.second);
    }
    MathLib::Vec4f lights[256];
    for (Vec4f& c : lights) c = Vec4f{1, 1, 1, 1};
    const float eyes[2][3] = {{500, 165, 700}, {-1e6f, 165, -1e6f}};
    std::mt19937 rng(40);
    int refused = 0, drawn = 0;
    // Output is captured across the whole loop, which keeps messages from thousands of damaged
    // maps out of the test log.
    testout::Begin();
    for (int mutant = 0; mutant < 5000; ++mutant) {
        for (std::size_t k = 0; k < spans.size(); ++k)
            std::memcpy(platform::hw::BusPointer(spans[k].first, spans[k].second), pristine[k].data(), spans[k].second);
        const int flips = 1 + int(rng() % 4);
        for (int f = 0; f < flips; ++f) {
            std::uint32_t at = rng() % mapBytes;
            // The offset counts through the spans as if they lay end to end. An offset 5 past the
            // record's size fails the first test, has that size subtracted and lands on byte 5 of
            // the region array. Longer spans are hit more often in proportion.
            for (const auto& sp : spans) {
                if (at < sp.second) {
                    *platform::hw::BusPointer(sp.first + at, 1) = std::uint8_t(rng());
                    break;
                }
                at -= sp.second;
            }
        }
        if (!TMap(layer.mMap).Validate(start, end, &why)) {
            ++refused;
            continue;
        }
        ++drawn;
        // The registered length runs from the record to the end of what the package loaded. It is
        // dropped again after both eyes have drawn, so each mutant registers afresh.
        TMap::Remember(layer.mMap, end - layer.mMap);
        TMap map(layer.mMap);
        for (const auto& e : eyes) {
            // An identity matrix with the eye in its last row looks along +z. The camera is
            // updated before the view begins on it, so the view works from this eye.
            cam.mCameraMatrix = MathLib::Matrix::_identity;
            cam.mCameraMatrix.row[3] = Vec4f{e[0], e[1], e[2], 1};
            cam.Update();
            r->mView = view;
            r->mView.Begin(r, false);
            map.DrawMap(r, lights, 1.0f);
            r->mView.End(r);
            r->mStream.Kick();
            // The stream has to be idle before the two cursors are rewound, because packets still
            // under way may refer to the memory that the next draw writes over.
            r->mStream.BlockUntilIdle();
            r->mDrawLaterCursor = r->mDrawLater;
            // The matrix heap is divided into banks, so the cursor goes back to the start of the
            // current bank's part and not to the start of the heap.
            r->mMatrixCursor = r->mMatrixHeap + MATRIX_HEAP_SIZE * r->Bank();
        }
        TMap::Forget(layer.mMap);
    }
    out = testout::End();
    // Both outcomes occur: the damage is neither always caught nor never.
    EXPECT_GT(refused, 0);
    EXPECT_GT(drawn, 0);
    // The managers drop their dynamic state while the package's texture records still exist; the
    // heap and the layer are released after that.
    r->mTextureManager.DynamicReset();
    r->mPaletteManager.DynamicReset();
    if (layer.mHeap) layer.mHeap->Destroy();
    QibReleaseLayer(layer.mLayer, nullptr);
}

// The benchmarks' scaled map as its package loads it: every region holds
// models and sees itself, the slot check passes, and a camera inside a
// region sends mesh packets (immediate, light-map and, where the region has
// a pane, deferred ones) while a camera outside every region sends none.
TEST_F(MapFixture, ScaledMapLoadsAndIsDrawnFromInside) {
    tools::ScaledMap scene;
    // The 4 and the 200 come back below as 16 regions and 200 placed models.
    const tools::Bytes file = tools::WriteScaledMapPackage(4, 200, 11, scene);
    ASSERT_EQ(200u, scene.models.size());
    CMemoryManager arena(8u << 20);
    QibLayerRecords layer;
    layer.mLayer = 6;
    const std::uint32_t start = arena.mBottom;
    testout::Begin();
    const bool loaded = QibLoadPackage("scaled.geo.qib", file.data(), file.size(), arena, layer);
    std::string out = testout::End();
    ASSERT_TRUE(loaded) << out;
    ASSERT_NE(0u, layer.mMap);
    const char* why = nullptr;
    ASSERT_TRUE(TMap(layer.mMap).Validate(start, arena.mBottom, &why)) << why;
    const TMap map(layer.mMap);
    ASSERT_EQ(16u, map.RegionCount());
    std::uint32_t placed = 0;
    for (std::uint32_t i = 0; i < map.RegionCount(); ++i) {
        const TRegion region(map.Regions() + TRegion::kBytes * i);
        EXPECT_NE(0u, region.ModelCount()) << i;
        placed += region.ModelCount();
        bool self = false;
        // A region has to be in its own visible list, because a camera inside it draws what that
        // list names and nothing else.
        for (std::uint32_t v = 0; v < region.VisibleCount(); ++v) self |= region.VisibleRegion(v) == map.Regions() + TRegion::kBytes * i;
        EXPECT_TRUE(self) << i;
    }
    EXPECT_EQ(200u, placed);

    MathLib::Vec4f lights[256];
    for (Vec4f& c : lights) c = Vec4f{1, 1, 1, 1};
    TMap::Remember(layer.mMap, arena.mBottom - layer.mMap);
    // Draws one frame from the given spot and returns the addresses of the mesh packets sent,
    // going through the same frame steps as the mutant test.
    auto sent = [&](float x, float z) {
        std::vector<std::uint32_t> packets;
        TMap::RecordSentPackets(&packets);
        // Region 0 spans x and z 0-1000; looking along +z from its middle.
        cam.mCameraMatrix = MathLib::Matrix::_identity;
        cam.mCameraMatrix.row[3] = Vec4f{x, 165, z, 1};
        cam.Update();
        r->mView = view;
        r->mView.Begin(r, false);
        TMap(layer.mMap).DrawMap(r, lights, 1.0f);
        r->mView.End(r);
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
        r->mDrawLaterCursor = r->mDrawLater;
        r->mMatrixCursor = r->mMatrixHeap + MATRIX_HEAP_SIZE * r->Bank();
        // The recorder holds a pointer to the local vector, so it has to be switched off before
        // the lambda returns.
        TMap::RecordSentPackets(nullptr);
        return packets;
    };
    const std::vector<std::uint32_t> inside = sent(500, 300);
    // Region 0's floor, its light map and its pane lie ahead at least.
    EXPECT_GE(inside.size(), 3u);
    // With regions in use and the camera in none of them, there is no list to draw from, so not
    // one packet is recorded.
    EXPECT_TRUE(sent(-5000, -5000).empty());
    TMap::Forget(layer.mMap);
    r->mTextureManager.DynamicReset();
    r->mPaletteManager.DynamicReset();
    if (layer.mHeap) layer.mHeap->Destroy();
    QibReleaseLayer(layer.mLayer, nullptr);
}
