// The map record view: little-endian fields at their offsets, nothing read
// or written past the bytes the record has.
#include <gtest/gtest.h>

#include <cstring>

#include "backend/map.h"
#include "platform/hw/Bus.h"

namespace {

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
    BusBlock b(TMap::kRecordBytes);
    TMap map(b.Address());
    EXPECT_EQ(TMap::kRecordBytes, map.Bytes());
    ASSERT_TRUE(map.Write32(TMap::kCurrentRegionAt, 0x11223344u));
    const std::uint8_t le[4] = {0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(le, b.p + 12, 4));
    EXPECT_EQ(0x11223344u, map.CurrentRegion());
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
    EXPECT_FALSE(map.Write8(TMap::kRecordBytes, 1));
}

TEST(MapRecord, AShortRecordKeepsItsNeighbours) {
    BusBlock b(TMap::kRecordBytes + 16);
    const std::uint32_t bytes = 64;
    TMap::Remember(b.Address(), bytes);
    TMap map(b.Address());
    EXPECT_EQ(bytes, map.Bytes());
    bool flags[2] = {false, true};
    map.SetPortalInfo(2, flags);
    // The settings are kept beside the record; the bytes past it stay.
    EXPECT_EQ(2, map.PortalCount());
    EXPECT_EQ(flags, map.PortalFlags());
    EXPECT_FALSE(map.PortalOpen(0));
    for (std::size_t i = bytes; i < b.size; ++i) ASSERT_EQ(0xAB, b.p[i]) << i;
    EXPECT_EQ(0u, map.Read32(TMap::kPortalCountAt));
    EXPECT_FALSE(map.Write32(bytes - 2, 0));
    TMap::Forget(b.Address());
    EXPECT_FALSE(TMap::Remembered(b.Address()));
    // Address 0 and addresses outside bus memory are no record.
    EXPECT_FALSE(TMap(0).Has(0, 4));
    EXPECT_EQ(0u, TMap(platform::hw::kBusMemorySize - 8).Read32(TMap::kPortalCountAt));
}
