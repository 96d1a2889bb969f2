// Map lights, dynamic light slots, the light manager and the haze settings
// through the bridge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Vorn/CollisionManager.h"
#include "Vorn/LightManager.h"
#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBFx.h"
#include "Vorn/PS2/QIBHaze.h"
#include "Vorn/PS2/QIBLights.h"
#include "Vorn/Vorn.h"
#include "Vorn/VornInternal.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/postfx.h"
#include "backend/renderer.h"
#include "platform/hw/Bus.h"
#include "tools/lib/MapLightWriter.h"

namespace {

using MathLib::Vec4f;

// Segments that pass through the blocked x range are blocked.
class WallCollision : public Vorn::ICollisionManager {
public:
    // Only x is compared: the segment is blocked when wallX lies strictly between the two ends,
    // whatever y and z are. With wallX 450, a cast from x 400 to x 500 returns true, while a
    // segment that merely ends at x 450 passes.
    bool RayCast(const MathLib::Vec3f& from, const MathLib::Vec3f& to) override {
        // Counted before the result is worked out, so clear casts count too; the damaged tree test
        // relies on this to show that no ray was cast.
        ++casts;
        const float lo = std::fmin(from.x, to.x), hi = std::fmax(from.x, to.x);
        return blocked && lo < wallX && hi > wallX;
    }
    bool blocked = false;
    float wallX = 0.0f;
    int casts = 0;
};

// Each helper light has one colour channel of its own (directional red, point green, spot blue),
// so a summed brightness can be read back per kind from x, y and z.
tools::MapLightRecord Directional(const char* name, float r, int index) {
    tools::MapLightRecord l;
    l.kind = 0;
    l.name = name;
    l.colourIndex = index;
    l.colour[0] = r;
    l.colour[1] = 0.0f;
    l.colour[2] = 0.0f;
    l.colour[3] = 0.0f;
    return l;
}

// The fourth components carry more than position and colour: vector[3] is the peak distance within
// which the light is at full colour, and colour[3] is the falloff factor applied to the squared
// distance beyond it.
tools::MapLightRecord Point(const char* name, float x, float peak, float falloff, int index) {
    tools::MapLightRecord l;
    l.kind = 1;
    l.name = name;
    l.colourIndex = index;
    l.vector[0] = x;
    l.vector[3] = peak;
    l.colour[0] = 0.0f;
    l.colour[1] = 1.0f;
    l.colour[2] = 0.0f;
    l.colour[3] = falloff;
    l.range = 300.0f;
    // The light manager multiplies the colour by this: green 1.0 x 2 x 0.25 gives the 0.5 that the
    // colour table test expects.
    l.intensity = 2.0f;
    return l;
}

// The light sits at (0, 0, 100) and shines down the z axis, so the distance and cone cosine of a
// test point can be worked out by hand.
tools::MapLightRecord Spot(const char* name, int index) {
    tools::MapLightRecord l;
    l.kind = 2;
    l.name = name;
    l.colourIndex = index;
    l.vector[0] = 0.0f;
    l.vector[1] = 0.0f;
    l.vector[2] = 100.0f;
    l.vector[3] = 0.0f;
    l.direction[0] = 0.0f;
    l.direction[1] = 0.0f;
    l.direction[2] = 1.0f; // points from the lit point towards the light
    l.direction[3] = 0.0f;
    l.colour[0] = 0.0f;
    l.colour[1] = 0.0f;
    l.colour[2] = 1.0f;
    l.colour[3] = 0.0f;
    // Full strength up to 50, then a fade of 1 - ((d - 50) / 100)^2 that reaches zero at 150. The
    // cosines work alike: full from 0.9 up, zero at 0.5, linear between.
    l.innerRange = 50.0f;
    l.outerRange = 150.0f;
    l.cosInner = 0.9f;
    l.cosOuter = 0.5f;
    return l;
}

// A map in the first slot of a private game data block, with the engine
// started around it.
class MapLights : public ::testing::Test {
protected:
    // GameData is saved and replaced after the engine has started, so TearDown puts back the
    // pointer as the start left it. The tests that start the engine a second time must point
    // GameData at data again themselves.
    void SetUp() override {
        Vorn::VornInitBlock block;
        block.collisionManager = &collision;
        Vorn::InitialiseVorn(block);
        saved = GameData;
        GameData = &data;
        // The colour table is global and map lights write into it, so all 256 entries are kept
        // here and restored in TearDown; otherwise one test's lights would show up in the next.
        std::memcpy(savedColours, Vorn::qibLightColours, sizeof savedColours);
    }
    // The engine is finalised first, while GameData and the map blocks are still in place; the
    // blocks are freed only after GameData has left the private data block.
    void TearDown() override {
        Vorn::theVornInternal.Finalise();
        GameData = saved;
        for (void* b : blocks) platform::hw::BusFree(b);
        std::memcpy(Vorn::qibLightColours, savedColours, sizeof savedColours);
    }
    // The map record and its tables; returns the record's address.
    std::uint32_t PlaceMap(const std::vector<tools::MapLightRecord>& lights, int slot = 0) {
        // Maps and their tables refer to each other by 32-bit bus address, so they have to live in
        // bus memory and not in ordinary heap memory.
        auto* record = static_cast<std::uint8_t*>(platform::hw::BusAlloc(TMap::kRecordBytes));
        std::memset(record, 0, TMap::kRecordBytes);
        blocks.push_back(record);
        if (!lights.empty()) {
            // Lay the tables out for a block of a generous size, then copy.
            auto* tables = static_cast<std::uint8_t*>(platform::hw::BusAlloc(4096));
            blocks.push_back(tables);
            // The tables contain addresses into themselves, so the writer needs the address of
            // their final place before the bytes are copied there.
            tools::MapLightTables t = tools::WriteMapLightTables(lights, platform::hw::BusAddress(tables));
            EXPECT_LE(t.bytes.size(), 4096u);
            std::memcpy(tables, t.bytes.data(), t.bytes.size());
            tools::WriteMapLightFields(record, t);
        }
        data.mMaps[slot] = platform::hw::BusAddress(record);
        return data.mMaps[slot];
    }
    std::uint8_t* Record(std::uint32_t address) { return platform::hw::BusPointer(address, TMap::kRecordBytes); }

    WallCollision collision;
    gamedata data;
    gamedata* saved = nullptr;
    // Owns each bus block that PlaceMap allocates, records and tables alike; TearDown frees them.
    std::vector<void*> blocks;
    Vec4f savedColours[256];
};

// The lights are handed over as point, directional, spot, but the bridge numbers them by kind, so
// Sun becomes 0, LampA 1 and SpotB 2.
TEST_F(MapLights, TablesAreNumberedDirectionalPointSpot) {
    EXPECT_EQ(0, Vorn::QIBGetNumLights()); // no map
    PlaceMap({Point("LampA", 500.0f, 0.0f, 0.0f, 3), Directional("Sun", 0.5f, 1), Spot("SpotB", 7)});
    EXPECT_EQ(3, Vorn::QIBGetNumLights());
    const struct {
        int n;
        const char* name;
        int kind;
        int colourIndex;
        // What this holds depends on the kind: 0 for the directional light, the range (300) for
        // the point light and the outer range (150) for the spot.
        float second;
    } cases[] = {{0, "Sun", 0, 1, 0.0f}, {1, "LampA", 1, 3, 300.0f}, {2, "SpotB", 2, 7, 150.0f}};
    for (const auto& c : cases) {
        Vorn::MapLight l;
        Vorn::QIBGetLight(c.n, l);
        EXPECT_EQ(c.name, l.name) << c.n;
        EXPECT_EQ(c.kind, l.kind) << c.n;
        EXPECT_EQ(c.colourIndex, l.colourIndex) << c.n;
        EXPECT_EQ(c.second, l.second) << c.n;
        // Exactly one of the two record addresses is set: directionalRecord for kind 0,
        // pointRecord for kinds 1 and 2.
        EXPECT_EQ(c.kind == 0, l.directionalRecord != 0) << c.n;
        EXPECT_EQ(c.kind != 0, l.pointRecord != 0) << c.n;
    }
    // Outside the tables: untouched.
    Vorn::MapLight untouched;
    untouched.name = "keep";
    // With three lights the valid numbers are 0 to 2, so these are the nearest invalid ones on
    // either side.
    for (int n : {-1, 3}) {
        Vorn::QIBGetLight(n, untouched);
        EXPECT_EQ("keep", untouched.name);
    }
}

TEST_F(MapLights, NameIsReadWithinItsFieldAndDamagedTablesCountNothing) {
    tools::MapLightRecord longName = Point("", 0.0f, 0.0f, 0.0f, 0);
    longName.name = std::string(60, 'N'); // fills the 36-byte field with no terminator
    const std::uint32_t map = PlaceMap({longName});
    Vorn::MapLight l;
    Vorn::QIBGetLight(0, l);
    EXPECT_EQ(std::string(36, 'N'), l.name);
    // A count that runs past memory leaves the table out.
    TMap m(map);
    // The largest positive signed count: the test for a table that runs past memory must catch it,
    // since a test for negative counts lets it through.
    m.Write32(TMap::kPointLightCountAt, 0x7FFFFFFF);
    EXPECT_EQ(0, Vorn::QIBGetNumLights());
    m.Write32(TMap::kPointLightCountAt, 0xFFFFFFFF); // negative
    EXPECT_EQ(0, Vorn::QIBGetNumLights());
}

// Setting a colour takes a table index and a light number. The table gets a quarter of the colour,
// while the light itself reads back at full value.
TEST_F(MapLights, LightColourGoesToTheTableAtAQuarter) {
    PlaceMap({Directional("Sun", 0.5f, 5), Point("LampA", 0.0f, 0.0f, 0.125f, 6)});
    Vorn::QIBSetLightColour(5, 0, Vec4f{1.0f, 0.5f, 0.25f, 1.0f});
    EXPECT_TRUE(Vorn::qibLightColours[5] == (Vec4f{0.25f, 0.125f, 0.0625f, 0.25f}));
    Vorn::MapLight l;
    Vorn::QIBGetLight(0, l);
    EXPECT_EQ(Vorn::Colour(1.0f, 0.5f, 0.25f, 1.0f), l.colour);
    // A point light keeps its falloff factor.
    Vorn::QIBSetLightColour(6, 1, Vec4f{1.0f, 1.0f, 1.0f, 1.0f});
    TMap m(GameData->mMaps[0]);
    // The point record's colour starts at byte 16, so 16 + 12 is its fourth float, the falloff.
    // The colour set above has 1.0 there, which would replace 0.125 if all four floats were
    // copied.
    const std::uint32_t point = m.Read32(TMap::kPointLightsAt);
    EXPECT_EQ(0.125f, TMap(point, 96).ReadFloat(16 + 12));
    // Out-of-range entries and lights change nothing.
    const Vec4f before = Vorn::qibLightColours[255];
    for (int index : {-1, 256}) Vorn::QIBSetLightColour(index, 0, Vec4f{9, 9, 9, 9});
    // Entry 255 is valid but light 7 does not exist. With a map present, an unknown light number
    // also stops the table write.
    Vorn::QIBSetLightColour(255, 7, Vec4f{9, 9, 9, 9});
    EXPECT_TRUE(Vorn::qibLightColours[255] == before);
    // Without a map only the table entry is set.
    GameData->mMaps[0] = 0;
    // Light 40 does not exist either, but with no map there is nothing to check it against, so the
    // entry is written: 4 x 0.25 = 1.
    Vorn::QIBSetLightColour(9, 40, Vec4f{4, 4, 4, 4});
    EXPECT_TRUE(Vorn::qibLightColours[9] == (Vec4f{1, 1, 1, 1}));
}

// A search returns the lowest slot that is off, or -1 when there is no map or all four are on.
// Switching a slot on is what makes the next search move past it.
TEST_F(MapLights, DynamicSlotsAreHandedOutInOrder) {
    EXPECT_EQ(-1, Vorn::QIBFindSpareDynamicLight()); // no map
    const std::uint32_t map = PlaceMap({});
    const Vec4f where{1, 2, 3, 40}, colour{0.5f, 0.5f, 0.5f, 1};
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(slot, Vorn::QIBFindSpareDynamicLight());
        Vorn::QIBSetDynamicLightStatus(slot, true, where, colour);
    }
    EXPECT_EQ(-1, Vorn::QIBFindSpareDynamicLight());
    TMap m(map);
    // Reads slot 2 straight from the map record: the position's fourth component is at byte 12 of
    // the slot and the colour starts at byte 16.
    EXPECT_EQ(40.0f, m.ReadFloat(TMap::kDynamicLightsAt + 2 * TMap::kDynamicLightBytes + 12));
    EXPECT_EQ(0.5f, m.ReadFloat(TMap::kDynamicLightsAt + 2 * TMap::kDynamicLightBytes + 16));
    // Slots 0, 1 and 3 stay on, so the next search has to come back to the gap at 2 and not go on
    // past the last slot.
    Vorn::QIBSetDynamicLightStatus(2, false, where, colour);
    EXPECT_EQ(2, Vorn::QIBFindSpareDynamicLight());
    // Slots outside 0 to 3 write nothing (slot 4 would be the bytes after
    // the slots).
    const std::uint32_t after = m.Read32(TMap::kDynamicLightsAt + 4 * TMap::kDynamicLightBytes);
    for (int slot : {-1, 4}) Vorn::QIBSetDynamicLightStatus(slot, true, where, colour);
    EXPECT_EQ(after, m.Read32(TMap::kDynamicLightsAt + 4 * TMap::kDynamicLightBytes));
    // This word would be the end of a slot -1. PlaceMap cleared the record, so it must still be
    // zero.
    EXPECT_EQ(0u, m.Read32(TMap::kDynamicLightsAt - 4));
}

// Each light kind is checked through its own channel. The test points are chosen so that distances
// come out as round numbers.
TEST_F(MapLights, BrightnessAtPoint) {
    // Point light at x 500, peak 100, falloff 1/10000; spot above the origin
    // looking down.
    PlaceMap({Directional("Sun", 0.25f, 0), Point("LampA", 500.0f, 100.0f, 1.0f / 10000.0f, 1), Spot("SpotB", 2)});
    // At the peak distance plus 0.75 x radius: the full colour.
    Vec4f c = Vorn::QIBBrightnessAtPoint(Vec4f{500.0f - 100.0f - 0.75f * 8.0f, 0.0f, 0.0f, 0.0f}, 8.0f);
    // The directional light adds its 0.25 wherever the point is; distance plays no part in it.
    EXPECT_FLOAT_EQ(0.25f, c.x);
    EXPECT_FLOAT_EQ(1.0f, c.y);
    // 50 further: a = 1 - 2500/10000 = 0.75, green 0.5625.
    c = Vorn::QIBBrightnessAtPoint(Vec4f{350.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    // The point is 150 from the lamp, 50 past the peak distance. The factor a = 0.75 is applied
    // squared, hence 0.5625 and not 0.75.
    EXPECT_FLOAT_EQ(0.5625f, c.y);
    // Blocked: only the directional light.
    collision.blocked = true;
    // The wall stands between the point at 400 and the lamp at 500. At that distance of 100 the
    // lamp would otherwise give full green, so the zero comes from the ray cast alone.
    collision.wallX = 450.0f;
    c = Vorn::QIBBrightnessAtPoint(Vec4f{400.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, c.y);
    EXPECT_FLOAT_EQ(0.25f, c.x);
    collision.blocked = false;
    // The spot: straight below at distance 100 (between 50 and 150, inside
    // the inner cone): 1 - (50/100)^2 = 0.75.
    c = Vorn::QIBBrightnessAtPoint(Vec4f{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_FLOAT_EQ(0.75f, c.z);
    // Past the outer range: nothing from the spot.
    c = Vorn::QIBBrightnessAtPoint(Vec4f{0.0f, 0.0f, -60.0f, 0.0f}, 0.0f);
    // From z -60 the spot at z 100 is 160 away, past the outer range of 150, though the point is
    // still on the cone's axis.
    EXPECT_FLOAT_EQ(0.0f, c.z);
}

// Brightness adds up the lights of both map slots, so red is 0.25 + 0.5 = 0.75 at both points,
// while the light numbering covers the first slot alone.
TEST_F(MapLights, BrightnessSumsBothMapSlotsAndNarrowsAtTheConeEdge) {
    PlaceMap({Directional("Sun", 0.25f, 0), Spot("SpotB", 2)});
    PlaceMap({Directional("Moon", 0.5f, 0)}, 1);
    EXPECT_EQ(2, Vorn::QIBGetNumLights()); // the first map's lights only
    // From (75, 0, 0) the spot is 125 away with cosine 100 / 125 = 0.8, so both fades apply:
    // 0.4375 x 0.75. From (80, 0, 60) it is about 89.4 away, well within range, with cosine 40 /
    // 89.4 = 0.447, so the cone alone rules it out.
    const struct {
        Vec4f point;
        float red, blue;
    } cases[] = {
        // Between the ranges and between the cones: distance 125, cosine
        // 0.8: (1 - (75/100)^2) x (0.8 - 0.5) / (0.9 - 0.5).
        {{75.0f, 0.0f, 0.0f, 0.0f}, 0.75f, 0.4375f * 0.75f},
        // Outside the outer cone (cosine 0.447): nothing from the spot.
        {{80.0f, 0.0f, 60.0f, 0.0f}, 0.75f, 0.0f},
    };
    for (const auto& c : cases) {
        const Vec4f got = Vorn::QIBBrightnessAtPoint(c.point, 0.0f);
        EXPECT_FLOAT_EQ(c.red, got.x) << c.point.x;
        EXPECT_NEAR(c.blue, got.z, 1e-5f) << c.point.x;
    }
}

// Without a collision manager the result is black as a whole: even the directional light, which a
// wall does not block, is left out.
TEST_F(MapLights, BrightnessWithoutCollisionManagerIsBlack) {
    PlaceMap({Directional("Sun", 0.25f, 0), Point("LampA", 0.0f, 0.0f, 0.0f, 1)});
    Vorn::theVornInternal.Finalise();
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    GameData = &data;
    const Vec4f c = Vorn::QIBBrightnessAtPoint(Vec4f{0, 0, 0, 0}, 0.0f);
    EXPECT_TRUE(c == (Vec4f{0, 0, 0, 0}));
}

// LampA sits on the tested point with no falloff, so it would give full green if the walk reached
// it. Zero green therefore shows that the walk gave up.
TEST_F(MapLights, LoopingOrDamagedTreeEndsWithNoPointLights) {
    const std::uint32_t map = PlaceMap({Point("LampA", 0.0f, 0.0f, 0.0f, 1)});
    TMap m(map);
    // A tree node is 44 bytes: 12 bytes of its own data, then eight 32-bit child links. The loops
    // below overwrite all eight, so the walk meets the damage whichever child it picks.
    const std::uint32_t root = m.Read32(TMap::kLightTreeAt);
    // Every child of the root links back to the root.
    for (std::uint32_t i = 0; i < 8; ++i) TMap(root, 44).Write32(12 + 4 * i, root);
    Vec4f c = Vorn::QIBBrightnessAtPoint(Vec4f{0, 0, 0, 0}, 0.0f);
    EXPECT_EQ(0.0f, c.y);
    // The loop was cut off before a light was reached, so no ray was cast.
    EXPECT_EQ(0, collision.casts);
    // A leaf that claims more lights than the map has.
    const std::uint32_t leaf = root + 48;
    for (std::uint32_t i = 0; i < 8; ++i) TMap(root, 44).Write32(12 + 4 * i, leaf | 1u);
    TMap(leaf, 8).Write32(0, 5);
    c = Vorn::QIBBrightnessAtPoint(Vec4f{0, 0, 0, 0}, 0.0f);
    EXPECT_EQ(0.0f, c.y);
    // A null link.
    for (std::uint32_t i = 0; i < 8; ++i) TMap(root, 44).Write32(12 + 4 * i, 0);
    c = Vorn::QIBBrightnessAtPoint(Vec4f{0, 0, 0, 0}, 0.0f);
    EXPECT_EQ(0.0f, c.y);
}

// The light manager over the same map.
TEST_F(MapLights, MapLightsSwitchTheirColourEntry) {
    // Colour entry 4 is where the lamp's state can be seen: its scaled colour while on, zeros when
    // it is switched off or its multiplier is 0.
    PlaceMap({Point("LampA", 500.0f, 0.0f, 0.0f, 4)});
    Vorn::LightManager lights;
    Vorn::MapLight record;
    Vorn::QIBGetLight(0, record);
    lights.CreateMapLight(&record, 0);
    Vorn::ILight* lamp = lights.GetLightByName("LampA");
    ASSERT_NE(nullptr, lamp);
    EXPECT_EQ(nullptr, lights.GetLightByName("LampB"));
    EXPECT_EQ(nullptr, lights.GetLightByName(nullptr));
    // Intensity 2, colour (0, 255, 0, 255): on = colour x 2 x 0.25.
    EXPECT_FLOAT_EQ(0.5f, Vorn::qibLightColours[4].y);
    lamp->SetActive(false);
    EXPECT_TRUE(Vorn::qibLightColours[4] == (Vec4f{0, 0, 0, 0}));
    lamp->SetActive(true);
    EXPECT_FLOAT_EQ(0.5f, Vorn::qibLightColours[4].y);
    lamp->SetMultiplier(0.0f);
    // The lamp is still active here; a multiplier of 0 clears all four components, the fourth
    // included.
    EXPECT_TRUE(Vorn::qibLightColours[4] == (Vec4f{0, 0, 0, 0}));
    EXPECT_EQ(1, lights.GetNumberOfLights());
    EXPECT_EQ(nullptr, lights.GetLightNum(1));
    EXPECT_EQ(lamp, lights.GetLightNum(0));
}

// A dynamic light takes a slot when it is made and keeps -1 if none is free. The caller owns these
// lights and must delete them, since the manager does not list them.
TEST_F(MapLights, DynamicLightsTakeFourSlots) {
    PlaceMap({});
    Vorn::LightManager lights;
    std::vector<Vorn::WrappedLight*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(static_cast<Vorn::WrappedLight*>(lights.CreateOmni(MathLib::Vec3f{float(i), 0, 0}, 10.0f)));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i, made[std::size_t(i)]->GetColourSlot());
    EXPECT_EQ(-1, made[4]->GetColourSlot());
    EXPECT_EQ(0, lights.GetNumberOfLights()); // dynamic lights are not listed
    // Switching off gives the slot back at once. The fifth light, made without a slot, then gets
    // slot 1 when it is switched on again.
    made[1]->SetActive(false);
    EXPECT_EQ(-1, made[1]->GetColourSlot());
    made[4]->SetActive(true);
    EXPECT_EQ(1, made[4]->GetColourSlot());
    // Deleting an active light frees its slot.
    delete made[2];
    EXPECT_EQ(2, Vorn::QIBFindSpareDynamicLight());
    for (std::size_t i : {0u, 1u, 3u, 4u}) delete made[i];
    EXPECT_EQ(0, Vorn::QIBFindSpareDynamicLight());
}

TEST_F(MapLights, ManagerDefaultsAndReset) {
    Vorn::LightManager lights;
    EXPECT_EQ(Vorn::Colour(191, 191, 191, 255), lights.GetAmbient());
    lights.SetAmbient(Vorn::Colour(1, 2, 3, 4));
    lights.SetAmbientBumpmapAdjustment(3.0f);
    // The adjustment is limited on setting: 3.0 is kept as 1.0.
    EXPECT_EQ(1.0f, lights.GetAmbientBumpmapAdjustment());
    lights.SetGlobalSelfShadowCutoff(-4.0f);
    // A registered light with an ID, and a dynamic one that has no entry.
    Vorn::MapLight record;
    record.name = "Far";
    record.kind = 1;
    record.pointRecord = 1;
    // The second argument is the light's ID and also its index in the list, so an ID of 3 makes
    // the list four long with nulls at 0 to 2.
    lights.CreateMapLight(&record, 3);
    EXPECT_EQ(4, lights.GetNumberOfLights());
    EXPECT_EQ(nullptr, lights.GetLightNum(0));
    Vorn::WrappedLight dynamic(MathLib::Vec3f{0, 0, 0}, 5.0f);
    lights.RegisterLight(&dynamic);
    EXPECT_EQ(4, lights.GetNumberOfLights());
    // The walk visits gaps as nulls.
    EXPECT_EQ(nullptr, lights.GetFirstLight());
    EXPECT_EQ(nullptr, lights.GetNextLight());
    EXPECT_EQ(nullptr, lights.GetNextLight());
    // The walk returns null for the gaps 0 to 2, then this light, then null again past the end. A
    // null therefore does not mark the end; a caller has to count against GetNumberOfLights.
    Vorn::ILightInternal* far = lights.GetNextLight();
    EXPECT_EQ(nullptr, lights.GetNextLight());
    EXPECT_EQ(far, lights.GetLightNumInternal(3));
    ASSERT_NE(nullptr, far);
    // About two pi, a full circle: a light that is not a spot reports a cone open in all
    // directions and refuses to change it.
    EXPECT_EQ(6.283186f, far->GetSpotlightCone());
    EXPECT_TRUE(far->GetSpotlightDirection() == (MathLib::Vec3f{0.0f, 0.0f, -1.0f}));
    EXPECT_FALSE(far->SetSpotlightCone(1.0f));
    EXPECT_STREQ("Far", far->GetLightName());
    EXPECT_STREQ("", dynamic.GetLightName());
    EXPECT_EQ(Vorn::Colour(1, 2, 3, 4), lights.CalculateAmbienceAtPoint(MathLib::Vec3f{0, 0, 0}));
    lights.Reset();
    EXPECT_EQ(0, lights.GetNumberOfLights());
    EXPECT_EQ(Vorn::Colour(191, 191, 191, 255), lights.GetAmbient());
    EXPECT_EQ(0.5f, lights.GetAmbientBumpmapAdjustment());
    // The self shadow cutoff survives a reset, unlike the ambient colour, its bump map adjustment
    // and the list of lights.
    EXPECT_EQ(-4.0f, lights.GetGlobalSelfShadowCutoff());
}

TEST_F(MapLights, AWrappedLightThroughTheGameInterface) {
    // What a light keeps and what it refuses, as the game's code sees it.
    Vorn::LightManager lights;
    // The caller owns the light. No map is placed in this test, so there is no slot to take, yet
    // the light still reports itself as active.
    std::unique_ptr<Vorn::ILight> light(lights.CreateOmni(MathLib::Vec3f{1, 2, 3}, 7.0f));
    EXPECT_TRUE(light->IsActive());
    EXPECT_EQ(Vorn::Colour(255, 255, 255, 255), light->GetColour());
    EXPECT_EQ(7.0f, light->GetAttenuation());
    EXPECT_TRUE(light->SetAttenuation(9.0f));
    EXPECT_EQ(9.0f, light->GetAttenuation());
    // Refused settings return false and leave the value as it was, so each one is followed by a
    // read.
    EXPECT_FALSE(light->SetSpecular(true));
    EXPECT_FALSE(light->IsSpecularOn());
    EXPECT_FALSE(light->SetLightID(4));
    EXPECT_EQ(-1, light->GetLightID());
    EXPECT_FALSE(light->SetSpotlightDirection(MathLib::Vec3f{1, 0, 0}));
    EXPECT_TRUE(light->GetSpotlightDirection() == (MathLib::Vec3f{0.0f, 0.0f, -1.0f}));
    EXPECT_FALSE(light->SetLightName("Renamed"));
    EXPECT_STREQ("", light->GetLightName());
    light->CastShadows(true);
    EXPECT_FALSE(light->IsCastingShadows());
    light->SetMatrix(MathLib::Matrix{});
    // Addresses are compared: the light stores no matrix of its own and hands out the shared
    // identity.
    EXPECT_EQ(&MathLib::Matrix::_identity, &light->GetMatrix());
}

TEST_F(MapLights, DistanceOverlapAndShadow) {
    Vorn::WrappedLight light(MathLib::Vec3f{10, 0, 0}, 5.0f);
    // Distance is measured in radii: 10 units away with a radius of 5 gives 2.
    EXPECT_FLOAT_EQ(2.0f, light.Distance(Vec4f{0, 0, 0, 1}));
    EXPECT_TRUE(light.Overlap(MathLib::BBox3(MathLib::Vec3f{4, -1, -1}, MathLib::Vec3f{6, 1, 1})));
    // The light's sphere spans x 5 to 15. The first box reaches x 6 and touches it; this one ends
    // at x 2, 8 units from the centre.
    EXPECT_FALSE(light.Overlap(MathLib::BBox3(MathLib::Vec3f{-2, -1, -1}, MathLib::Vec3f{2, 1, 1})));
    EXPECT_FALSE(light.IsShadowed(Vec4f{0, 0, 0, 1}));
    collision.blocked = true;
    collision.wallX = 5.0f;
    EXPECT_TRUE(light.IsShadowed(Vec4f{0, 0, 0, 1}));
    // Without an engine collision manager nothing is shadowed.
    Vorn::theVornInternal.Finalise();
    Vorn::InitialiseVorn(Vorn::VornInitBlock());
    GameData = &data;
    // The same light now gives another answer, so the collision manager is looked up at each query
    // and not kept from construction.
    EXPECT_FALSE(light.IsShadowed(Vec4f{0, 0, 0, 1}));
}

// The haze settings of the running back end.
class Haze : public ::testing::Test {
protected:
    // The back end has to be started first, since the haze object is reached through its renderer.
    // The settings are reset before and after each test because TearDown leaves the back end
    // running.
    void SetUp() override {
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        GameData->mRenderer->mHaze->Reset();
        postfx::ResetForTest();
    }
    void TearDown() override {
        GameData->mRenderer->mHaze->Reset();
        postfx::ResetForTest();
    }
};

TEST_F(Haze, StartValues) {
    EXPECT_FALSE(Vorn::QIBIsFogEnabled());
    EXPECT_FALSE(Vorn::QIBIsDepthOfFieldEnabled());
    EXPECT_EQ(0.85f, Vorn::QIBGetGlowCutoff());
    EXPECT_EQ(0xCu, Vorn::QIBGetDHMFlags());
    float start = 0, maximum = 0;
    Vorn::QIBDHMGetFogParameters(start, maximum);
    EXPECT_EQ(50.0f, start);
    EXPECT_EQ(500.0f, maximum);
    int r = -1, g = -1, b = -1, a = -1;
    Vorn::QIBDHMFogGetColour(r, g, b, a);
    EXPECT_EQ(0, r);
    EXPECT_EQ(128, a);
    EXPECT_EQ(128, Vorn::QIBGetDHMFogMaximumIntensity());
}

TEST_F(Haze, SwitchesRaiseTheirFlags) {
    const std::uint32_t base = 0xCu;
    // Each entry is a call and the full flag word expected afterwards. The lambdas capture
    // nothing, which is what lets them convert to plain function pointers.
    const struct {
        void (*call)();
        std::uint32_t flags;
    } cases[] = {
        {[] { Vorn::QIBDisableDHMUpdateCamera(); Vorn::QIBDHMDisableFog(); }, base},
        {[] { Vorn::QIBDisableDHMUpdateCamera(); Vorn::QIBDHMEnableFog(); }, base | 0x1},
        {[] { Vorn::QIBEnableDHMDepthofField(); }, base | 0x2},
        {[] { Vorn::QIBDisableDHMUpdateWobble(); }, 0x8},
        {[] { Vorn::QIBEnableDHMUpdateFogPalette(); }, base | 0x10},
        {[] { Vorn::QIBEnableDHMUpdateDepthOfFieldPalette(); }, base | 0x20},
        {[] { Vorn::QIBEnableDHMDepthOfFieldFar(); }, base | 0x40},
        {[] { Vorn::QIBDisableDHMUpdateCamera(); Vorn::QIBDHMSetFogParameters(10, 20); }, base | 0x10},
        {[] { Vorn::QIBDisableDHMUpdateCamera(); Vorn::QIBDHMSetDepthOfFieldParameters(1, 2); }, base | 0x10},
        {[] { Vorn::QIBDHMFogSetColour(1, 2, 3, 4); }, base | 0x10},
        {[] { Vorn::QIBSetGlowCutoff(0.0f); }, base | 0x80},
        {[] { Vorn::QIBSetGlowCutoff(-0.5f); }, base},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Flags add up from call to call, so each case has to begin from the start value 0xC.
        GameData->mRenderer->mHaze->Reset();
        cases[i].call();
        EXPECT_EQ(cases[i].flags, Vorn::QIBGetDHMFlags()) << "case " << i;
    }
    // Left over from the last case: a negative cutoff is stored although it raises no flag, so
    // that case must stay last.
    EXPECT_EQ(-0.5f, Vorn::QIBGetGlowCutoff());
    Vorn::QIBDHMSetDepthOfFieldParameters(3.0f, 4.0f);
    float s = 0, m = 0;
    Vorn::QIBDHMGetDepthOfFieldParameters(s, m);
    EXPECT_EQ(3.0f, s);
    EXPECT_EQ(4.0f, m);
    Vorn::QIBDHMFogSetColour(300, 2, 3, 4); // truncated to a byte
    int r = 0, g = 0, b = 0, a = 0;
    Vorn::QIBDHMFogGetColour(r, g, b, a);
    EXPECT_EQ(44, r);
}

// The first argument is a mask with one bit per quarter: 1 | 2 selects quarters 0 and 1, 4 selects
// quarter 2 and 8 selects quarter 3.
TEST_F(Haze, QuarterEffectBytes) {
    Vorn::QIBFxSetTint(1 | 2, 10, 20, 30);
    for (int q = 0; q < 2; ++q) {
        // Tints are stored with 15 added, so 10, 20 and 30 become 25, 35 and 45.
        EXPECT_EQ(25, gFullScreenFx.quarter[q].tint[0]);
        EXPECT_EQ(35, gFullScreenFx.quarter[q].tint[1]);
        EXPECT_EQ(45, gFullScreenFx.quarter[q].tint[2]);
    }
    EXPECT_NE(25, gFullScreenFx.quarter[2].tint[0]);
    Vorn::QIBFxSetTint(8, char(250), 0, 0);
    // The sum wraps within a byte: 250 + 15 = 265, less 256, is 9.
    EXPECT_EQ(9, gFullScreenFx.quarter[3].tint[0]);
    // The stored byte falls as the amount rises: 0.0 gives 0x80 and 1.0 gives 25.
    Vorn::QIBFxSetMotionBlur(4, 0.0f);
    EXPECT_EQ(0x80, gFullScreenFx.blur[2]);
    Vorn::QIBFxSetMotionBlur(4, 1.0f);
    EXPECT_EQ(25, gFullScreenFx.blur[2]);
    char q[4] = {1, 2, 3, 4};
    Vorn::SetQuarterValue(2 | 8, 9, q[0], q[1], q[2], q[3]);
    EXPECT_EQ((std::vector<char>{1, 9, 3, 9}), std::vector<char>(q, q + 4));
}

TEST_F(Haze, GammaTableHandOver) {
    int table[256] = {};
    Vorn::QIBGammaSetClutPointer(table);
    EXPECT_EQ(table, GameData->mRenderer->mClut);
    // Cleared first, so that the true below can only come from the update call.
    GameData->mRenderer->mClutDirty = false;
    Vorn::QIBGammaUpdateCLUT();
    EXPECT_TRUE(GameData->mRenderer->mClutDirty);
    // The renderer keeps the pointer and not a copy, so it has to be dropped before the local
    // table goes out of scope.
    Vorn::QIBGammaSetClutPointer(nullptr);
}

} // namespace
