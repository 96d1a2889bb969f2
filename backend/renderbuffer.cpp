// The draw-later bucket: the blended meshes that the model instances and the
// map regions deferred, drawn in depth-bucket order when the view ends, and
// the blob shadows of the models' second deferred lists through the 128 x 128
// off-screen buffer.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/models.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"

using MathLib::Matrix;
using MathLib::Vec4c;
using MathLib::Vec4f;

// Walks the linked list of deferred draw records and turns each into DMA packets on the renderer's
// stream. A record without a model goes to its object's own DeferredDraw; one with a model passes
// through DrawFirstList and then, if it has an object, DrawShadows. Both find meshes and materials
// by address, work out colours and matrices, and send GS state ahead of a call of the mesh's own
// chain, so the order of the calls here is the order of drawing. The camera projection is shared
// by all records, so a record that changes it puts it back before the next one.
Vec4c operator*(Vec4c const& colour, float factor) {
    // The limits are tested before the cast because converting an out-of-range float to a byte is
    // undefined. 200 * 1.5 gives 255, 101 * 0.5 gives 50.
    auto scale = [factor](std::uint8_t c) -> std::uint8_t {
        const float v = float(c) * factor;
        if (!(v > 0.0f)) return 0; // negative or not a number
        if (v >= 255.0f) return 255;
        return std::uint8_t(v);
    };
    // Alpha passes through unscaled: the factor corrects brightness, not opacity.
    return Vec4c{scale(colour.r), scale(colour.g), scale(colour.b), colour.a};
}

namespace {

constexpr std::uint32_t kVifStcycl44 = 0x01000404u;
constexpr std::uint32_t kUnpackMatrix = 0x6C048004u; // V4-32, 4 quadwords at TOP + 4
constexpr std::uint32_t kUnpackLights = 0x6C088008u; // V4-32, 8 quadwords at TOP + 8
constexpr std::uint32_t kUnpackColours = 0x6E024000u; // V4-8 unsigned, 2 vectors at 0
constexpr std::uint32_t kVifMscalf = 0x15000000u;
constexpr std::uint32_t kVifStrow = 0x30000000u;
constexpr std::uint32_t kTagCall = 5;
// DrawFirstList passes over meshes with this program entry; DrawShadows does not test for it.
constexpr std::int16_t kLightingPass = 50;

constexpr std::uint64_t kTestDefault = 0x517FB;
constexpr std::uint64_t kAlphaBlend = 0x8000000044ull;

// Copies the bits instead of converting the value, so 1.0f becomes 0x3F800000. The memcpy avoids
// reading a float through an integer pointer.
std::uint32_t FloatWord(float f) {
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Writes 16 words, four quadwords, and reserves nothing itself: the caller must have an open
// packet with room for them.
void PutMatrix(DmaStream& s, const Matrix& m) {
    for (int r = 0; r < 4; ++r) {
        s.Put32(FloatWord(m.row[r].x));
        s.Put32(FloatWord(m.row[r].y));
        s.Put32(FloatWord(m.row[r].z));
        s.Put32(FloatWord(m.row[r].w));
    }
}

// Reserves one quadword for the tag and four for each matrix, so two matrices take 16 * 9 = 144
// bytes. The unpack word carries its own quadword count, which must equal 4 * count: kUnpackMatrix
// goes with one matrix, kUnpackLights with two.
void UploadMatrix(DmaStream& s, std::uint32_t unpack, const Matrix* rows, int count) {
    s.Reserve(16 * (1 + 4 * std::size_t(count)));
    s.OpenPacket();
    s.SetTagVif(kVifStcycl44, unpack);
    for (int i = 0; i < count; ++i) PutMatrix(s, rows[i]);
    s.ClosePacket();
}

// The mesh packet: a CALL of the mesh's own chain, with a program start
// (MSCALF, then the colour unpack) or without (the unpack first).
void MeshPacket(DmaStream& s, std::uint32_t packet, bool start, std::int32_t entry, std::uint32_t colour,
                std::uint32_t selfIllumination) {
    s.Reserve(16 * 2);
    s.OpenPacket();
    std::uint64_t tag = dma::Tag(0, kTagCall, packet);
    // Only the first 8 bytes of the tag quadword are written here; the other 8 hold the two VIF
    // words that SetTagVif fills in.
    std::memcpy(s.CurrentTag(), &tag, 8);
    if (start) {
        // The entry goes in the low 16 bits of MSCALF, and the mask keeps a negative or large
        // entry out of the command byte.
        s.SetTagVif(kVifMscalf + (std::uint32_t(entry) & 0xFFFFu), kUnpackColours);
        s.Put32(colour);
        s.Put32(selfIllumination);
    } else {
        // With no program start the unpack moves to the first VIF word, so the colour takes the
        // second and the self-illumination follows the tag.
        s.SetTagVif(kUnpackColours, colour);
        s.Put32(selfIllumination);
    }
    s.ClosePacket();
}

// Modes 0 to 2 turn depth writes off and mode 3 turns them on; mode 2 also replaces the pixel
// test. Any other mode sends nothing, leaving the current state in effect. The reserved size is
// the number of register writes plus two quadwords for the tags.
void BlendPacket(TRenderer& r, std::int32_t mode) {
    DmaStream& s = r.mStream;
    switch (mode) {
    case 0:
    case 1:
        s.Reserve(16 * 4);
        s.OpenGsPacket(2, r.mAPlusDTag);
        s.AD(gs::ALPHA_1, mode == 0 ? 0x8000000048ull : 0x8000000042ull);
        s.AD(gs::ZBUF_1, r.mZBufNoWrite);
        s.ClosePacket();
        break;
    case 2:
        s.Reserve(16 * 5);
        s.OpenGsPacket(3, r.mAPlusDTag);
        s.AD(gs::ALPHA_1, kAlphaBlend);
        s.AD(gs::TEST_1, 0x5100D);
        s.AD(gs::ZBUF_1, r.mZBufNoWrite);
        s.ClosePacket();
        break;
    case 3:
        s.Reserve(16 * 4);
        s.OpenGsPacket(2, r.mAPlusDTag);
        s.AD(gs::ALPHA_1, 0x80000000A8ull);
        s.AD(gs::ZBUF_1, r.mZBuf);
        s.ClosePacket();
        break;
    default: break;
    }
}

// An address that yields no live texture sends nothing, so the texture selected before stays in
// use.
void SelectTexture(TRenderer& r, std::uint32_t texture) {
    if (TTextureBase* t = TextureAt(texture)) t->Select(&r);
}

// DrawBegin copies mFrame into the draw environment, so the environment's value names the picture
// of this frame; mFrame serves when there is no environment.
std::uint64_t DrawFrame(const TRenderer& r) {
    std::uint64_t frame = r.mFrame;
    if (r.mDrawEnv) std::memcpy(&frame, &r.mDrawEnv->frame1, 8);
    return frame;
}

// The instance's colours for a material, or the material's own scaled by
// the inverse brightness for a record without object.
void MeshColours(const TRenderer& r, baseobj* object, material* mat, std::uint32_t& colour,
                 std::uint32_t& selfIllumination) {
    if (object) {
        colour = object->ColourOverload(mat);
        selfIllumination = object->SelfIlluminationOverload(mat);
    } else {
        colour = (Vec4c::FromWord(mat->Colour()) * r.mInvBrightness).Word();
        // Self-illumination gets half the factor of the colour: with an inverse brightness of 0.5,
        // a byte of 200 becomes 100 as colour but 50 here.
        selfIllumination = (Vec4c::FromWord(mat->SelfIllumination()) * (r.mInvBrightness * 0.5f)).Word();
    }
}

// The matrix a mesh is drawn with: the record's, or the bone's in the
// record's space when the mesh names a bone the object has.
Matrix MeshMatrix(const delayeddraw& d, const meshrecord& mesh) {
    const Matrix base = d.mMatrix ? *d.mMatrix : Matrix::_identity;
    const int bone = mesh.Bone();
    // A negative bone means none. The index is also checked against the model's matrix count, so a
    // bone outside it falls back to the record's matrix instead of reading past the array.
    if (bone >= 0 && d.mObject && d.mObject->mBoneMatrices && d.mModel && bone < d.mModel->MatrixCount())
        return d.mObject->mBoneMatrices[bone] * base;
    return base;
}

// Takes two byte addresses. The comparison comes first because an unsigned difference would wrap
// to a huge count when the end lies before the start.
int ListCount(std::uint32_t from, std::uint32_t to) {
    return to > from ? int((to - from) / meshrecord::kBytes) : 0;
}

void DrawFirstList(TRenderer& r, const delayeddraw& d) {
    const model& m = *d.mModel;
    const std::uint32_t first = m.DeferredList();
    // The first list has no count of its own: it ends where the shadow list begins, so the two
    // must lie back to back.
    const int count = ListCount(first, m.ShadowList());
    // Mask bits past the first list's end belong to no record of it.
    const std::uint32_t mask = count >= 32 ? d.mMeshMask : d.mMeshMask & ((1u << count) - 1u);
    if (!mask) return;
    DmaStream& s = r.mStream;
    TCamera* camera = r.mView.mCamera;
    // MeshMatrix takes any negative bone as none, so the bone starts at -2: a first mesh with bone
    // -1 must not pass for one already set up.
    int cacheBone = -2, cacheProgram = -1, cacheBias = 0;
    for (int i = 0; i < count && i < 32; ++i) {
        if (!((mask >> i) & 1u)) continue;
        meshrecord* mesh = meshrecord::At(first + std::uint32_t(i) * meshrecord::kBytes);
        if (!mesh || mesh->ProgramEntry() == kLightingPass) continue;
        material* mat = material::At(mesh->Material());
        if (!mat) continue;
        const int bias = mat->DepthBias();
        // The bias is applied before the mesh is sent and taken back to 0 after its packet, so
        // that it does not carry over to a mesh without one.
        if (bias != 0 && camera) camera->RecalcForZBias(&r, bias);
        std::uint32_t colour, self;
        MeshColours(r, d.mObject, mat, colour, self);
        const int bone = mesh->Bone(), program = mesh->ProgramEntry();
        // A mesh with the same bone, program and bias as the last one drawn reuses the uploaded
        // matrices and needs no program start. Bones 2, 2, 3 with equal program and bias give
        // start, no start, start.
        const bool start = !(bone == cacheBone && program == cacheProgram && bias == cacheBias);
        if (start) {
            cacheBone = bone;
            cacheProgram = program;
            cacheBias = bias;
            // A record without a matrix uploads none here: DrawDrawLaterBucket has already sent
            // its row values. Lights need an object as well, since they come from it.
            if (d.mMatrix) {
                if (d.mObject) {
                    const Matrix lights[2] = {d.mObject->mLightDirections, d.mObject->mLightColours};
                    UploadMatrix(s, kUnpackLights, lights, 2);
                }
                const Matrix mm = MeshMatrix(d, *mesh);
                UploadMatrix(s, kUnpackMatrix, &mm, 1);
            }
        }
        SelectTexture(r, mat->Texture());
        BlendPacket(r, mat->BlendMode());
        MeshPacket(s, mesh->Packet(), start, d.mEntry + program, colour, self);
        if (bias != 0 && camera) camera->RecalcForZBias(&r, 0);
        // Sends the mesh a second time with the mask texture. The upper half of FRAME is a write
        // mask, and the 24 bits set in it protect the colour bytes, so this pass changes only the
        // alpha of the picture.
        if (mat->MaskTexture()) {
            SelectTexture(r, mat->MaskTexture());
            const std::uint64_t frame = DrawFrame(r);
            s.Reserve(16 * 5);
            s.OpenGsPacket(3, r.mAPlusDTag);
            s.AD(gs::TEST_1, 0x51002);
            s.AD(gs::ALPHA_1, 0x80000000A8ull);
            s.AD(gs::FRAME_1, frame | (std::uint64_t(0xFFFFFFu) << 32));
            s.ClosePacket();
            s.Reserve(16);
            // This call carries no program start and no colours, so the chain runs with those sent
            // for the first pass.
            s.OpenPacket();
            std::uint64_t tag = dma::Tag(0, kTagCall, mesh->Packet());
            std::memcpy(s.CurrentTag(), &tag, 8);
            s.ClosePacket();
            s.Reserve(16 * 5);
            s.OpenGsPacket(3, r.mAPlusDTag);
            s.AD(gs::TEST_1, kTestDefault);
            s.AD(gs::ALPHA_1, kAlphaBlend);
            // Puts the unmasked frame back; otherwise later meshes could not write colour.
            s.AD(gs::FRAME_1, frame);
            s.ClosePacket();
        }
    }
}

std::uint32_t Byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return std::uint32_t(v);
}

// A sprite corner in 12.4 fixed point, kept inside the 128 x 128 buffer.
std::uint32_t Corner(float v) {
    // Not-a-number ends here too. 40.5 becomes 648, and the upper limit is 2048, the buffer's far
    // edge.
    if (!(v > 0.0f)) return 0;
    if (v >= 128.0f) return 128 * 16;
    return std::uint32_t(v * 16.0f);
}

// Where the light direction (mesh space, unit length) puts the shadow's
// centre in the buffer; false when the axis has no centre for it.
bool ShadowCentre(std::uint32_t axis, const Vec4f& d, float& cx, float& cy) {
    // len is the distance from d to a pole: (0, -1, 0) for axis 0, (1, 0, 0) for axis 1, (-1, 0,
    // 0) for axis 2. Neither p nor q can exceed len in size, so the centre stays within 0 to 128.
    // For axis 0, d = (0, 1, 0) gives len 2 and centre (64, 64); d = (1, 0, 0) gives about (109,
    // 64).
    float len, p, q;
    switch (axis & 3u) {
    case 0: len = std::sqrt(d.x * d.x + (d.y + 1.0f) * (d.y + 1.0f) + d.z * d.z); p = d.x; q = d.z; break;
    case 1: len = std::sqrt((1.0f - d.x) * (1.0f - d.x) + d.y * d.y + d.z * d.z); p = d.y; q = d.z; break;
    case 2: len = std::sqrt((d.x + 1.0f) * (d.x + 1.0f) + d.y * d.y + d.z * d.z); p = d.y; q = d.z; break;
    default: cx = cy = 0.0f; return true;
    }
    // A light straight along the axis (d = (0, -1, 0) for axis 0) has no
    // projection: 1 / 0.
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    const float k = 1.0f / (2.0f * len);
    cx = 128.0f * (p * k + 0.5f);
    cy = 128.0f * (q * k + 0.5f);
    return true;
}

// Needs both a model and an object, which the caller checks. Unlike the first list, the shadow
// list is not filtered by the record's mesh mask.
void DrawShadows(TRenderer& r, const delayeddraw& d) {
    const model& m = *d.mModel;
    baseobj& o = *d.mObject;
    const int count = ListCount(m.ShadowList(), m.ListEnd());
    if (count == 0) return;
    const Matrix world = d.mMatrix ? *d.mMatrix : Matrix::_identity;
    const Vec4f c = world.TransformPoint(Vec4f{o.mBoundSphere.x, o.mBoundSphere.y, o.mBoundSphere.z, 1.0f});
    const Vec4f& f = r.mView.mForwardPlane;
    // The distance along the view direction to the near side of the bounding sphere: the centre's
    // distance less the scaled radius.
    const float dist = f.x * c.x + f.y * c.y + f.z * c.z + f.w - o.mBoundSphere.w * o.mBoundScale.w;
    if (!(dist < 75.0f)) return;
    float strength = o.mFade;
    // Fades linearly from full strength at 50 to nothing at 75: at a distance of 60 the factor is
    // 0.04 * 15 = 0.6.
    if (dist > 50.0f) strength *= 0.04f * (75.0f - dist);
    DmaStream& s = r.mStream;
    for (int i = 0; i < count; ++i) {
        meshrecord* mesh = meshrecord::At(m.ShadowList() + std::uint32_t(i) * meshrecord::kBytes);
        material* mat = mesh ? material::At(mesh->Material()) : nullptr;
        if (!mat) continue;
        const Matrix mm = MeshMatrix(d, *mesh);
        // ShadowCentre wants the light direction in mesh space, so it goes through the inverse of
        // the mesh's matrix and is brought to unit length below.
        const Matrix inv = mm.OrthonormalInverse();
        // The object's first light direction: the light update leaves the
        // directions transposed, one light a column.
        const Matrix& ld = o.mLightDirections;
        Vec4f dir = inv.TransformPoint(Vec4f{ld.row[0].x, ld.row[1].x, ld.row[2].x, 0.0f});
        const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        float cx, cy;
        // No light direction gives no shadow.
        if (!(len > 0.0f) || !std::isfinite(len)) continue;
        dir = Vec4f{dir.x / len, dir.y / len, dir.z / len, 0.0f};
        if (!ShadowCentre(m.InstanceFlags(), dir, cx, cy)) continue;

        // The shadow image into the off-screen buffer.
        r.mSavedBufferSet = r.mView.mBufferSet;
        // The view is pointed at the off-screen buffer for one sprite and then back. Each mesh
        // repeats the trip, because it samples the image just drawn for it.
        r.mView.mBufferSet = r.mOffscreen;
        if (r.mOffscreen) r.mOffscreen->Select(&r);
        s.Reserve(16 * 4);
        s.OpenGsPacket(2, r.mAPlusDTag);
        s.AD(gs::TEST_1, 0x31002);
        s.AD(gs::ZBUF_1, r.mZBufNoWrite);
        s.ClosePacket();
        SelectTexture(r, mat->Texture());
        unsigned tw = 0, th = 0;
        if (TTextureBase* t = TextureAt(mat->Texture())) t->GetWidthHeightRaw(tw, th);
        // In buffer pixels: a shadow size of 1 gives 24, and a size of 0 still gives 1.
        const float radius = mat->ShadowSize() * 23.0f + 1.0f;
        const Vec4f& lc = o.mLightColours.row[0];
        s.Reserve(16 * 7);
        s.OpenPacket();
        // The DIRECT count of 6 covers the GIF tag and the five register quadwords after it; it
        // must change together with them, as must the reserved size.
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + 6);
        // NLOOP 1, EOP, PRE, PRIM 0x156, PACKED, NREG 5: RGBAQ, UV, XYZ2, UV, XYZ2.
        s.PutQuad(1u | (1ull << 15) | (1ull << 46) | (0x156ull << 47) | (5ull << 60), 0x53531ull);
        s.Put32(Byte(lc.x * 64.0f));
        s.Put32(Byte(lc.y * 64.0f));
        s.Put32(Byte(lc.z * 64.0f));
        // The GS takes an alpha of 128 as 1.0, so full opacity at full strength gives 128 and half
        // strength gives 64.
        s.Put32(Byte(mat->ShadowOpacity() * strength * 128.0f));
        s.PutQuad(0, 0);
        // With centre 10 and radius 24 the left edge is held at 0 and the right one becomes 34 *
        // 16 = 544.
        s.Put32(Corner(cx - radius)); s.Put32(Corner(cy - radius)); s.Put32(0xFFFFFFFFu); s.Put32(0);
        s.Put32((tw * 16u) & 0x3FFFu); s.Put32(0); s.Put32((th * 16u) & 0x3FFFu); s.Put32(0);
        s.Put32(Corner(cx + radius)); s.Put32(Corner(cy + radius)); s.Put32(0xFFFFFFFFu); s.Put32(0);
        s.ClosePacket();
        r.mView.mBufferSet = r.mSavedBufferSet;
        if (r.mView.mBufferSet) r.mView.mBufferSet->Select(&r);
        s.Reserve(16 * 3);
        s.OpenGsPacket(1, r.mAPlusDTag);
        s.AD(gs::TEST_1, 0x537FB);
        s.ClosePacket();

        // The receiving mesh, mapped onto the shadow image.
        UploadMatrix(s, kUnpackMatrix, &mm, 1);
        // This texture lies at the same video-memory address as the off-screen buffer, so the mesh
        // samples the sprite drawn above.
        if (r.mOffscreenTexture) r.mOffscreenTexture->Select(&r);
        r.mOffscreenOwner = 0;
        std::uint32_t colour, self;
        MeshColours(r, d.mObject, mat, colour, self);
        // The program is started for each shadow mesh, since its matrix has just been uploaded.
        MeshPacket(s, mesh->Packet(), true, d.mEntry + mesh->ProgramEntry(), colour, self);
        s.Reserve(16 * 3);
        s.OpenGsPacket(1, r.mAPlusDTag);
        s.AD(gs::TEST_1, kTestDefault);
        s.ClosePacket();
    }
}

} // namespace

// A null head draws nothing and does not reach the observer. Records are drawn in list order, so
// whoever builds the list decides the blending order.
void TRenderer::DrawDrawLaterBucket(delayeddraw* head) {
    if (head && sDrawLaterObserver) sDrawLaterObserver(head);
    for (delayeddraw* d = head; d; d = d->mNext) {
        if (!d->mModel) {
            if (d->mObject) d->mObject->DeferredDraw(this);
            continue;
        }
        // STROW takes four words: the record supplies three and the last is 0.
        if (!d->mMatrix) {
            mStream.Reserve(16 * 2);
            mStream.OpenPacket();
            mStream.SetTagVif(dma::kVifNop, kVifStrow);
            mStream.Put32(d->mRow[0]);
            mStream.Put32(d->mRow[1]);
            mStream.Put32(d->mRow[2]);
            mStream.Put32(0);
            mStream.ClosePacket();
        }
        TCamera* camera = mView.mCamera;
        Matrix saved;
        const bool ranged = d->mObject && (d->mObject->mFlags & baseobj::kDepthRange) && camera;
        if (ranged) {
            saved = camera->mProjection;
            // Scales and shifts depth by mixing w into z: with scale 0.5 and offset 0.25, z = 2
            // and w = 1 become z = 1.25.
            for (MathLib::Vec4f& row : camera->mProjection.row)
                row.z = row.z * d->mObject->mDepthScale + row.w * d->mObject->mDepthOffset;
            // The camera must rebuild from the new projection before the view is selected again;
            // the restore below repeats both steps in the same order.
            camera->Update();
            mView.Select(this);
        }
        DrawFirstList(*this, *d);
        if (d->mObject) DrawShadows(*this, *d);
        if (ranged) {
            camera->mProjection = saved;
            camera->Update();
            mView.Select(this);
        }
    }
}
