// Models, their mesh records and materials, the per-instance copies that
// skinned models need, and bone-matrix accumulation.
//
// Model, mesh, material and bone records lie in bus memory at their package
// layout: every field is read and written through an accessor at its byte
// offset, and every pointer field is a 32-bit bus address. A record is
// reached from its bus address through At(), which checks that the whole
// record lies in bus memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Components/MathLib/matrix.h"

class TDynamicMemoryManager;

namespace models_detail {
inline std::uint32_t Get32(const std::uint8_t* b, std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, b + off, 4);
    return v;
}
inline void Put32(std::uint8_t* b, std::size_t off, std::uint32_t v) { std::memcpy(b + off, &v, 4); }
inline float GetF(const std::uint8_t* b, std::size_t off) {
    float v;
    std::memcpy(&v, b + off, 4);
    return v;
}
inline void PutF(std::uint8_t* b, std::size_t off, float v) { std::memcpy(b + off, &v, 4); }
inline std::int16_t Get16s(const std::uint8_t* b, std::size_t off) {
    std::int16_t v;
    std::memcpy(&v, b + off, 2);
    return v;
}
inline std::uint16_t Get16(const std::uint8_t* b, std::size_t off) {
    std::uint16_t v;
    std::memcpy(&v, b + off, 2);
    return v;
}
inline void Put16(std::uint8_t* b, std::size_t off, std::uint16_t v) { std::memcpy(b + off, &v, 2); }
} // namespace models_detail

// The 36-byte material record.
class material {
public:
    static constexpr std::uint32_t kBytes = 36;
    static constexpr std::uint32_t kOpaque = 1;

    // The record at a bus address, or null (with a message) when it does not
    // lie in bus memory. Address 0 gives null silently.
    static material* At(std::uint32_t address);
    std::uint32_t Address() const;

    // Destroys a run-time texture the material owns (opaque flag and a
    // texture present) and clears the texture pointer.
    ~material();
    // The deleting form frees the record through its heap.
    static void operator delete(void* p);
    static void* operator new(std::size_t bytes, TDynamicMemoryManager* heap);
    static void operator delete(void* p, TDynamicMemoryManager*);

    std::uint32_t Colour() const { return models_detail::Get32(mBytes, 0); }
    std::uint32_t SelfIllumination() const { return models_detail::Get32(mBytes, 4); }
    std::int32_t LightIndex() const { return std::int32_t(models_detail::Get32(mBytes, 8)); }
    float ShadowOpacity() const { return models_detail::GetF(mBytes, 8); }
    float ShadowSize() const { return models_detail::GetF(mBytes, 12); }
    std::uint32_t Texture() const { return models_detail::Get32(mBytes, 16); }
    std::uint32_t MaskTexture() const { return models_detail::Get32(mBytes, 20); }
    std::uint32_t Flags() const { return models_detail::Get32(mBytes, 24); }
    std::int32_t BlendMode() const { return std::int32_t(models_detail::Get32(mBytes, 28)); }
    std::int32_t DepthBias() const { return std::int32_t(models_detail::Get32(mBytes, 32)); }

    void SetColour(std::uint32_t v) { models_detail::Put32(mBytes, 0, v); }
    void SetSelfIllumination(std::uint32_t v) { models_detail::Put32(mBytes, 4, v); }
    void SetTexture(std::uint32_t v) { models_detail::Put32(mBytes, 16, v); }
    void SetMaskTexture(std::uint32_t v) { models_detail::Put32(mBytes, 20, v); }
    void SetFlags(std::uint32_t v) { models_detail::Put32(mBytes, 24, v); }
    void SetBlendMode(std::int32_t v) { models_detail::Put32(mBytes, 28, std::uint32_t(v)); }
    void SetDepthBias(std::int32_t v) { models_detail::Put32(mBytes, 32, std::uint32_t(v)); }

private:
    material() = default;
    std::uint8_t mBytes[kBytes];
};

// The 16-byte mesh record of a model's lists.
class meshrecord {
public:
    static constexpr std::uint32_t kBytes = 16;
    static meshrecord* At(std::uint32_t address);

    std::uint32_t Material() const { return models_detail::Get32(mBytes, 0); }
    std::uint32_t Packet() const { return models_detail::Get32(mBytes, 4); }
    std::int16_t ProgramEntry() const { return models_detail::Get16s(mBytes, 8); }
    std::int16_t Bone() const { return models_detail::Get16s(mBytes, 10); }
    float LevelOfDetail() const { return models_detail::GetF(mBytes, 12); }

    void SetMaterial(std::uint32_t v) { models_detail::Put32(mBytes, 0, v); }
    void SetPacket(std::uint32_t v) { models_detail::Put32(mBytes, 4, v); }
    void SetProgramEntry(std::int16_t v) { models_detail::Put16(mBytes, 8, std::uint16_t(v)); }
    void SetBone(std::int16_t v) { models_detail::Put16(mBytes, 10, std::uint16_t(v)); }
    void SetLevelOfDetail(float v) { models_detail::PutF(mBytes, 12, v); }

private:
    meshrecord() = default;
    std::uint8_t mBytes[kBytes];
};

// The 160-byte bone record.
class MatInfo {
public:
    static constexpr std::uint32_t kBytes = 160;

    MathLib::Matrix Local() const { return ReadMatrix(0); }
    MathLib::Matrix Offset() const { return ReadMatrix(64); }
    std::uint16_t Parent() const { return models_detail::Get16(mBytes, 128); }
    std::uint16_t FirstChild() const { return models_detail::Get16(mBytes, 130); }
    std::uint16_t NextSibling() const { return models_detail::Get16(mBytes, 132); }
    // The name, at most 16 characters (not necessarily terminated in the record).
    void Name(char out[17]) const;
    // Compares the name over at most 16 characters without regard to case.
    bool NameIs(const char* name) const;

    void SetLocal(MathLib::Matrix const& m) { std::memcpy(mBytes, &m, 64); }
    void SetOffset(MathLib::Matrix const& m) { std::memcpy(mBytes + 64, &m, 64); }
    void SetLinks(std::uint16_t parent, std::uint16_t child, std::uint16_t sibling) {
        models_detail::Put16(mBytes, 128, parent);
        models_detail::Put16(mBytes, 130, child);
        models_detail::Put16(mBytes, 132, sibling);
    }
    void SetName(const char* name);

private:
    MathLib::Matrix ReadMatrix(std::size_t off) const {
        MathLib::Matrix m;
        std::memcpy(&m, mBytes + off, 64);
        return m;
    }
    std::uint8_t mBytes[kBytes];
};
static_assert(sizeof(MatInfo) == MatInfo::kBytes);

// The model record (140 bytes; the class is padded to 144 for alignment,
// and only the record's 140 bytes are ever read or written).
class alignas(16) model {
public:
    static constexpr std::uint32_t kBytes = 140;
    static constexpr std::uint32_t kInstanceUsed = 4; // bit 2
    static constexpr std::uint32_t kInstanceCopy = 8; // bit 3
    static constexpr float kNoLod = 3.40282347e38f;

    // A run-time model with its mesh records in one heap block.
    model(TDynamicMemoryManager* heap, unsigned int immediate, unsigned int deferred, unsigned int shadow);
    // Frees the run-time record block, when there is one.
    ~model();
    static void* operator new(std::size_t bytes, TDynamicMemoryManager* heap);
    static void operator delete(void* p);
    static void operator delete(void* p, TDynamicMemoryManager*);

    // The record at a bus address, or null (with a message) when it does not
    // lie in bus memory. Address 0 gives null silently.
    static model* At(std::uint32_t address);
    std::uint32_t Address() const;

    float Sphere(int i) const { return models_detail::GetF(mBytes, 4 * std::size_t(i)); }
    MathLib::Vec4f Box(int i) const {
        MathLib::Vec4f v;
        std::memcpy(&v, mBytes + 32 + 16 * std::size_t(i), 16);
        return v;
    }
    std::uint32_t ImmediateList() const { return models_detail::Get32(mBytes, 80); }
    std::uint32_t DeferredList() const { return models_detail::Get32(mBytes, 84); }
    std::uint32_t ShadowList() const { return models_detail::Get32(mBytes, 88); }
    std::uint32_t ListEnd() const { return models_detail::Get32(mBytes, 92); }
    std::uint32_t InstanceFlags() const { return models_detail::Get32(mBytes, 96); }
    std::uint32_t CopySize() const { return models_detail::Get32(mBytes, 104); }
    std::uint32_t SkeletonName() const { return models_detail::Get32(mBytes, 108); }
    std::uint32_t SkinAddress() const { return models_detail::Get32(mBytes, 112); }
    std::uint32_t BoneTable() const { return models_detail::Get32(mBytes, 116); }
    // The bone table's bone records (its second word) and their count (its
    // fifth word); 0 without a table or when the table leaves bus memory.
    std::uint32_t BoneRecords() const;
    std::int32_t BoneRecordCount() const;
    std::int32_t SkinRunCount() const { return std::int32_t(models_detail::Get32(mBytes, 120)); }
    std::uint32_t SkinRunTable() const { return models_detail::Get32(mBytes, 124); }
    std::int32_t MatrixCount() const { return std::int32_t(models_detail::Get32(mBytes, 128)); }
    std::uint32_t DefaultLocalMatrices() const { return models_detail::Get32(mBytes, 132); }
    std::uint32_t BoneBoxes() const { return models_detail::Get32(mBytes, 136); }

    void SetSphere(int i, float v) { models_detail::PutF(mBytes, 4 * std::size_t(i), v); }
    void SetBox(int i, MathLib::Vec4f const& v) { std::memcpy(mBytes + 32 + 16 * std::size_t(i), &v, 16); }
    void SetLists(std::uint32_t immediate, std::uint32_t deferred, std::uint32_t shadow, std::uint32_t end);
    void SetInstanceFlags(std::uint32_t v) { models_detail::Put32(mBytes, 96, v); }
    void SetCopySize(std::uint32_t v) { models_detail::Put32(mBytes, 104, v); }
    void SetSkin(std::uint32_t v) { models_detail::Put32(mBytes, 112, v); }
    void SetBoneTable(std::uint32_t v) { models_detail::Put32(mBytes, 116, v); }
    void SetSkinRuns(std::int32_t count, std::uint32_t table) {
        models_detail::Put32(mBytes, 120, std::uint32_t(count));
        models_detail::Put32(mBytes, 124, table);
    }
    void SetMatrixCount(std::int32_t v) { models_detail::Put32(mBytes, 128, std::uint32_t(v)); }
    void SetDefaultLocalMatrices(std::uint32_t v) { models_detail::Put32(mBytes, 132, v); }
    void SetBoneBoxes(std::uint32_t v) { models_detail::Put32(mBytes, 136, v); }

    // Mesh records of the three lists (null past the list or when the list
    // is malformed).
    int MeshCount() const;
    meshrecord* Mesh(int index) const;

    // True when the four list pointers are ordered, whole records apart and
    // lie in bus memory.
    bool ListsValid() const;

private:
    std::uint8_t mBytes[kBytes];
};

// Checks a model record that a package binds: the record, its mesh lists,
// materials, skin batches, run table, bone table and copy lie inside the
// package's block [lo, hi), and its counts are not negative. False with the
// reason in `why` when the record cannot be drawn safely.
bool ModelRecordBindable(std::uint32_t address, std::uint32_t lo, std::uint32_t hi, const char*& why);

// The model an instance uses: the shared record for the first instance, a
// relocated copy from the heap for later ones. A copy size that would not
// hold the record, its mesh lists and its per-instance packets shares the
// record instead, with a message.
model* GetSkinModel(TDynamicMemoryManager* heap, model* m);
// Releases an instance's model (null is ignored).
void DeleteSkinModel(model* m);

// Fills out[i] = local[i] x parent for bone i, its siblings and, with its
// matrix as their parent, its children. Each bone is visited once and an
// index at or past boneCount is skipped (one message per call).
void RecurseAccMatrices(MathLib::Matrix* out, int i, MathLib::Matrix const& parent, MathLib::Matrix* local,
                        MatInfo* bones, int boneCount);

// The GIF tag templates of run-time model builders.
namespace models {
struct GifTag {
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
};
extern GifTag Tri_GifTag, Tri_NoFog_GifTag, TriStrip_GifTag, TriStrip_NoFog_GifTag, TriFan_NoFog_GifTag,
    Tri_Untextured_GifTag, Tri_Untextured_NoFog_GifTag, TriStrip_Untextured_GifTag,
    TriStrip_Untextured_NoFog_GifTag, TriFan_Untextured_NoFog_GifTag;
extern std::uint32_t ClipperGifTag_Y_Textured, ClipperGifTag_Y_Textured_Fan, ClipperGifTag_Y_Untextured,
    ClipperGifTag_Y_Untextured_Fan;
// Builds the templates; called once at start-up.
void Init();
} // namespace models
