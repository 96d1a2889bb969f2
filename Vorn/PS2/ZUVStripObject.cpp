// An effect's strips as one back-end object (see ZUVStripObject.h).
#include "Vorn/PS2/ZUVStripObject.h"

#include <cstring>
#include <new>

#include "Vorn/PS2/QIBFrame.h"
#include "backend/baseobj.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"

namespace Vorn {

namespace {

// Where the records sit in the block, before the packet.
constexpr std::uint32_t kModelAt = 0;
constexpr std::uint32_t kMeshAt = 144;
constexpr std::uint32_t kMaterialAt = 160;
constexpr std::uint32_t kPacketAt = 256;
constexpr std::uint32_t kAlign = 64;

// Program entries: the matrix entries of the plain and the lit float-vertex
// programs (the clipped forms are two further on).
constexpr std::int32_t kPlainEntry = 16;
constexpr std::int32_t kLitEntry = 24;

// Triangle strip, Gouraud shading, alpha blending; textured adds bit 4.
constexpr std::uint32_t kStripPrim = 0x4C;
constexpr std::uint32_t kTextured = 0x10;

void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutF(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }
float GetF(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

bool ZUVStripObject::Create(int stripCount, int vertexCount, bool litStrips) {
    Destroy();
    if (stripCount < 1 || vertexCount < 3 || vertexCount > kMaxStripVertices) return false;
    const auto n = static_cast<std::uint32_t>(vertexCount);
    // One batch: DMA tag with the GIF tag's unpack, the GIF tag, then the
    // positions, the texture coordinates with the closing flags (three
    // half-words a vertex, padded to a word) and the colours or normals,
    // each behind its unpack code, then MSCNT, padded to a quadword.
    positionsAt = 32 + 8;
    coordinatesAt = positionsAt + 12 * n + 4;
    coloursAt = coordinatesAt + (6 * n + 2) / 4 * 4 + 4;
    batchBytes = (coloursAt + 4 * n + 4 + 15) / 16 * 16;
    const std::uint32_t packetBytes = batchBytes * static_cast<std::uint32_t>(stripCount) + 16;
    const std::uint32_t total = kPacketAt + packetBytes + kAlign;

    heap = QIBGetDynamicMemoryManager();
    fromHeap = heap && heap->CanAllocate(total);
    block = fromHeap ? heap->Allocate(total) : platform::hw::BusAlloc(total, kAlign);
    if (!block) return false;
    const auto raw = reinterpret_cast<std::uintptr_t>(block);
    auto* base = reinterpret_cast<std::uint8_t*>((raw + kAlign - 1) / kAlign * kAlign);
    std::memset(base, 0, kPacketAt + packetBytes);
    const std::uint32_t address = platform::hw::BusAddress(base);

    strips = stripCount;
    vertices = vertexCount;
    lit = litStrips;
    packet = base + kPacketAt;
    for (int c = 0; c < strips; ++c) {
        std::uint8_t* b = Batch(c);
        Put32(b + 0, (batchBytes - 16) / 16 | 1u << 28); // CNT
        Put32(b + 8, 0x01000404u);                        // STCYCL 4, 4
        Put32(b + 12, 0x6C018000u);                       // UNPACK V4-32, 1 quadword, to 0, double-buffered
        const std::uint64_t gif = std::uint64_t(n) | 1ull << 15 | 1ull << 46 | std::uint64_t(kStripPrim) << 47 |
                                  3ull << 60;
        std::memcpy(b + 16, &gif, 8);
        Put32(b + 24, 0x412u); // ST, RGBAQ, XYZF2
        Put32(b + 28, 0x80u);  // alpha
        Put32(b + 32, 0x01000103u);                         // STCYCL 3, 1
        Put32(b + 36, 0x68008001u | n << 16);               // V3-32 positions to 1
        Put32(b + coordinatesAt - 4, 0x69008002u | n << 16); // V3-16 coordinates and flags to 2
        Put32(b + coloursAt - 4, (lit ? 0x6E008003u : 0x6E00C003u) | n << 16); // V4-8 to 3
        Put32(b + coloursAt + 4 * n, 0x17000000u);          // MSCNT
        for (int k = 0; k < vertices; ++k) {
            // The first two vertices only start the strip.
            const std::uint16_t flag = k < 2 ? 0x8000 : 0;
            std::memcpy(b + coordinatesAt + 6 * static_cast<std::uint32_t>(k) + 4, &flag, 2);
            Put32(b + coloursAt + 4 * static_cast<std::uint32_t>(k), 0x80808080u);
        }
    }
    Put32(packet + batchBytes * static_cast<std::uint32_t>(strips), 6u << 28); // RET

    mdl = model::At(address + kModelAt);
    mat = material::At(address + kMaterialAt);
    const std::uint32_t mesh = address + kMeshAt;
    mdl->SetLists(mesh, mesh + meshrecord::kBytes, mesh + meshrecord::kBytes, mesh + meshrecord::kBytes);
    meshrecord* r = mdl->Mesh(0);
    r->SetMaterial(mat->Address());
    r->SetPacket(address + kPacketAt);
    r->SetProgramEntry(lit ? kLitEntry : kPlainEntry);
    r->SetBone(-1);
    r->SetLevelOfDetail(model::kNoLod);
    mat->SetColour(0x80808080u);
    mat->SetSelfIllumination(lit ? 0u : 0xFFFFFFu);

    // Without game data the object stands alone (and is not drawn).
    object = new animatedbaseobj(GameData ? GameData->mRootNode : nullptr);
    QIBKeepBaseObj(object); // this strip frees it, not a new start's root
    object->mModel = mdl;
    object->mBoundScale = MathLib::Vec4f{1.0f, 1.0f, 1.0f, 1.0f};
    object->mBoundSphere = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 0.0f};
    return true;
}

void ZUVStripObject::Destroy() {
    QIBForgetBaseObj(object);
    delete object;
    object = nullptr;
    if (block) {
        if (fromHeap && heap)
            heap->Free(block);
        else if (!fromHeap)
            platform::hw::BusFree(block);
    }
    block = nullptr;
    packet = nullptr;
    mdl = nullptr;
    mat = nullptr;
    strips = vertices = 0;
}

void ZUVStripObject::SetPosition(int strip, int k, const MathLib::Vec3f& p) {
    if (!Inside(strip, k)) return;
    std::uint8_t* at = Batch(strip) + positionsAt + 12 * static_cast<std::uint32_t>(k);
    PutF(at, p.x);
    PutF(at + 4, p.y);
    PutF(at + 8, p.z);
}

void ZUVStripObject::SetTextureCoordinates(int strip, int k, std::int32_t s, std::int32_t t) {
    if (!Inside(strip, k)) return;
    std::uint8_t* at = Batch(strip) + coordinatesAt + 6 * static_cast<std::uint32_t>(k);
    const auto s16 = static_cast<std::uint16_t>(s), t16 = static_cast<std::uint16_t>(t);
    std::memcpy(at, &s16, 2);
    std::memcpy(at + 2, &t16, 2);
}

void ZUVStripObject::SetColour(int strip, int k, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (!Inside(strip, k)) return;
    Put32(Batch(strip) + coloursAt + 4 * static_cast<std::uint32_t>(k),
          std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | 0x80u << 24);
}

void ZUVStripObject::SetNormal(int strip, int k, std::int8_t x, std::int8_t y, std::int8_t z) {
    if (!Inside(strip, k)) return;
    Put32(Batch(strip) + coloursAt + 4 * static_cast<std::uint32_t>(k),
          std::uint32_t(std::uint8_t(x)) | std::uint32_t(std::uint8_t(y)) << 8 | std::uint32_t(std::uint8_t(z)) << 16);
}

void ZUVStripObject::SetMaterialColour(std::uint32_t rgba) {
    if (!object) return;
    mat->SetColour(rgba);
    for (int c = 0; c < strips; ++c) Put32(Batch(c) + 28, rgba >> 24);
}

void ZUVStripObject::SetSelfIllumination(std::uint32_t rgba) {
    if (object) mat->SetSelfIllumination(rgba);
}

void ZUVStripObject::SetPrimitive(std::uint32_t prim) {
    for (int c = 0; c < strips; ++c) {
        std::uint64_t gif;
        std::memcpy(&gif, Batch(c) + 16, 8);
        gif = (gif & ~(0x7FFull << 47)) | std::uint64_t(prim & 0x7FF) << 47;
        std::memcpy(Batch(c) + 16, &gif, 8);
    }
}

void ZUVStripObject::SetTexture(std::uint32_t record) {
    if (!object) return;
    mat->SetTexture(record);
    SetPrimitive(record ? kStripPrim | kTextured : kStripPrim);
}

void ZUVStripObject::SetVisible(bool on) {
    if (object) object->mVisible = on ? 1 : 0;
}

void ZUVStripObject::SetBounds(const MathLib::Vec3f& centre, float r) {
    if (!object) return;
    radius = r;
    const MathLib::Vec4f& was = object->mBoundSphere;
    // The object's matrix stays put while the effect moves: a moved sphere
    // is what makes the next draw pick its lights again.
    if (was.x != centre.x || was.y != centre.y || was.z != centre.z || was.w != r)
        object->mFlags = static_cast<std::uint16_t>(object->mFlags | baseobj::kChanged);
    object->mBoundSphere = MathLib::Vec4f{centre.x, centre.y, centre.z, r};
}

void ZUVStripObject::UpdateLights() {
    if (!object) return;
    const MathLib::Vec4f& s = object->mBoundSphere;
    object->UpdateLights(MathLib::Vec4f{s.x, s.y, s.z, 1.0f}, radius);
}

MathLib::Vec3f ZUVStripObject::Position(int strip, int k) const {
    if (!Inside(strip, k)) return {0, 0, 0};
    const std::uint8_t* at = Batch(strip) + positionsAt + 12 * static_cast<std::uint32_t>(k);
    return {GetF(at), GetF(at + 4), GetF(at + 8)};
}

std::uint32_t ZUVStripObject::ColourWord(int strip, int k) const {
    return Inside(strip, k) ? Get32(Batch(strip) + coloursAt + 4 * static_cast<std::uint32_t>(k)) : 0;
}

std::uint32_t ZUVStripObject::Primitive() const {
    if (!object) return 0;
    std::uint64_t gif;
    std::memcpy(&gif, Batch(0) + 16, 8);
    return std::uint32_t(gif >> 47 & 0x7FF);
}

} // namespace Vorn
