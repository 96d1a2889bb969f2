/*
 * Gives scene objects their pose, bounds and drawing state, working from model tables that sit in
 * bus memory. Set-up builds a skeleton and three matrix arrays; after that each animation step
 * fills the local matrices, accumulates them down the hierarchy and multiplies in every bone's
 * offset to get the object's bone matrices. A new pose or object matrix raises the changed flag,
 * and the box is recomputed when next asked for. The last bone name, the last offset matrix and
 * the background dome are file-wide state, shared by all objects.
 */
#include "Vorn/PS2/QIBBaseObj.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include <emmintrin.h>

#include "Components/Zuld/Zuld.h"
#include "backend/baseobj.h"
#include "backend/gamedata.h"
#include "backend/models.h"
#include "backend/panel.h"
#include "backend/skydome.h"
#include "core/ResourceManager.h"
#include "platform/ee/Scratchpad.h"
#include "platform/ee/kernel.h"
#include "platform/ee/libdma.h"
#include "platform/hw/Bus.h"
#include "platform/host/GameWarnings.h"

namespace Vorn {

namespace {

using MathLib::Matrix;
using MathLib::Vec4f;

model* FirstModel(baseobj const* o) { return o ? o->mModel : nullptr; }

// A missing model or a negative count becomes 0, so callers can convert the result to an unsigned
// size and need only test for zero.
int BoneCount(model const* m) { return m && m->MatrixCount() > 0 ? m->MatrixCount() : 0; }

// The bone records of a model, or null when it has none, its table holds
// fewer bones than its matrices or they leave bus memory.
MatInfo* Bones(model const* m) {
    const int n = BoneCount(m);
    if (!n || !m->BoneRecords() || m->BoneRecordCount() < n) return nullptr;
    // The lookup covers the whole table, so after a non-null result callers only check an index
    // against BoneCount.
    return reinterpret_cast<MatInfo*>(platform::hw::BusPointer(m->BoneRecords(), std::size_t(n) * MatInfo::kBytes));
}

// The model's base (bind-pose local) matrices, or null.
const std::uint8_t* BaseMatrices(model const* m) {
    // Handed out as bytes because the users copy with memcpy, which asks no alignment of the
    // table.
    const int n = BoneCount(m);
    if (!n || !m->DefaultLocalMatrices()) return nullptr;
    return platform::hw::BusPointer(m->DefaultLocalMatrices(), std::size_t(n) * sizeof(Matrix));
}

// A terminated copy of a name in bus memory (at most 63 characters), or
// empty when the address is 0 or leaves memory.
std::string BusString(std::uint32_t address) {
    std::string s;
    if (!address) return s;
    for (std::uint32_t i = 0; i < 63; ++i) {
        // Each byte is looked up on its own, so a name that runs off the end of memory yields the
        // characters before that point.
        const std::uint8_t* c = platform::hw::BusPointer(address + i, 1);
        if (!c || !*c) break;
        s.push_back(static_cast<char>(*c));
    }
    return s;
}

// The matrices are not initialised and the result may be null; QIBFreeMatrices gives them back.
Matrix* NewMatrices(int count) {
    return static_cast<Matrix*>(platform::hw::BusAlloc(std::size_t(count) * sizeof(Matrix), 64));
}

// Widens [lo, hi] (x, y, z; w kept) by a box under a bone matrix: the box's
// centre transformed, its half extents by the matrix's absolute rotation.
// Lane for lane the scalar order: row products summed in row order, and
// the bounds move as fmin/fmax would (a NaN corner leaves them, equal
// values keep the bounds).
void Widen(__m128& lo, __m128& hi, __m128 bmin, __m128 bmax, Matrix const& b) {
    // For example, x from 1 to 3 has centre 2 and half extent 1; a matrix that scales x by -2 and
    // moves it by 5 gives centre 1 and extent 2, so the range is -1 to 3.
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 c = _mm_mul_ps(_mm_add_ps(bmin, bmax), half);
    const __m128 e = _mm_mul_ps(_mm_sub_ps(bmax, bmin), half);
    const __m128 r0 = b.row[0].m(), r1 = b.row[1].m(), r2 = b.row[2].m(), r3 = b.row[3].m();
    __m128 ck = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0)), r0),
                           _mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)), r1));
    ck = _mm_add_ps(ck, _mm_mul_ps(_mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2)), r2));
    ck = _mm_add_ps(ck, r3);
    // Only the sign bit is set in this mask, so the and-not takes absolute values. Without it a
    // negative matrix element would shrink the extent instead of widening it.
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 ek = _mm_add_ps(_mm_andnot_ps(sign, _mm_mul_ps(r0, _mm_shuffle_ps(e, e, _MM_SHUFFLE(0, 0, 0, 0)))),
                           _mm_andnot_ps(sign, _mm_mul_ps(r1, _mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 1, 1, 1)))));
    ek = _mm_add_ps(ek, _mm_andnot_ps(sign, _mm_mul_ps(r2, _mm_shuffle_ps(e, e, _MM_SHUFFLE(2, 2, 2, 2)))));
    const __m128 low = _mm_sub_ps(ck, ek), high = _mm_add_ps(ck, ek);
    // The highest lane is w; forcing it into both keep masks leaves the w of the bounds untouched.
    const __m128 keepW = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 keepLo = _mm_or_ps(_mm_or_ps(_mm_cmple_ps(lo, low), _mm_cmpunord_ps(low, low)), keepW);
    const __m128 keepHi = _mm_or_ps(_mm_or_ps(_mm_cmpge_ps(hi, high), _mm_cmpunord_ps(high, high)), keepW);
    lo = _mm_or_ps(_mm_and_ps(keepLo, lo), _mm_andnot_ps(keepLo, low));
    hi = _mm_or_ps(_mm_and_ps(keepHi, hi), _mm_andnot_ps(keepHi, high));
}

char gBoneName[17];
Matrix gBoneOffset;
// Owned here: QIBSetBackgroundModel creates it, and deletes it when called with null.
skydome* gBackgroundDome = nullptr;

} // namespace

void QIBSetBaseObjMatrix(baseobj* o, Matrix const& m) {
    if (!o) return;
    *o->GetMatrix() = m;
    o->mFlags = static_cast<std::uint16_t>(o->mFlags | baseobj::kChanged);
}

// The object must not be null. This function raises no changed flag itself, unlike
// QIBSetBaseObjMatrix.
Matrix& QIBGetBaseObjMatrix(baseobj* o) { return *o->GetMatrix(); }

void QIBUpdateBounds(baseobj* o) {
    model* m = FirstModel(o);
    if (!o) return;
    const int n = BoneCount(m);
    // Each bone has one 32-byte box, its minimum in the first 16 bytes and its maximum in the
    // next.
    const std::uint8_t* boxes =
        (m && m->BoneBoxes() && n) ? platform::hw::BusPointer(m->BoneBoxes(), std::size_t(n) * 32) : nullptr;
    // Starting from the stored box lets the sphere below be computed even when the model has no
    // bone boxes.
    Vec4f lo = o->mBounds[0], hi = o->mBounds[1];
    if (boxes) {
        // Both bounds start at zero, so the result always includes the object's origin: a single
        // box with x from 2 to 5 gives 0 to 5, and a model with only empty boxes shrinks to a
        // point there.
        __m128 vlo = _mm_setzero_ps(), vhi = _mm_setzero_ps();
        for (int i = 0; i < n; ++i) {
            const __m128 bmin = _mm_loadu_ps(reinterpret_cast<const float*>(boxes + 32 * i));
            const __m128 bmax = _mm_loadu_ps(reinterpret_cast<const float*>(boxes + 32 * i + 16));
            // Only x is compared: equal minimum and maximum x mark a bone without a box, whatever
            // y and z hold.
            if (_mm_cvtss_f32(bmin) == _mm_cvtss_f32(bmax)) continue; // an empty box
            Widen(vlo, vhi, bmin, bmax, o->mBoneMatrices ? o->mBoneMatrices[i] : Matrix::_identity);
        }
        lo = Vec4f::From(vlo);
        hi = Vec4f::From(vhi);
        o->mBounds[0] = lo;
        o->mBounds[1] = hi;
        o->mBounds[2] = Vec4f{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0.0f};
    }
    // The radius is half the box diagonal: a box of 2 by 3 by 6 has diagonal 7 and radius 3.5.
    const float dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    o->mBoundSphere = Vec4f{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f,
                            0.5f * std::sqrt(dx * dx + dy * dy + dz * dz)};
}

Vec4f const* QIBGetBounds(baseobj* o) {
    if (!o) return nullptr;
    // The flag is not cleared here, so while it stays raised each call recomputes the box.
    if (o->mFlags & baseobj::kChanged) QIBUpdateBounds(o);
    return o->mBounds;
}

// The address decides which allocator takes the array back, so both bus and ordinary heap arrays
// are accepted.
void QIBFreeMatrices(Matrix* matrices) {
    if (!matrices) return;
    if (platform::hw::InBusMemory(matrices))
        platform::hw::BusFree(matrices);
    else
        std::free(matrices);
}

void QIBGetNewSkeletonAndSkin(ZULD::Skeleton*& skeleton, Skin*& skin, baseobj* o, Matrix*& animated,
                              Matrix*& accumulated, int& count, RsrcManager::ResourcePool* pool) {
    // All outputs are cleared first, so the early return for a missing object or model leaves
    // nulls and a zero count.
    skeleton = nullptr;
    skin = nullptr;
    animated = accumulated = nullptr;
    count = 0;
    model* m = FirstModel(o);
    if (!o || !m) return;
    count = BoneCount(m);
    MatInfo* bones = Bones(m);
    const std::uint8_t* base = BaseMatrices(m);
    const std::string skeletonName = BusString(m->SkeletonName());
    if (!skeletonName.empty()) {
        // Without a pool the resource stays null and is reported below as one that does not load;
        // the cast likewise turns a resource of another type into null.
        RsrcManager::IResource* r = pool ? pool->LoadResource(skeletonName.c_str()) : nullptr;
        auto* t = dynamic_cast<ZULD::SkeletonTemplate*>(r);
        // The bone counts must agree because the geometry and the bind array are both sized by the
        // model's count.
        if (!t || t->IsEmpty() || t->boneCount != count || !bones || !base) {
            platform::Report(!t || t->IsEmpty() ? platform::LineKind::MissingData : platform::LineKind::RefusedData,
                             "Vorn: skeleton %s %s; the model is not animated\n", skeletonName.c_str(),
                        !t ? "does not load"
                        : t->IsEmpty() ? "is empty"
                        : t->boneCount != count ? "has another bone count than its model"
                                                : "has a model without bones");
        } else {
            ZULD::GeometryInfo geometry(count);
            for (int i = 0; i < count; ++i) geometry.usage[std::size_t(i)] = 1;
            // Bone 0 is left out: it gets a usage mark but no offset or length from here.
            for (int i = 1; i < count; ++i) {
                // A bone that names itself as parent gets a length of 1 and no offset, in place of
                // values from its local translation.
                if (bones[i].Parent() == i) {
                    geometry.length[std::size_t(i)] = 1.0f;
                    continue;
                }
                // The offset from the parent is the translation row, and the length is its
                // magnitude: (3, 4, 0, 0) gives 5.
                const Vec4f t3 = bones[i].Local().row[3];
                geometry.offset[std::size_t(i)] = MathLib::Vec3f{t3.x, t3.y, t3.z};
                geometry.length[std::size_t(i)] = std::sqrt(t3.x * t3.x + t3.y * t3.y + t3.z * t3.z + t3.w * t3.w);
            }
            std::unique_ptr<Matrix[]> bind(new Matrix[std::size_t(count)]);
            std::memcpy(static_cast<void*>(bind.get()), base, std::size_t(count) * sizeof(Matrix));
            skeleton = new ZULD::Skeleton(*t, geometry, bind.get());
            if (m->SkinAddress())
                skin = reinterpret_cast<Skin*>(platform::hw::BusPointer(m->SkinAddress(), 4));
            o->mSkin = skin;
        }
    }
    // The previous bone matrices go first, so setting up the same object again does not leak them;
    // this also happens when the new count is 0.
    QIBFreeMatrices(o->mBoneMatrices);
    o->mBoneMatrices = nullptr;
    if (count == 0) return;
    o->mBoneMatrices = NewMatrices(count);
    animated = NewMatrices(count);
    accumulated = NewMatrices(count);
    // It is all three arrays or none: whichever were made are freed, the skeleton is deleted, and
    // the caller sees a count of 0.
    if (!o->mBoneMatrices || !animated || !accumulated) {
        scePrintf("Vorn: no memory for %d bone matrices\n", count);
        QIBFreeMatrices(o->mBoneMatrices);
        QIBFreeMatrices(animated);
        QIBFreeMatrices(accumulated);
        o->mBoneMatrices = animated = accumulated = nullptr;
        delete skeleton;
        skeleton = nullptr;
        skin = nullptr;
        o->mSkin = nullptr;
        count = 0;
        return;
    }
    // The starting pose is the model's base matrices, else each bone's local matrix, else
    // identity. The other two arrays start as identity, which is what a bone the hierarchy never
    // reaches keeps.
    for (int i = 0; i < count; ++i) {
        if (base)
            std::memcpy(static_cast<void*>(&animated[i]), base + std::size_t(i) * sizeof(Matrix), sizeof(Matrix));
        else
            animated[i] = bones ? bones[i].Local() : Matrix::_identity;
        accumulated[i] = o->mBoneMatrices[i] = Matrix::_identity;
    }
    if (skeleton && skin) {
        QIBApplyAnimations(skeleton, skin, o, animated, accumulated);
    } else if (bones) {
        // Without both skeleton and skin the bone matrices are the plain accumulated ones, with no
        // bone offset multiplied in.
        RecurseAccMatrices(accumulated, 0, Matrix::_identity, animated, bones, count);
        RecurseAccMatrices(o->mBoneMatrices, 0, Matrix::_identity, animated, bones, count);
    }
}

void QIBApplyAnimations(ZULD::Skeleton* skeleton, Skin* skin, baseobj* o, Matrix* animated, Matrix* accumulated) {
    // Without a skeleton the animated matrices are used as the caller left them.
    if (skeleton && animated) {
        skeleton->ApplyAnimations();
        skeleton->GetBoneMatrices(animated);
    }
    QIBUpdateMatrices(skeleton, skin, o, animated, accumulated);
}

void QIBUpdateMatrices(ZULD::Skeleton*, Skin*, baseobj* o, Matrix* animated, Matrix* accumulated) {
    model* m = FirstModel(o);
    MatInfo* bones = Bones(m);
    const int n = BoneCount(m);
    // A null object already gave null bones and a count of 0 above, so testing it this late is
    // enough.
    if (!o || !bones || !animated || !accumulated || !o->mBoneMatrices || n == 0) return;
    constexpr int kScratchpadBones = int(platform::ee::kScratchpadSize / sizeof(Matrix));
    if (n > kScratchpadBones) {
        // The scratchpad holds 256 matrices: a larger hierarchy is built
        // where it ends up, with the same results.
        RecurseAccMatrices(accumulated, 0, Matrix::_identity, animated, bones, n);
        for (int i = 0; i < n; ++i) o->mBoneMatrices[i] = bones[i].Offset() * accumulated[i];
    } else {
        // No return may be added between this claim and the release below, or the scratchpad would
        // stay claimed.
        platform::ee::ClaimScratchpad("QIBUpdateMatrices");
        auto* spr = reinterpret_cast<Matrix*>(platform::ee::Scratchpad());
        // Bones the table never reaches keep the identity.
        for (int i = 0; i < n; ++i) spr[i] = Matrix::_identity;
        RecurseAccMatrices(spr, 0, Matrix::_identity, animated, bones, n);
        sceDmaChan* ch = nullptr;
        // The DMA channel is used only for a destination in bus memory; an array elsewhere is
        // copied by the processor.
        if (platform::hw::InBusMemory(accumulated)) {
            ch = sceDmaGetChan(SCE_DMA_fromSPR);
            ch->sadr = 0;
            // The size is in 16-byte quadwords, four to a matrix: 10 bones send 40.
            sceDmaSendN(ch, accumulated, n * 4);
        } else {
            std::memcpy(static_cast<void*>(accumulated), spr, std::size_t(n) * sizeof(Matrix));
        }
        // This reads the scratchpad, not the accumulated array, which the transfer may still be
        // filling.
        for (int i = 0; i < n; ++i) o->mBoneMatrices[i] = bones[i].Offset() * spr[i];
        // The wait has to come before the release: a later user could otherwise overwrite matrices
        // not yet moved, and the caller could read an unfinished array.
        if (ch) sceDmaSync(ch, 0, 0);
        platform::ee::ReleaseScratchpad("QIBUpdateMatrices");
    }
    // The box is built from the bone matrices, so a new pose puts it out of date.
    o->mFlags = static_cast<std::uint16_t>(o->mFlags | baseobj::kChanged);
}

int QIBGetBoneCount(baseobj* o) { return BoneCount(FirstModel(o)); }

const char* QIBGetBoneName(baseobj* o, int bone) {
    MatInfo* bones = Bones(FirstModel(o));
    if (!bones || bone < 0 || bone >= BoneCount(FirstModel(o))) return nullptr;
    bones[bone].Name(gBoneName);
    return gBoneName;
}

Matrix const* QIBGetBoneOffsetMatrix(baseobj* o, ZULD::Skeleton*, int bone) {
    MatInfo* bones = Bones(FirstModel(o));
    if (!bones || bone < 0 || bone >= BoneCount(FirstModel(o))) return nullptr;
    // A package need not align its bone table for the host's matrix loads:
    // the offset matrix is copied out (valid until the next call).
    gBoneOffset = bones[bone].Offset();
    return &gBoneOffset;
}

int QIBGetBoneParentID(baseobj* o, int bone) {
    MatInfo* bones = Bones(FirstModel(o));
    if (!bones || bone < 0 || bone >= BoneCount(FirstModel(o))) return -1;
    return bones[bone].Parent();
}

int QIBFindNamedSubObjectID(baseobj* o, const char* name) {
    MatInfo* bones = Bones(FirstModel(o));
    if (!bones || !name) return -1;
    const int n = BoneCount(FirstModel(o));
    // When several bones share a name, the lowest index wins.
    for (int i = 0; i < n; ++i)
        if (bones[i].NameIs(name)) return i;
    return -1;
}

void QIBSetPVSVisibility(baseobj* o, bool on) {
    if (o) o->mPvsVisible = on ? 1 : 0;
}
void QIBSetBaseObjVisibility(baseobj* o, bool on) {
    if (o) o->mVisible = on ? 1 : 0;
}
// Frames are counted from 1 (the count goes up before a frame draws), so a
// stamp of 0 is an object never drawn, not one drawn in frame 0.
bool QIBWasDrawnLastFrame(baseobj* o) {
    return o && GameData && o->mDrawnFrame != 0 && o->mDrawnFrame == GameData->mFrameCount;
}
void QIBSetBaseObjFade(baseobj* o, float fade) {
    if (o) o->mFade = fade;
}
float QIBGetBaseObjFade(baseobj* o) { return o ? o->mFade : 0.0f; }

void QIBSetBaseObjSelfIllumination(baseobj* o, int, int, int b) {
    if (!o) return;
    for (auto& s : o->mSelfIllumination) s = static_cast<std::int16_t>(b);
}

// Self-illumination is held as one grey level: the setter stores its last value in every entry, so
// one of them answers for all three.
void QIBGetBaseObjSelfIllumination(baseobj* o, int& r, int& g, int& b) {
    r = g = b = o ? o->mSelfIllumination[2] : 0;
}

void QIBSetBaseObjLightInfo(baseobj* o, int slot, int light, float intensity) {
    // The object has three light slots, 0 to 2; any other slot is ignored. The light index is
    // stored unchecked.
    if (!o || slot < 0 || slot > 2) return;
    o->mLightIndex[slot] = light;
    o->mLightIntensity[slot] = intensity;
}

void QIBAttachRenderableToPanel(baseobj* o, bool on) {
    if (!o || !GameData) return;
    // With no panel or no panel root the target is null, and the object stays linked where it was.
    baseobjrootnode* to = on ? (GameData->mPanel ? GameData->mPanel->mPanelRoot : nullptr) : GameData->mRootNode;
    if (to) o->Relink(to);
}

void QIBSetBackgroundModel(baseobj const* o) {
    if (!o) {
        delete gBackgroundDome;
        gBackgroundDome = nullptr;
        return;
    }
    // An object without a model leaves the current dome in place.
    if (!o->mModel) return;
    gBackgroundDome = new skydome(nullptr, o->mModel);
}

baseobj* QIBBackgroundModel() { return gBackgroundDome; }

} // namespace Vorn
