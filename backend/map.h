// The static map of a level: the TMap record that a package brings, seen
// through its bus address. The record stays in package memory as the
// package laid it out; this view reads and writes its fields one by one,
// little-endian, and never past the bytes the record has.
#pragma once

#include <cstdint>
#include <vector>

#include "Components/MathLib/vector.h"

class TRenderer;

class TMap {
public:
    // Byte offsets of the record's fields.
    static constexpr std::uint32_t kUseRegionsAt = 0;
    static constexpr std::uint32_t kRegionCountAt = 4;
    static constexpr std::uint32_t kRegionsAt = 8;
    static constexpr std::uint32_t kCurrentRegionAt = 12;
    static constexpr std::uint32_t kAmbientColourAt = 16;
    static constexpr std::uint32_t kDirectionalLightCountAt = 32;
    static constexpr std::uint32_t kDirectionalLightsAt = 36;
    static constexpr std::uint32_t kPointLightCountAt = 40;
    static constexpr std::uint32_t kPointLightsAt = 44;
    static constexpr std::uint32_t kSpotLightCountAt = 48;
    static constexpr std::uint32_t kSpotLightsAt = 52;
    static constexpr std::uint32_t kDynamicLightsAt = 64;
    static constexpr std::uint32_t kLightTreeAt = 256;
    static constexpr std::uint32_t kPortalFlagsAt = 260;
    static constexpr std::uint32_t kPortalCountAt = 264;
    static constexpr std::uint32_t kRecordBytes = 268;

    // The four dynamic lights: 48 bytes each (position and range, colour,
    // enabled byte).
    static constexpr int kDynamicLightCount = 4;
    static constexpr std::uint32_t kDynamicLightBytes = 48;
    static constexpr std::uint32_t kLightColourAt = 16;
    static constexpr std::uint32_t kLightEnabledAt = 32;

    // The record at a bus address. A map in a slot is known with the bytes
    // its package holds for it; any other is taken as a whole record.
    explicit TMap(std::uint32_t address);
    // The record with `bytes` bytes available (a shorter one lacks the
    // fields past its end: they read as 0 and are not written).
    TMap(std::uint32_t address, std::uint32_t bytes);

    std::uint32_t Address() const { return mAddress; }
    // Bytes of the record that can be read and written.
    std::uint32_t Bytes() const { return mBytes; }
    bool Has(std::uint32_t offset, std::uint32_t length) const;

    // Raw fields: 0 when the field lies outside the record.
    std::uint32_t Read32(std::uint32_t offset) const;
    float ReadFloat(std::uint32_t offset) const;
    std::uint8_t Read8(std::uint32_t offset) const;
    // False (nothing written) when the field lies outside the record.
    bool Write32(std::uint32_t offset, std::uint32_t value);
    bool WriteFloat(std::uint32_t offset, float value);
    bool Write8(std::uint32_t offset, std::uint8_t value);

    // `mUseRegions`, `mRegionCount`, `mRegions`, `mCurrentRegion`.
    bool UseRegions() const { return Read32(kUseRegionsAt) != 0; }
    std::uint32_t RegionCount() const { return Read32(kRegionCountAt); }
    std::uint32_t Regions() const { return Read32(kRegionsAt); }
    std::uint32_t CurrentRegion() const { return Read32(kCurrentRegionAt); }
    void SetCurrentRegion(std::uint32_t region) { Write32(kCurrentRegionAt, region); }
    // `mAmbientColour`: RGBA floats.
    MathLib::Vec4f AmbientColour() const;

    // Draws the regions visible from the camera's region (every region when
    // regions are not used) with the 256 light colours and the light scale.
    void DrawMap(TRenderer* renderer, MathLib::Vec4f* lightColours, float lightScale);
    // Multiplies the picture of the renderer's current view by the light
    // buffer, channel by channel (the grey palette at block 0x3504). Done once
    // a frame, after the last map is drawn: the blend's copy pass overwrites
    // the light buffer's blue and alpha, so a second multiply would darken
    // what was drawn before with a spoilt buffer. Field mode has no light
    // buffer (none); without the accumulation buffer it lies at page 180.
    static void MultiplyByLightBuffer(TRenderer* renderer);
    static constexpr long kLightPalette = 0x3504;
    // Profiling: while a list is given, every mesh packet the map drawing
    // sends (bus addresses of immediate meshes, deferred meshes queued for
    // the draw-later bucket and light-map passes) is added to it; null stops.
    static void RecordSentPackets(std::vector<std::uint32_t>* list);
    // The region (bus address) that holds the point: first among those
    // visible from `previous`, then among all of the map's; 0 when none.
    std::uint32_t GetUpdatedRegion(std::uint32_t previous, MathLib::Vec4f const& point) const;
    // True when the address is one of the records of the region array.
    bool IsRegion(std::uint32_t region) const;

    // Checks a map entering a slot against its layer's data block
    // [blockStart, blockEnd): every array (regions, their placed models and
    // visible lists, the light tables) lies inside it, every visible entry
    // is one of this map's regions and every placed model's model record
    // lies inside it. False with the reason in `why` otherwise.
    bool Validate(std::uint32_t blockStart, std::uint32_t blockEnd, const char** why) const;

    // The portal settings: `mPortalCount` entries of `mPortalFlags`.
    //
    // The flags are a host array of bools (the renderer allocates them on
    // the C heap), and a host pointer does not fit the record's 32-bit
    // field. So the record holds the count at 264 and, at 260, the flags'
    // bus address when the array lies in bus memory (0 otherwise); the
    // native pointer of a map in a slot is kept in a host-side table of
    // this unit, beside the record's size, and forgotten when the map
    // leaves its slot.
    void SetPortalInfo(int count, bool* flags);
    int PortalCount() const;
    // The array last given to this map while in a slot; for any other map,
    // the array at the record's bus address when there is one.
    bool* PortalFlags() const;
    // The portal test of a placed model: open when the index is negative,
    // not below the count, when there are no flags, or when its flag is set.
    bool PortalOpen(int portal) const;

    // A map enters a map slot with the bytes its package holds for it, and
    // leaves it (its layer stops). Forget(0) and ForgetAll are harmless.
    static void Remember(std::uint32_t address, std::uint32_t bytes);
    static void Forget(std::uint32_t address);
    static void ForgetAll();
    // True while the map is in the host-side table (tests).
    static bool Remembered(std::uint32_t address);

private:
    std::uint8_t* Field(std::uint32_t offset, std::uint32_t length) const;

    std::uint32_t mAddress = 0;
    std::uint32_t mBytes = 0;
};

// A model placed in the static map (20 bytes, in package memory): the centre
// of its bounding sphere in units of 1/256, its portal and the bus address of
// its model record (whose first 16 bytes are the model's bounding sphere).
struct TMapModel {
    std::int32_t mX;
    std::int32_t mY;
    std::int32_t mZ;
    std::int16_t mPortal;
    std::uint16_t mReserved;
    std::uint32_t mModel;
};
static_assert(sizeof(TMapModel) == 20, "a placed map model is 20 bytes");

// One region of the map (96 bytes in package memory), seen through its bus
// address: four bounding planes, its placed models and the regions visible
// from it. A record that does not lie in bus memory reads as empty.
class TRegion {
public:
    static constexpr std::uint32_t kBytes = 96;
    static constexpr std::uint32_t kModelCountAt = 64;
    static constexpr std::uint32_t kModelsAt = 68;
    static constexpr std::uint32_t kVisibleCountAt = 72;
    static constexpr std::uint32_t kVisibleAt = 76;

    explicit TRegion(std::uint32_t address) : mAddress(address) {}
    std::uint32_t Address() const { return mAddress; }
    bool Valid() const;

    MathLib::Vec4f Plane(int i) const;
    std::uint32_t ModelCount() const;
    std::uint32_t Models() const;
    std::uint32_t VisibleCount() const;
    std::uint32_t Visible() const;
    // Entry i of the visible list (0 when it cannot be read).
    std::uint32_t VisibleRegion(std::uint32_t i) const;
    // Placed model i (false when it cannot be read).
    bool Model(std::uint32_t i, TMapModel& out) const;

    // a.x + b.y + c.z + d >= 0 for all four planes (on a plane is inside).
    bool Contains(MathLib::Vec4f const& point) const;

    // Draws the region's placed models: geometry, deferred meshes, the
    // light-map pass and the dynamic lights of the map.
    void DrawMap(TRenderer* renderer, TMap const* map, MathLib::Vec4f* lightColours, float lightScale) const;

private:
    std::uint32_t Word(std::uint32_t offset) const;
    std::uint32_t mAddress;
};

// The light-colour byte of a lighting pass: trunc(Clamp(0, c x k, 255)).
std::uint32_t LightByte(float channel, float k);
// The colour word of a lighting pass (R, G, B bytes, then 0).
std::uint32_t LightColourWord(MathLib::Vec4f const& colour, float k);
