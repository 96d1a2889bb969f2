// The static map record of a level: field access and the portal settings.
#include "backend/map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Components/Algorithms/Boundary"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/models.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/host/Console.h"
#include "platform/hw/Bus.h"

namespace {

// A map in a map slot: the bytes its package holds for the record and the
// portal settings last given to it (the flags as the host pointer).
struct KnownMap {
    // Bus address of the record and the key of the table. Remember keeps 0 out, so Find can treat
    // 0 as no map.
    std::uint32_t address;
    // Capped at kRecordBytes by Remember, so a TMap built from this entry does not reach past the
    // 268 known bytes.
    std::uint32_t bytes;
    // Kept as given, even when negative; PortalOpen then finds each index out of range and answers
    // open.
    int count;
    // Borrowed, not owned: the array has to stay alive until the map is forgotten or gets other
    // flags, since PortalOpen reads it on demand.
    bool* flags;
};

// Built on first use, so it does not depend on the order in which static objects are initialised.
// Remember updates an existing entry in place, which keeps one entry per address.
std::vector<KnownMap>& Table() {
    static std::vector<KnownMap> table;
    return table;
}

// The result points into the vector, so it is good only until the next Remember, Forget or
// ForgetAll. Use it at once and do not store it.
KnownMap* Find(std::uint32_t address) {
    if (!address) return nullptr;
    for (KnownMap& m : Table())
        if (m.address == address) return &m;
    return nullptr;
}

} // namespace

// The size is looked up once, here. A TMap built before its address is remembered keeps the full
// 268 bytes, whereas the portal methods search the table again at each call.
TMap::TMap(std::uint32_t address) : mAddress(address) {
    const KnownMap* known = Find(address);
    mBytes = known ? known->bytes : kRecordBytes;
}

TMap::TMap(std::uint32_t address, std::uint32_t bytes) : mAddress(address), mBytes(bytes) {}

bool TMap::Has(std::uint32_t offset, std::uint32_t length) const { return Field(offset, length) != nullptr; }

// Every raw read and write goes through this bounds test. The sum is taken in 64 bits so that a
// huge offset cannot wrap round to a small one. With a record of 260 bytes, offset 256 and length
// 4 just fit (260), while the portal flags at 260 need 264 and give null.
std::uint8_t* TMap::Field(std::uint32_t offset, std::uint32_t length) const {
    if (!mAddress || std::uint64_t(offset) + length > mBytes) return nullptr;
    return platform::hw::BusPointer(mAddress + offset, length);
}

// Built byte by byte, so neither the host's byte order nor the alignment of the record matters. A
// result of 0 may mean a stored zero or a missing field; Has tells them apart.
std::uint32_t TMap::Read32(std::uint32_t offset) const {
    const std::uint8_t* p = Field(offset, 4);
    if (!p) return 0;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float TMap::ReadFloat(std::uint32_t offset) const { return std::bit_cast<float>(Read32(offset)); }

std::uint8_t TMap::Read8(std::uint32_t offset) const {
    const std::uint8_t* p = Field(offset, 1);
    return p ? *p : 0;
}

// Lowest byte first, the mirror of Read32: 0x12345678 is stored as 78 56 34 12.
bool TMap::Write32(std::uint32_t offset, std::uint32_t value) {
    std::uint8_t* p = Field(offset, 4);
    if (!p) return false;
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(value >> (8 * i));
    return true;
}

bool TMap::WriteFloat(std::uint32_t offset, float value) { return Write32(offset, std::bit_cast<std::uint32_t>(value)); }

bool TMap::Write8(std::uint32_t offset, std::uint8_t value) {
    std::uint8_t* p = Field(offset, 1);
    if (!p) return false;
    *p = value;
    return true;
}

MathLib::Vec4f TMap::AmbientColour() const {
    MathLib::Vec4f c;
    c.x = ReadFloat(kAmbientColourAt);
    c.y = ReadFloat(kAmbientColourAt + 4);
    c.z = ReadFloat(kAmbientColourAt + 8);
    c.w = ReadFloat(kAmbientColourAt + 12);
    return c;
}

// The settings go to two places: the host table, which keeps the full pointer, and the record's
// 32-bit fields. On a short record the two writes do nothing, but a map in the table still has its
// settings.
void TMap::SetPortalInfo(int count, bool* flags) {
    if (KnownMap* known = Find(mAddress)) {
        known->count = count;
        known->flags = flags;
    }
    Write32(kPortalCountAt, static_cast<std::uint32_t>(count));
    Write32(kPortalFlagsAt, platform::hw::BusAddress(flags));
}

// The table entry wins over the record's field. The cast makes a stored 0xFFFFFFFF read as -1,
// which PortalFlags and PortalOpen take as no portals.
int TMap::PortalCount() const {
    if (const KnownMap* known = Find(mAddress)) return known->count;
    return static_cast<std::int32_t>(Read32(kPortalCountAt));
}

// For a map in the table the pointer comes back as it was given, null included, whatever the count
// is. The count matters only on the other path, where it sets how many bytes must be readable.
bool* TMap::PortalFlags() const {
    if (const KnownMap* known = Find(mAddress)) return known->flags;
    std::uint32_t at = Read32(kPortalFlagsAt);
    int count = PortalCount();
    if (!at || count <= 0) return nullptr;
    // An array in bus memory the renderer filled with bools (0 or 1).
    return reinterpret_cast<bool*>(platform::hw::BusPointer(at, std::size_t(count)));
}

// The range test has to come first, as nothing after it checks the index. With a count of 3,
// portals -1 and 3 are open without a look at the flags, and portal 1 is closed only if its flag
// is zero.
bool TMap::PortalOpen(int portal) const {
    if (portal < 0 || portal >= PortalCount()) return true;
    if (const KnownMap* known = Find(mAddress)) return !known->flags || known->flags[portal];
    std::uint32_t at = Read32(kPortalFlagsAt);
    // Only the one byte that is needed is looked up, and it is compared as a number. If it cannot
    // be reached the portal counts as open, so the model is drawn rather than lost.
    const std::uint8_t* flag = at ? platform::hw::BusPointer(at + std::uint32_t(portal), 1) : nullptr;
    return !flag || *flag != 0;
}

// Remembering a known address again changes its size only and keeps the portal settings. A new
// entry starts with count 0 and no flags, which leaves all its portals open.
void TMap::Remember(std::uint32_t address, std::uint32_t bytes) {
    if (!address) return;
    bytes = std::min(bytes, kRecordBytes);
    if (KnownMap* known = Find(address)) {
        known->bytes = bytes;
        return;
    }
    Table().push_back({address, bytes, 0, nullptr});
}

// An address that is not in the table is simply not found. The flag array is not freed, because
// the table does not own it.
void TMap::Forget(std::uint32_t address) {
    std::vector<KnownMap>& t = Table();
    t.erase(std::remove_if(t.begin(), t.end(), [address](const KnownMap& m) { return m.address == address; }),
            t.end());
}

void TMap::ForgetAll() { Table().clear(); }

bool TMap::Remembered(std::uint32_t address) { return Find(address) != nullptr; }

// ---- regions -------------------------------------------------------------------

namespace {

// The copy through memcpy allows an address that is not a multiple of 4. An address that cannot be
// read gives 0, which callers take as an empty count or a null address.
std::uint32_t BusWord(std::uint32_t address) {
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    if (!p) return 0;
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float BusFloat(std::uint32_t address) { return std::bit_cast<float>(BusWord(address)); }

} // namespace

// All 96 bytes must be reachable, not just the first, so the fixed offsets used by Word and Plane
// need no further test.
bool TRegion::Valid() const { return mAddress && platform::hw::BusPointer(mAddress, kBytes); }

std::uint32_t TRegion::Word(std::uint32_t offset) const { return Valid() ? BusWord(mAddress + offset) : 0; }

// The index is not checked: callers pass 0 to 3, as further on lie the counts and addresses. Plane
// 2 starts at byte 32. The zero plane returned for an invalid region would accept every finite
// point, so a caller has to test Valid itself, as Contains does.
MathLib::Vec4f TRegion::Plane(int i) const {
    const std::uint32_t at = mAddress + 16 * std::uint32_t(i);
    if (!Valid()) return MathLib::Vec4f{0, 0, 0, 0};
    return MathLib::Vec4f{BusFloat(at), BusFloat(at + 4), BusFloat(at + 8), BusFloat(at + 12)};
}

std::uint32_t TRegion::ModelCount() const { return Word(kModelCountAt); }
std::uint32_t TRegion::Models() const { return Word(kModelsAt); }
std::uint32_t TRegion::VisibleCount() const { return Word(kVisibleCountAt); }
std::uint32_t TRegion::Visible() const { return Word(kVisibleAt); }

// An index past the end and an unreadable entry both give 0, so callers test for 0 before they
// make a TRegion of the result.
std::uint32_t TRegion::VisibleRegion(std::uint32_t i) const {
    if (i >= VisibleCount()) return 0;
    return BusWord(Visible() + 4 * i);
}

// The 20 bytes are checked as a block before the first copy, so on failure `out` keeps its old
// contents. The offsets have to match the layout of TMapModel.
bool TRegion::Model(std::uint32_t i, TMapModel& out) const {
    if (i >= ModelCount()) return false;
    const std::uint8_t* p = platform::hw::BusPointer(Models() + 20 * i, 20);
    if (!p) return false;
    std::memcpy(&out.mX, p, 4);
    std::memcpy(&out.mY, p + 4, 4);
    std::memcpy(&out.mZ, p + 8, 4);
    std::memcpy(&out.mPortal, p + 12, 2);
    std::memcpy(&out.mReserved, p + 14, 2);
    std::memcpy(&out.mModel, p + 16, 4);
    return true;
}

bool TRegion::Contains(MathLib::Vec4f const& e) const {
    if (!Valid()) return false;
    for (int i = 0; i < 4; ++i) {
        const MathLib::Vec4f p = Plane(i);
        // Written as "not at least zero" so that a NaN in the plane or the point counts as
        // outside. For the plane (1, 0, 0, -10), x = 10 gives 0 and is inside, x = 9 gives -1 and
        // is outside.
        if (!(p.x * e.x + p.y * e.y + p.z * e.z + p.w >= 0.0f)) return false;
    }
    return true;
}

// The fraction is cut off, not rounded: channel 0.5 with k = 255 gives 127.5 and so 127. Channel 2
// gives 510 and is held at 255.
std::uint32_t LightByte(float channel, float k) {
    const float v = Algorithms::Clamp(0.0f, channel * k, 255.0f);
    if (!(v > 0.0f)) return 0; // also a product that is not a number
    return std::uint32_t(v);
}

// Alpha is dropped. With k = 255 the colour (1, 0.5, 0) gives bytes 255, 127 and 0, which is the
// word 0x00007FFF.
std::uint32_t LightColourWord(MathLib::Vec4f const& c, float k) {
    return LightByte(c.x, k) | LightByte(c.y, k) << 8 | LightByte(c.z, k) << 16;
}

namespace {

constexpr std::uint32_t kTagCall = 5;
constexpr std::uint32_t kVifStcycl44 = 0x01000404u;
constexpr std::uint32_t kUnpackMatrix = 0x6C048004u;
constexpr std::uint32_t kUnpackTwoColours = 0x6E024000u;
constexpr std::uint32_t kUnpackOneColour = 0x6E014000u;
constexpr std::uint32_t kUnpackLight = 0x6C010001u;
// The command sits in the top byte; the program entry is added into the low 16 bits.
constexpr std::uint32_t kVifMscalf = 0x15000000u;
constexpr std::int16_t kRowEntry = 42;
// Splits the later list between two functions: DrawGeometry leaves a list that opens with this
// entry alone, and DrawLightMaps picks out the records that carry it.
constexpr std::int16_t kLightMapEntry = 50;
// Started in place of the mesh's own entry when DrawDynamicLight sends a mesh again for a light.
constexpr std::int16_t kDynamicLightEntry = 54;
// The only entry whose meshes get the dynamic light pass.
constexpr std::int16_t kLitEntry = 16;

// One message per model record for the meshes that name entry 42, which
// no program of the set serves.
void ReportRowEntry(std::uint32_t modelAddress) {
    static std::vector<std::uint32_t> reported;
    if (std::find(reported.begin(), reported.end(), modelAddress) != reported.end()) return;
    // The cap bounds the list and the search through it. A model met after the first 64 is not
    // stored, so it is reported each time it comes up.
    if (reported.size() < 64) reported.push_back(modelAddress);
    platform::ConsoleError("TRegion: model at 0x%x has meshes for program 42, which has no program; not drawn\n",
                           modelAddress);
}

// Refers to the mesh's packet by address instead of copying it: the tag makes the DMA chain go on
// there. The two VIF words fill the rest of the 16-byte tag. The caller adds its own words with
// Put32 and has to finish with ClosePacket.
void OpenCall(DmaStream& s, std::uint32_t packet, std::uint32_t vif1, std::uint32_t vif2) {
    s.OpenPacket();
    const std::uint64_t tag = dma::Tag(0, kTagCall, packet);
    std::memcpy(s.CurrentTag(), &tag, 8);
    s.SetTagVif(vif1, vif2);
}

std::uint32_t FloatWord(float f) { return std::bit_cast<std::uint32_t>(f); }

// Null while nobody records. The list belongs to whoever passed it to RecordSentPackets and has to
// live until recording is stopped with null.
std::vector<std::uint32_t>* gSentPackets = nullptr;

void NoteSent(std::uint32_t packet) {
    if (gSentPackets) gSentPackets->push_back(packet);
}

// A placed model as the three passes see it.
struct Placed {
    TMapModel where;
    model* mdl;
    // Distance from the view's forward plane to the near side of the bounding sphere, at least 0.
    // It decides the level of detail and the bucket.
    float depth;
    float radius;
    // Added to a program entry to choose its variant: 0 when the cone test gave class 2, otherwise
    // 2. Entry 16 thus becomes 16 or 18.
    std::int32_t clip;
};

// The culling of a placed model: cone class (the guard cone decides a
// crossing of the screen cone), portal test and draw distance.
bool Cull(const TView& view, const TMap& map, const TMapModel& t, Placed& out) {
    model* m = model::At(t.mModel);
    if (!m) return false;
    int cone = view.mScreenCone.Classify(&t);
    // Class 1 means the sphere crosses the screen cone. If the guard cone then gives class 2, the
    // model still uses the plain program with clip 0.
    if (cone == 1) cone = view.mGuardCone.Classify(&t);
    const float radius = m->Sphere(3);
    const MathLib::Vec4f& f = view.mForwardPlane;
    // Positions are in units of 1/256, so mX = 512 means 2.0. Taking off the radius moves from the
    // centre to the nearest point: a centre 50 away with radius 8 has depth 42.
    float depth = f.x * (float(t.mX) / 256.0f) + f.y * (float(t.mY) / 256.0f) + f.z * (float(t.mZ) / 256.0f) + f.w -
                  radius;
    // Needed because DrawGeometry squares the depth. A model around the viewer with depth -10
    // would otherwise be treated as one 10 units away.
    if (depth < 0.0f) depth = 0.0f;
    if (depth > view.mDrawDistance) cone = 0;
    // Class 0 means out of sight, whether from the cones or from the draw distance just above.
    if (cone == 0 || !map.PortalOpen(t.mPortal)) return false;
    out = Placed{t, m, depth, radius, cone == 2 ? 0 : 2};
    return true;
}

// The lists lie back to back, so the start of the next one ends this one. An empty or reversed
// range gives 0, and a partial record at the end is not counted.
int Records(std::uint32_t from, std::uint32_t to) {
    return to > from ? int((to - from) / meshrecord::kBytes) : 0;
}

// Meshes of the immediate list go into the DMA stream now. Those of the later lists become a
// single delayeddraw node with a bit per mesh, hung on one of the view's buckets to be drawn
// afterwards.
void DrawGeometry(TRenderer& r, const Placed& p) {
    DmaStream& s = r.mStream;
    TView& view = r.mView;
    TCamera* camera = view.mCamera;
    const model& m = *p.mdl;
    // The level of detail is compared with the squared depth, which saves a square root.
    const float depth2 = p.depth * p.depth;
    bool first = true;
    std::int16_t lastBias = 0;
    const int immediate = Records(m.ImmediateList(), m.DeferredList());
    for (int i = 0; i < immediate; ++i) {
        meshrecord* mesh = meshrecord::At(m.ImmediateList() + std::uint32_t(i) * meshrecord::kBytes);
        // At depth 10 the limit is 100, so a mesh with level of detail 80 and scale 1 is left out.
        // Equality leaves it out too, and so does a NaN.
        if (!mesh || !(mesh->LevelOfDetail() * view.mLodScale > depth2)) continue;
        if (mesh->ProgramEntry() == kRowEntry) {
            ReportRowEntry(m.Address());
            continue;
        }
        material* mat = material::At(mesh->Material());
        const std::int16_t bias = mat ? std::int16_t(mat->DepthBias()) : 0;
        // The matrix and program start are sent for the first mesh and whenever the bias changes.
        // Biases 0, 0, 3, 3, 0 give a start at the first, third and fifth mesh. Meshes skipped
        // above do not count, as they leave `first` and `lastBias` alone.
        const bool start = first || bias != lastBias;
        const bool later = !first;
        first = false;
        lastBias = bias;
        // Paired with the call with 0 at the end of the loop body, so a bias does not leak into
        // the next mesh. Do not put a continue or return between the two.
        if (bias != 0 && camera) camera->RecalcForZBias(&r, bias);
        if (mat && mat->Texture())
            if (TTextureBase* t = TextureAt(mat->Texture())) t->Select(&r);
        // The longest form takes the 16-byte tag and 21 words, 100 bytes, which fits in these 128.
        // Raise the figure if words are added below.
        s.Reserve(16 * 8);
        if (start) {
            OpenCall(s, mesh->Packet(), kVifStcycl44, kUnpackMatrix);
            const MathLib::Matrix& id = MathLib::Matrix::_identity;
            for (const MathLib::Vec4f& row : id.row)
                for (float v : {row.x, row.y, row.z, row.w}) s.Put32(FloatWord(v));
            // The mask keeps an odd entry from spilling into the command byte. Entry 16 with clip
            // 2 gives 0x15000012.
            s.Put32(kVifMscalf + (std::uint32_t(mesh->ProgramEntry() + p.clip) & 0xFFFFu));
            if (later) s.Put32(dma::kVifNop);
            s.Put32(kUnpackTwoColours);
            s.Put32(0xFFFFFFFFu);
            s.Put32(0xFFFFFFFFu);
        } else {
            // No matrix or program start here: the mesh goes on with what the last start set up,
            // which is why a change of bias may not take this path.
            OpenCall(s, mesh->Packet(), dma::kVifNop, kUnpackTwoColours);
            s.Put32(0xFFFFFFFFu);
            s.Put32(0xFFFFFFFFu);
        }
        s.ClosePacket();
        NoteSent(mesh->Packet());
        if (bias != 0 && camera) camera->RecalcForZBias(&r, 0);
    }

    // The later meshes (deferred and shadow lists) go to the view's bucket.
    const int later = Records(m.DeferredList(), m.ListEnd());
    meshrecord* head = later ? meshrecord::At(m.DeferredList()) : nullptr;
    // Only the first record is looked at. A list that opens with a light map is left whole to
    // DrawLightMaps.
    if (!head || head->ProgramEntry() == kLightMapEntry) return;
    std::uint32_t mask = 0;
    for (int i = 0; i < later && i < 32; ++i) {
        meshrecord* mesh = meshrecord::At(m.DeferredList() + std::uint32_t(i) * meshrecord::kBytes);
        // Bit i stands for record i of the later list, so at most 32 meshes can be queued. If
        // records 0 and 2 pass the depth test the mask is 5.
        if (mesh && mesh->LevelOfDetail() * view.mLodScale > depth2) mask |= 1u << i;
    }
    if (!mask) return;
    delayeddraw** bucket = view.BucketFor(p.depth, p.radius);
    if (!bucket) return;
    delayeddraw* d = r.TakeDrawLater(); // a full store leaves them out this frame
    if (!d) return;
    *d = delayeddraw{};
    d->mMatrix = Display.mFrameMode ? &MathLib::Matrix::_identity : nullptr;
    // The node keeps a pointer to the model, not a copy, so the model record has to stay in place
    // until the bucket is drawn.
    d->mModel = p.mdl;
    d->mObject = nullptr;
    d->mEntry = p.clip;
    // The position stays in its 1/256 integer units; the cast keeps the bit pattern of a negative
    // coordinate.
    d->mRow[0] = std::uint32_t(p.where.mX);
    d->mRow[1] = std::uint32_t(p.where.mY);
    d->mRow[2] = std::uint32_t(p.where.mZ);
    d->mMeshMask = mask;
    // Put at the head of the bucket's list. The old head has to be saved here before the bucket is
    // overwritten, or the nodes queued earlier would be lost.
    d->mNext = *bucket;
    *bucket = d;
    // Only for recording. The lookup needs no null test, since a mask bit is set only for a record
    // that was found above.
    if (gSentPackets)
        for (int i = 0; i < later && i < 32; ++i)
            if (mask >> i & 1) NoteSent(meshrecord::At(m.DeferredList() + std::uint32_t(i) * meshrecord::kBytes)->Packet());
}

// Runs after the geometry of every model in the region. It goes through the whole later list,
// without the limit of 32 and without the depth test. A null colour table leaves the pass empty.
void DrawLightMaps(TRenderer& r, const Placed& p, const MathLib::Vec4f* colours, float k) {
    DmaStream& s = r.mStream;
    const model& m = *p.mdl;
    const int later = Records(m.DeferredList(), m.ListEnd());
    for (int i = 0; i < later; ++i) {
        meshrecord* mesh = meshrecord::At(m.DeferredList() + std::uint32_t(i) * meshrecord::kBytes);
        if (!mesh || mesh->ProgramEntry() != kLightMapEntry) continue;
        material* mat = material::At(mesh->Material());
        if (!mat || !colours) continue;
        // The table has 256 entries: any other index has no colour.
        const std::int32_t index = mat->LightIndex();
        if (index < 0 || index > 255) continue;
        const MathLib::Vec4f& c = colours[index];
        // Black in the three colour channels skips the mesh; alpha is not looked at, as
        // LightColourWord drops it anyway.
        if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) continue;
        s.Reserve(16 * 2);
        OpenCall(s, mesh->Packet(), dma::kVifNop, dma::kVifNop);
        s.Put32(kVifMscalf + std::uint32_t(kLightMapEntry + p.clip));
        s.Put32(kUnpackOneColour);
        s.Put32(LightColourWord(c, k));
        // Fills the fourth word, so the packet is the 16-byte tag plus 16 bytes, exactly the 32
        // reserved.
        s.Put32(dma::kVifNop);
        s.ClosePacket();
        NoteSent(mesh->Packet());
    }
}

// Called once for each pair of light and drawn model. Lit meshes are sent again by reference, with
// entry 54 or 56 in place of their own and with the light's colour, position and inverse range.
void DrawDynamicLight(TRenderer& r, const Placed& p, const MathLib::Vec4f& light, std::uint32_t word) {
    const model& m = *p.mdl;
    const float dx = m.Sphere(0) - light.x, dy = m.Sphere(1) - light.y, dz = m.Sphere(2) - light.z;
    if (!(dx * dx + dy * dy + dz * dz <= p.radius * p.radius + light.w * light.w)) return;
    DmaStream& s = r.mStream;
    const int immediate = Records(m.ImmediateList(), m.DeferredList());
    for (int i = 0; i < immediate; ++i) {
        meshrecord* mesh = meshrecord::At(m.ImmediateList() + std::uint32_t(i) * meshrecord::kBytes);
        if (!mesh || mesh->ProgramEntry() != kLitEntry) continue;
        s.Reserve(16 * 3);
        OpenCall(s, mesh->Packet(), dma::kVifNop, kVifMscalf + std::uint32_t(kDynamicLightEntry + p.clip));
        s.Put32(kUnpackOneColour);
        s.Put32(word);
        s.Put32(kUnpackLight);
        s.Put32(FloatWord(light.x));
        s.Put32(FloatWord(light.y));
        s.Put32(FloatWord(light.z));
        // DrawMap passes on only lights whose range is finite and above 0, so this does not divide
        // by zero. A range of 4 sends 0.25.
        s.Put32(FloatWord(1.0f / light.w));
        s.ClosePacket();
    }
}

} // namespace

// Culls once, then makes three passes over the same list: geometry, light maps, dynamic lights.
// Each pass covers all models before the next begins, so light is sent only after the whole
// region's immediate geometry.
void TRegion::DrawMap(TRenderer* renderer, TMap const* map, MathLib::Vec4f* lightColours, float lightScale) const {
    if (!renderer || !map || !Valid()) return;
    // k = 255 / s: a scale that is not a positive number counts as 1.
    if (!(std::isfinite(lightScale) && lightScale > 0.0f)) {
        static bool reported = false;
        if (!reported)
            platform::ConsoleError("TRegion: light scale %g is not a positive number; 1.0 used\n", double(lightScale));
        reported = true;
        lightScale = 1.0f;
    }
    // Scale 1 gives k = 255, so a channel of 1.0 is full brightness. Scale 2 gives 127.5, and a
    // channel has to reach 2.0 for that.
    const float k = 255.0f / lightScale;
    TRenderer& r = *renderer;
    std::vector<Placed> drawn;
    const std::uint32_t count = ModelCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        TMapModel t;
        Placed p;
        // `p` is filled only when Cull accepts the model, so the order of the tests matters.
        if (Model(i, t) && Cull(r.mView, *map, t, p)) drawn.push_back(p);
    }
    for (const Placed& p : drawn) DrawGeometry(r, p);
    for (const Placed& p : drawn) DrawLightMaps(r, p, lightColours, k);
    for (int l = 0; l < TMap::kDynamicLightCount; ++l) {
        // Light 1 starts at 64 + 48 = 112 and has its enabled byte at 144. The fourth light ends
        // at 256, where the next field begins.
        const std::uint32_t at = TMap::kDynamicLightsAt + TMap::kDynamicLightBytes * std::uint32_t(l);
        // A record too short to hold the light reads 0 here, so missing lights count as switched
        // off.
        if (!map->Read8(at + TMap::kLightEnabledAt)) continue;
        const MathLib::Vec4f pos{map->ReadFloat(at), map->ReadFloat(at + 4), map->ReadFloat(at + 8),
                                 map->ReadFloat(at + 12)};
        const MathLib::Vec4f c{map->ReadFloat(at + 16), map->ReadFloat(at + 20), map->ReadFloat(at + 24),
                               map->ReadFloat(at + 28)};
        if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f) continue;
        // A range that is not a positive number would send 1 / range.
        if (!(std::isfinite(pos.w) && pos.w > 0.0f)) continue;
        // The colour depends on the light alone, so it is worked out once and not for each model.
        const std::uint32_t word = LightColourWord(c, k);
        for (const Placed& p : drawn) DrawDynamicLight(r, p, pos, word);
    }
}

// ---- the map -------------------------------------------------------------------

bool TMap::IsRegion(std::uint32_t region) const {
    // The address must be tested against the base before the subtraction, which would wrap below
    // it. With base 0x1000 and 3 regions, 0x1060 is region 1, 0x1061 fails the remainder test and
    // 0x1120 would be index 3, one too many.
    const std::uint32_t base = Regions();
    return base && region >= base && (region - base) % TRegion::kBytes == 0 &&
           (region - base) / TRegion::kBytes < RegionCount();
}

// The viewer mostly stays near the last region, so its visible list is a short first search. Where
// regions overlap, the first match in that order wins, so the answer can depend on `previous`.
std::uint32_t TMap::GetUpdatedRegion(std::uint32_t previous, MathLib::Vec4f const& point) const {
    // A previous region that is not one of this map's is no start.
    if (previous && IsRegion(previous)) {
        TRegion p(previous);
        const std::uint32_t n = p.VisibleCount();
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t v = p.VisibleRegion(i);
            if (v && TRegion(v).Contains(point)) return v;
        }
    }
    // Full scan in array order, reached without a usable start or when no visible region holds the
    // point. A null base ends the loop at once.
    const std::uint32_t n = RegionCount(), base = Regions();
    for (std::uint32_t i = 0; i < n && base; ++i) {
        const std::uint32_t a = base + TRegion::kBytes * i;
        if (TRegion(a).Contains(point)) return a;
    }
    return 0;
}

// With regions in use, the region found is written back into the record and is the start of the
// next search. Without them, all regions are drawn and that field is left as it is.
void TMap::DrawMap(TRenderer* renderer, MathLib::Vec4f* lightColours, float lightScale) {
    if (!renderer) return;
    if (UseRegions()) {
        const std::uint32_t current = GetUpdatedRegion(CurrentRegion(), renderer->mView.mEyePosition);
        // Stored even when it is 0. The next call then has no start and scans the whole array.
        SetCurrentRegion(current);
        if (!current) return;
        TRegion c(current);
        const std::uint32_t n = c.VisibleCount();
        // Just the listed regions are drawn. The current one is drawn only if it stands in its own
        // list.
        for (std::uint32_t i = 0; i < n; ++i)
            if (const std::uint32_t v = c.VisibleRegion(i)) TRegion(v).DrawMap(renderer, this, lightColours, lightScale);
        return;
    }
    const std::uint32_t n = RegionCount(), base = Regions();
    for (std::uint32_t i = 0; i < n && base; ++i)
        TRegion(base + TRegion::kBytes * i).DrawMap(renderer, this, lightColours, lightScale);
}

void TMap::RecordSentPackets(std::vector<std::uint32_t>* list) { gSentPackets = list; }

void TMap::MultiplyByLightBuffer(TRenderer* renderer) {
    // Returns before touching anything when there is no frame mode, and so no light buffer to
    // multiply by.
    if (!renderer || !renderer->mFrameMode) return;
    const TBufferSet* b = renderer->mView.mBufferSet;
    if (!b) return;
    constexpr long kLightBuffer = 280L * 8192, kLightBufferNoAccumulation = 180L * 8192;
    // A page is 8192 bytes, so the two places start at 2293760 and 1474560. Only the source
    // depends on the accumulation setting; the last argument of the blend stays the same.
    const long source = Display.mAccumulation ? kLightBuffer : kLightBufferNoAccumulation;
    renderer->FullScreenColourBlend(renderer->mStream, int(b->mWidth), int(b->mHeight), int(b->mXOffset),
                                    int(b->mYOffset), kLightPalette, kLightPalette, kLightPalette, true, source, 0,
                                    kLightBuffer);
}

// Goes from the outside in: an array is walked only after its own bounds have passed. The first
// reason found ends the remaining loops and is the one reported.
bool TMap::Validate(std::uint32_t blockStart, std::uint32_t blockEnd, const char** why) const {
    const char* reason = nullptr;
    // An empty array passes whatever its address. The end is exclusive and the sum is 64-bit: in
    // the block 0x1000 to 0x2000, 16 bytes at 0x1FF0 pass and 17 do not.
    auto inside = [&](std::uint32_t at, std::uint64_t bytes) {
        return bytes == 0 || (at >= blockStart && std::uint64_t(at) + bytes <= blockEnd);
    };
    const std::uint32_t regions = Regions(), count = RegionCount();
    if (!inside(Address(), Bytes()))
        reason = "the record lies outside its block";
    else if (!inside(regions, std::uint64_t(count) * TRegion::kBytes) || (count && !regions))
        reason = "the region array lies outside the block";
    for (std::uint32_t i = 0; !reason && i < count; ++i) {
        TRegion r(regions + TRegion::kBytes * i);
        const std::uint32_t models = r.ModelCount(), visible = r.VisibleCount();
        // The product is 64-bit, so a huge count cannot wrap into a small size. The null test is
        // separate because a block starting at 0 would let address 0 through.
        if (!inside(r.Models(), std::uint64_t(models) * 20) || (models && !r.Models()))
            reason = "a region's placed models lie outside the block";
        else if (!inside(r.Visible(), std::uint64_t(visible) * 4) || (visible && !r.Visible()))
            reason = "a region's visible list lies outside the block";
        for (std::uint32_t v = 0; !reason && v < visible; ++v) {
            const std::uint32_t a = r.VisibleRegion(v);
            // A zero entry fails here too, although the drawing code would skip it.
            if (!IsRegion(a))
                reason = "a visible entry is not one of the map's regions";
        }
        for (std::uint32_t m = 0; !reason && m < models; ++m) {
            TMapModel t;
            model* mdl = nullptr;
            // The bounds test comes before model::At, so an address outside the block is not
            // looked up as a model.
            if (r.Model(m, t) && inside(t.mModel, model::kBytes) && t.mModel) mdl = model::At(t.mModel);
            const char* bind = nullptr;
            if (!mdl || !mdl->ListsValid())
                reason = "a placed model's model record is not a model of the block";
            else if (!ModelRecordBindable(t.mModel, blockStart, blockEnd, bind))
                reason = "a placed model's mesh lists, materials or packets lie outside the block";
        }
    }
    const struct {
        // Offsets of the count and of the array address, then the size of one light. One loop can
        // so check the three kinds.
        std::uint32_t countAt, arrayAt, bytes;
    } lights[3] = {{kDirectionalLightCountAt, kDirectionalLightsAt, 80},
                   {kPointLightCountAt, kPointLightsAt, 96},
                   {kSpotLightCountAt, kSpotLightsAt, 112}};
    for (const auto& l : lights) {
        if (reason) break;
        // Read as signed so that a negative count is refused instead of becoming a huge one. A
        // record too short for these fields reads as 0 lights and passes.
        const std::int32_t n = std::int32_t(Read32(l.countAt));
        if (n < 0 || !inside(Read32(l.arrayAt), std::uint64_t(n) * l.bytes) || (n && !Read32(l.arrayAt)))
            reason = "a light table lies outside the block";
    }
    // Set on success as well, to null, so the caller does not see an old reason. `why` itself may
    // be null.
    if (why) *why = reason;
    return reason == nullptr;
}
