// Base-object trees: linking, resetting and destroying objects.
#include "backend/baseobj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/Skin.h"
#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/map.h"
#include "backend/memorymanager.h"
#include "backend/models.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "platform/hw/Bus.h"
#include "platform/host/GameWarnings.h"

// Keeps drawable objects in a tree and turns them into DMA packets for the renderer. Draw
// multiplies an object's matrix by its parent's, hands the result to DrawModel and then to the
// children. DrawModel culls by bounding sphere, refreshes skin and lights, writes the immediate
// meshes to the renderer's stream and queues the deferred ones as one record in a depth bucket.
// UpdateLights must run before the meshes, which send its matrices, and it relies on the kChanged
// flag that DrawModel raises beforehand and clears at its end. Siblings form a linked list through
// the objects themselves, so a node leaves its parent through Unlink.
void* baseobjbase::operator new(std::size_t bytes) { return ::operator new(bytes); }
void baseobjbase::operator delete(void* p) { TDynamicMemoryManager::Release(p); }

void baseobjrootnode::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    baseobj* child = mFirstChild;
    while (child) {
        baseobj* next = child->mNextSibling; // read before the child draws
        // The child may leave the list during its own draw, since its successor is already known;
        // that successor must stay alive.
        child->Draw(renderer, parent);
        child = next;
    }
}

// A parent owns its children. The loop ends because ~baseobj calls Unlink, which moves mFirstChild
// on to the next one.
baseobjrootnode::~baseobjrootnode() {
    while (mFirstChild) delete mFirstChild; // each child unlinks itself
}

// Sets here what Reset leaves alone: light directions, bounds and links. Reset can therefore be
// called later without moving the object in the tree.
baseobj::baseobj(baseobjrootnode* parent) {
    mLightDirections = MathLib::Matrix::_zero;
    mLightDirections.row[3] = MathLib::Vec4f{1, 1, 1, 0};
    for (auto& b : mBounds) b = MathLib::Vec4f{0, 0, 0, 0};
    mBoundSphere = MathLib::Vec4f{0, 0, 0, 0};
    LinkUnder(parent);
    Reset();
}

// The object leaves its parent first; the base destructor runs afterwards and deletes the children
// still under it.
baseobj::~baseobj() { Unlink(); }

void baseobj::Reset() {
    mMatrix = MathLib::Matrix::_identity;
    mLightColours = MathLib::Matrix::_zero;
    mBoundScale = MathLib::Vec4f{1, 1, 1, 1};
    // No real position equals this one, so the first tracked draw sees a move and computes the
    // lights.
    mLastPosition = MathLib::Vec4f{3.40282347e38f, 0, 0, 0};
    mDepthScale = 1.0f;
    mDepthOffset = 0.0f;
    mVisible = 1;
    mFlags = kTrackPosition;
    mFade = 1.0f;
    mSelfIllumination[0] = mSelfIllumination[1] = mSelfIllumination[2] = 0;
    mPvsFrame = mDrawnFrame = GameData ? GameData->mFrameCount : 0;
    mPvsVisible = 1;
}

void baseobj::Unlink() {
    // Without a previous sibling the object may be the parent's first child, and then the head
    // must move on. The object's own children stay attached. A second call finds the links null
    // and changes nothing.
    if (mPrevSibling) mPrevSibling->mNextSibling = mNextSibling;
    else if (mParent && mParent->mFirstChild == this) mParent->mFirstChild = mNextSibling;
    if (mNextSibling) mNextSibling->mPrevSibling = mPrevSibling;
    mNextSibling = mPrevSibling = nullptr;
    mParent = nullptr;
}

// Adds at the front, so children draw in reverse order of linking: A then B draws B first. An
// object still linked elsewhere must be unlinked before, as Relink does.
void baseobj::LinkUnder(baseobjrootnode* parent) {
    mParent = parent;
    if (!parent) return;
    mNextSibling = parent->mFirstChild;
    mPrevSibling = nullptr;
    if (mNextSibling) mNextSibling->mPrevSibling = this;
    parent->mFirstChild = this;
}

bool baseobj::Relink(baseobjrootnode* parent) {
    // Climbs from the new parent to the root before touching a link, because a loop in the tree
    // would make Draw recurse without end. On refusal the object keeps its old place. A null
    // parent passes and just detaches the object.
    for (baseobjrootnode* p = parent; p;) {
        if (p == this) {
            platform::ReportToUser(platform::LineKind::Warning,
                                   "Base objects: object %p cannot hang under itself or a descendant\n",
                                   static_cast<void*>(this));
            return false;
        }
        auto* o = dynamic_cast<baseobj*>(p);
        p = o ? o->mParent : nullptr;
    }
    Unlink();
    LinkUnder(parent);
    return true;
}

void baseobj::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    if (mPvsVisible == 0) return;
    // Stamped before the mVisible test, so a hidden object still counts as reached this frame.
    // Both tests also stop the children; a missing or culled model does not.
    mPvsFrame = GameData ? GameData->mFrameCount : 0;
    if (mVisible != 1) return;
    const MathLib::Matrix world = mMatrix * parent;
    if (mModel && renderer) DrawModel(renderer, world);
    baseobjrootnode::Draw(renderer, world);
}

void animatedbaseobj::Draw(TRenderer* renderer, MathLib::Matrix const& parent) {
    // Stored before the base call, which may return early, so the world matrix is current even for
    // an object that is not drawn.
    mWorldMatrix = mMatrix * parent;
    baseobj::Draw(renderer, parent);
}

namespace {

float InvBrightness() { return GameData && GameData->mRenderer ? GameData->mRenderer->mInvBrightness : 1.0f; }

// Truncates to an integer and limits it to 0-255.
std::uint32_t Clamp(float v) {
    // Written as a negation so that NaN also gives 0 and never reaches the integer conversion.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint32_t>(static_cast<int>(v));
}

// Channel 0 is the lowest byte: 0x80402010 gives 0x20 for channel 1.
std::uint32_t Channel(std::uint32_t rgba, int i) { return (rgba >> (8 * i)) & 0xFF; }

std::uint32_t Pack(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return r | (g << 8) | (b << 16) | (a << 24);
}

} // namespace

namespace {
// With kColourOverride the object's own illumination is added before scaling and the fade goes
// into alpha: 100 plus 20 at factor 0.5 gives 60, and alpha 128 at fade 0.5 gives 64. Without it,
// 100 gives 50 and alpha passes unchanged.
std::uint32_t Overload(const baseobj& o, std::uint32_t colour, float factor) {
    std::uint32_t c[3];
    if (o.mFlags & baseobj::kColourOverride) {
        for (int i = 0; i < 3; ++i) c[i] = Clamp(float(int(Channel(colour, i)) + o.mSelfIllumination[i]) * factor);
        return Pack(c[0], c[1], c[2], Clamp(float(Channel(colour, 3)) * o.mFade));
    }
    for (int i = 0; i < 3; ++i) c[i] = Clamp(float(Channel(colour, i)) * factor);
    return Pack(c[0], c[1], c[2], Channel(colour, 3));
}
} // namespace

std::uint32_t baseobj::ColourOverload(material* t) const { return Overload(*this, t->Colour(), InvBrightness()); }

std::uint32_t baseobj::SelfIlluminationOverload(material* t) const {
    // Goes out at half scale: a channel of 200 with a brightness factor of 1 becomes 100.
    return Overload(*this, t->SelfIllumination(), InvBrightness() * 0.5f);
}

std::uint32_t baseobj::UnlitIllumination(material* t) const {
    // The ambient colour of the map in the first slot; without one, the
    // host's ambient setting when there is one, else none.
    float ambient[3] = {0, 0, 0};
    if (GameData && GameData->mMaps[0]) {
        const MathLib::Vec4f a = TMap(GameData->mMaps[0]).AmbientColour();
        ambient[0] = a.x;
        ambient[1] = a.y;
        ambient[2] = a.z;
    } else if (GameData && GameData->mAmbientColour) {
        for (int i = 0; i < 3; ++i) ambient[i] = GameData->mAmbientColour[i];
    }
    const std::uint32_t s = t->SelfIllumination();
    std::uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
        // Ambient is a fraction of full brightness: 0.2 becomes 51, and with a material channel of
        // 40 the sum is 91 before the brightness factor.
        int amb = static_cast<int>(ambient[i] * 255.0f);
        c[i] = Clamp(float(int(Channel(s, i)) + amb) * InvBrightness());
    }
    return Pack(c[0], c[1], c[2], Channel(s, 3));
}

// ---- drawing ----

namespace {

using MathLib::Matrix;
using MathLib::Vec4f;

constexpr std::uint32_t kDmaCall = 5;
constexpr std::uint32_t kStCycl44 = 0x01000404u;
constexpr std::uint32_t kUnpackMatrix = 0x6C048004u; // V4-32, 4 quadwords at relative 4
constexpr std::uint32_t kUnpackLights = 0x6C088008u; // V4-32, 8 quadwords at relative 8
constexpr std::uint32_t kUnpackColours = 0x6E024000u; // V4-8 unsigned, 2 quadwords at absolute 0
constexpr std::uint32_t kMscalf = 0x15000000u;
constexpr std::uint64_t kTestOpaque = 0x51002;        // alpha test off, depth GEQUAL
constexpr std::uint64_t kAlphaOpaque = 0x80000000A8ull; // source colour, no blending
constexpr std::uint64_t kTestDefault = 0x517FB;       // alpha test GEQUAL 0x7F, frame only on fail
constexpr std::uint64_t kAlphaDefault = 0x8000000044ull;
// Meshes with this program entry get the light matrices and the lit colours; the others get the
// unlit colour and 0 when the program is started.
constexpr int kLitEntry = 24;

// The texture object a material's texture record names; the empty texture
// when the record is missing or names no live texture.
TTextureBase* TextureOf(std::uint32_t record) {
    const std::uint8_t* p = record ? platform::hw::BusPointer(record, 4) : nullptr;
    if (!p) return &gTextureNone;
    auto* t = static_cast<TTextureBase*>(QibObject(models_detail::Get32(p, 0), QibFamily::Texture));
    return t ? t : &gTextureNone;
}

void PutMatrix(DmaStream& s, Matrix const& m) {
    for (int r = 0; r < 4; ++r) {
        std::uint32_t w[4];
        std::memcpy(w, &m.row[r].x, 16);
        for (std::uint32_t v : w) s.Put32(v);
    }
}

void GsPacket(TRenderer* r, std::uint64_t test, std::uint64_t alpha) {
    DmaStream& s = r->mStream;
    // Room for the DMA tag, the GIF tag and two register writes. A packet with three registers
    // takes 5 quadwords, as in the mask pass below.
    s.Reserve(16 * 4);
    s.OpenGsPacket(2, r->mAPlusDTag);
    s.AD(gs::TEST_1, test);
    s.AD(gs::ALPHA_1, alpha);
    s.ClosePacket();
}

// A CALL of a mesh packet with qwc quadwords of its own before the call.
void OpenCall(DmaStream& s, std::uint32_t packet) {
    s.OpenPacket();
    const std::uint64_t tag = dma::Tag(0, kDmaCall, packet);
    // Overwrites only the lower 8 bytes of the tag; the upper 8 are left for the VIF codes that
    // SetTagVif writes.
    std::memcpy(s.CurrentTag(), &tag, 8);
}

// The remap of the projection's depth column that kDepthRange asks for.
void RemapDepth(TCamera& cam, float scale, float offset) {
    // The w column stays, so after the perspective divide the depth becomes scale * depth +
    // offset: 0.8 with scale 0.5 and offset 0.25 gives 0.65.
    for (auto& row : cam.mProjection.row) row.z = scale * row.z + offset * row.w;
}

// A projection edited by hand takes effect for later meshes only after both steps, in this order.
void Reselect(TRenderer* r, TCamera& cam) {
    cam.Update();
    r->mView.Select(r);
}

Vec4f ReadVec(const std::uint8_t* p) {
    Vec4f v;
    std::memcpy(&v, p, 16);
    return v;
}
float ReadFloat(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

float Length3(Vec4f const& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// v / |v| with w = 0; a zero vector stays zero (its light then only
// colours through the ambient-free slot, never with NaN).
Vec4f Unit3(Vec4f const& v, float length) {
    if (!(length > 0.0f)) return Vec4f{0, 0, 0, 0};
    return Vec4f{v.x / length, v.y / length, v.z / length, 0};
}

// One record of a map's light array, or null (one message per map) when
// the index is past the array's count or the record is not in memory.
const std::uint8_t* LightRecord(const TMap& map, std::uint32_t countAt, std::uint32_t arrayAt, std::uint32_t bytes,
                                std::int32_t index) {
    const std::int32_t count = std::int32_t(map.Read32(countAt));
    if (index < 0 || index >= count) return nullptr;
    // Computed in 64 bits, so a large index or array address cannot wrap round to a valid-looking
    // one.
    const std::uint64_t at = std::uint64_t(map.Read32(arrayAt)) + std::uint64_t(bytes) * std::uint64_t(index);
    const std::uint8_t* p = at <= 0xFFFFFFFFull ? platform::hw::BusPointer(std::uint32_t(at), bytes) : nullptr;
    static std::uint32_t reported = 0;
    if (!p && reported != map.Address()) {
        reported = map.Address();
        platform::ReportToUser(
            platform::LineKind::RefusedData,
            "Base objects: light array of the map at %X lies outside memory; those lights are dark\n", map.Address());
    }
    return p;
}

// The fall-off of a point or dynamic light whose range starts e from the
// sphere: full up to half the range, then down to 0 at the range.
float Falloff(float e, float range) { return e > range * 0.5f ? (range - e) / (range * 0.5f) : 1.0f; }

} // namespace

void baseobj::DrawModel(TRenderer* R, Matrix const& W) {
    TView& view = R->mView;
    const std::uint32_t frame = GameData ? GameData->mFrameCount : 0;
    model* mdl = mModel;
    // The loops below step through the lists by address, so a model that fails this check must not
    // get that far.
    if (!mdl->ListsValid()) {
        static std::uint32_t reported = 0;
        if (reported != mdl->Address()) {
            reported = mdl->Address();
            platform::ReportToUser(platform::LineKind::RefusedData, "Base objects: model at %X has malformed mesh lists; not drawn\n", mdl->Address());
        }
        return;
    }

    // Bounding sphere in the world, classified against the view's cones.
    const Vec4f& b = mBoundSphere;
    const Vec4f c{b.x * W.row[0].x + b.y * W.row[1].x + b.z * W.row[2].x + W.row[3].x,
                  b.x * W.row[0].y + b.y * W.row[1].y + b.z * W.row[2].y + W.row[3].y,
                  b.x * W.row[0].z + b.y * W.row[1].z + b.z * W.row[2].z + W.row[3].z, 1.0f};
    // Scale in the matrix does not reach the radius; mBoundScale.w has to carry it. A radius of 2
    // with 1.5 gives 3.
    const float r = b.w * mBoundScale.w;
    const Vec4f sphere{c.x, c.y, c.z, r};
    int k = view.mScreenCone.Classify(sphere);
    // 0 drops the object and 2 selects the plain program entry. A 1 from the screen cone is put to
    // the guard cone, so the clipping entry is needed only when that does not answer 2 either.
    if (k == 1) k = view.mGuardCone.Classify(sphere);
    // Depth along the forward plane from the world centre, so that a child
    // object is culled and picked by its own place, not its parent's origin.
    const Vec4f& f = view.mForwardPlane;
    // Distance to the near side of the sphere: a centre 50 ahead with radius 8 gives 42. It
    // becomes 0 when the sphere reaches the plane, and for NaN.
    float d = f.x * c.x + f.y * c.y + f.z * c.z + f.w - r;
    if (!(d >= 0.0f)) d = 0.0f;
    if (d > view.mDrawDistance) k = 0;
    if (k == 0) return;
    const float d2 = d * d;
    mDrawnFrame = frame;

    // Worked out afresh at each draw, so changing the fade or the illumination is enough; Overload
    // reads the flag for the meshes below.
    if (mSelfIllumination[0] || mSelfIllumination[1] || mSelfIllumination[2] || mFade != 1.0f)
        mFlags = std::uint16_t(mFlags | kColourOverride);
    else
        mFlags = std::uint16_t(mFlags & ~kColourOverride);

    // The renderer's frame count keeps the bones from being updated twice when the object is drawn
    // several times in a frame.
    if (mSkin && mBoneMatrices && mSkinFrame != R->mFrameCount) {
        Skin::Update(mdl, mBoneMatrices);
        mSkinFrame = R->mFrameCount;
    }
    if (mFlags & kTrackPosition) {
        const Vec4f& t = mMatrix.row[3];
        // Compares only the object's own translation. A turn, or a move of the parent, does not
        // raise kChanged here.
        if (t.x != mLastPosition.x || t.y != mLastPosition.y || t.z != mLastPosition.z || t.w != mLastPosition.w) {
            mFlags = std::uint16_t(mFlags | kChanged);
            mLastPosition = t;
        }
    }
    UpdateLights(c, r);

    // Added to a mesh's program entry, so entry 24 becomes 26 when clipping is needed.
    std::int32_t clip = k == 2 ? 0 : 2;
    // Equal y and z scales above 1 force the clipping entry, since the sphere test above did not
    // count matrix scale.
    if (mMatrix.row[0].x != 0.0f && mMatrix.row[1].y == mMatrix.row[2].z && mMatrix.row[1].y > 1.0f) clip = 2;

    TCamera* cam = view.mCamera;
    const bool depthRange = (mFlags & kDepthRange) && cam;
    Matrix savedProjection;
    if (depthRange) {
        savedProjection = cam->mProjection;
        RemapDepth(*cam, mDepthScale, mDepthOffset);
        Reselect(R, *cam);
    }

    // Immediate meshes, with the state cache of the last drawn record.
    const std::int32_t matrices = mdl->MatrixCount();
    // Describes the last record drawn, not the last one visited. haveSelf keeps the first record
    // off the short path.
    std::int32_t lastBone = -2, lastEntry = -1, lastBias = 0;
    std::uint32_t lastSelf = 0;
    bool haveSelf = false;
    DmaStream& s = R->mStream;
    for (std::uint32_t at = mdl->ImmediateList(); at < mdl->DeferredList(); at += meshrecord::kBytes) {
        const meshrecord* rec = meshrecord::At(at);
        // The limit is compared with the squared distance: with a scale of 1 and a limit of 1600,
        // a mesh shows at 39 (1521) and not at 42 (1764).
        if (!rec || !(rec->LevelOfDetail() * view.mLodScale > d2)) continue;
        material* t = material::At(rec->Material());
        const std::uint32_t packet = rec->Packet();
        // The call jumps to this address, so a packet outside bus memory has to be skipped before
        // anything is written or cached.
        if (!t || !platform::hw::BusPointer(packet, 16)) continue;
        const std::int32_t e = rec->ProgramEntry();
        std::int32_t bone = rec->Bone();
        // A bone past the model's matrices draws with the object's matrix.
        if (bone >= matrices) bone = -1;
        const std::int32_t bias = t->DepthBias();
        if (bias != 0 && cam) {
            cam->RecalcForZBias(R, bias);
            // The biased projection must carry the depth range as well, so the remap is applied
            // again after the recalculation.
            if (depthRange) {
                RemapDepth(*cam, mDepthScale, mDepthOffset);
                Reselect(R, *cam);
            }
        }
        const std::uint32_t self = SelfIlluminationOverload(t);
        const std::uint32_t unlit = UnlitIllumination(t);
        const bool opaque = (t->Flags() & material::kOpaque) != 0;
        // When bone, entry, self-illumination and bias all match, the matrices, the lights and the
        // program start can be left out. Two meshes that differ only in texture take this path.
        if (bone == lastBone && e == lastEntry && haveSelf && self == lastSelf && bias == lastBias) {
            // The program the previous record started continues: colours only.
            TextureOf(t->Texture())->Select(R);
            if (opaque) GsPacket(R, kTestOpaque, kAlphaOpaque);
            s.Reserve(16 * 2);
            OpenCall(s, packet);
            // The unpack consumes two words, the colour in the tag and self after it. The three
            // zero words are VIF NOPs that fill the quadword.
            s.SetTagVif(kUnpackColours, ColourOverload(t));
            s.Put32(self);
            s.Put32(0);
            s.Put32(0);
            s.Put32(0);
            s.ClosePacket();
        } else {
            lastBone = bone;
            lastEntry = e;
            lastSelf = self;
            haveSelf = true;
            lastBias = bias;
            const Matrix m = (bone < 0 || !mBoneMatrices) ? W : mBoneMatrices[bone] * W;
            // Sized for the lit case: 1 tag, 4 for the matrix, 1 for the VIF codes and 8 for the
            // two light matrices make 14.
            s.Reserve(16 * 14);
            s.OpenPacket();
            s.SetTagVif(kStCycl44, kUnpackMatrix);
            PutMatrix(s, m);
            if (e == kLitEntry) {
                // The two NOPs push the unpack code into the last word of the quadword, so the
                // light data starts on the next one.
                s.Put32(dma::kVifNop);
                s.Put32(dma::kVifNop);
                s.Put32(kStCycl44);
                s.Put32(kUnpackLights);
                PutMatrix(s, mLightDirections);
                PutMatrix(s, mLightColours);
            }
            s.ClosePacket();
            TextureOf(t->Texture())->Select(R);
            if (opaque) GsPacket(R, kTestOpaque, kAlphaOpaque);
            s.Reserve(16 * 2);
            OpenCall(s, packet);
            // The entry is the code's 16-bit immediate: a record's entry
            // never reaches the command byte.
            s.SetTagVif(kMscalf + (std::uint32_t(e + clip) & 0xFFFFu), kUnpackColours);
            s.Put32(e == kLitEntry ? ColourOverload(t) : unlit);
            s.Put32(e == kLitEntry ? self : 0);
            s.Put32(dma::kVifNop);
            s.Put32(dma::kVifNop);
            s.ClosePacket();
        }
        // GS registers keep their values between packets, so the default state must be back before
        // the next mesh.
        if (opaque) GsPacket(R, kTestDefault, kAlphaDefault);
        if (t->MaskTexture()) {
            TextureOf(t->MaskTexture())->Select(R);
            std::uint64_t frameReg = 0;
            if (R->mDrawEnv) std::memcpy(&frameReg, &R->mDrawEnv->frame1, 8);
            s.Reserve(16 * 5);
            s.OpenGsPacket(3, R->mAPlusDTag);
            s.AD(gs::TEST_1, kTestOpaque);
            s.AD(gs::ALPHA_1, kAlphaOpaque);
            // The upper half of FRAME is the write mask, where set bits are protected. This pass
            // draws the same mesh again with the mask texture and changes only the frame's alpha.
            s.AD(gs::FRAME_1, (frameReg & 0xFFFFFFFFull) | (0x00FFFFFFull << 32));
            s.ClosePacket();
            s.Reserve(16);
            // A call without VIF codes of its own: the matrices and colours of the first pass are
            // used again.
            OpenCall(s, packet);
            s.ClosePacket();
            s.Reserve(16 * 5);
            s.OpenGsPacket(3, R->mAPlusDTag);
            s.AD(gs::TEST_1, kTestDefault);
            s.AD(gs::ALPHA_1, kAlphaDefault);
            // Puts the whole register back; otherwise later meshes would also write alpha only.
            s.AD(gs::FRAME_1, frameReg);
            s.ClosePacket();
        }
        if (bias != 0 && cam) {
            // The bias belongs to one mesh. It goes back to 0 here, and a following mesh with the
            // same bias sets it again even on the short path.
            cam->RecalcForZBias(R, 0);
            if (depthRange) {
                RemapDepth(*cam, mDepthScale, mDepthOffset);
                Reselect(R, *cam);
            }
        }
    }

    if (depthRange) {
        // The loop skips records with continue and never returns, so the camera gets its own
        // projection back in each case.
        cam->mProjection = savedProjection;
        Reselect(R, *cam);
    }

    // Deferred and shadow meshes: one draw-later record in the depth bucket.
    std::uint32_t mask = 0;
    std::uint32_t bit = 0;
    // Bit n stands for record n of the deferred list, and a record out of range keeps its place:
    // records 0 and 2 give a mask of 5. Records after the 32nd have no bit and are not queued.
    for (std::uint32_t at = mdl->DeferredList(); at < mdl->ListEnd() && bit < 32; at += meshrecord::kBytes, ++bit) {
        const meshrecord* rec = meshrecord::At(at);
        if (rec && rec->LevelOfDetail() * view.mLodScale > d2) mask |= 1u << bit;
    }
    if (mask) {
        // The record outlives this call, so the world matrix is copied to the renderer's storage.
        // If a matrix, bucket or record cannot be had, the deferred meshes are left out of this
        // frame.
        Matrix* heap = R->TakeMatrices(1);
        delayeddraw** bucket = view.BucketFor(d, r);
        if (heap && bucket) {
            *heap = W;
            if (delayeddraw* rec = R->TakeDrawLater()) {
                rec->mMatrix = heap;
                rec->mModel = mdl;
                rec->mObject = this;
                rec->mEntry = clip;
                rec->mRow[0] = rec->mRow[1] = rec->mRow[2] = 0;
                rec->mMeshMask = mask;
                rec->mNext = *bucket;
                *bucket = rec;
            }
        }
    }
    // UpdateLights has used the change by now. A culled object returns earlier and keeps the flag
    // for the next time it is drawn.
    mFlags = std::uint16_t(mFlags & ~kChanged);
}

void baseobj::UpdateLights(Vec4f const& c, float r) {
    const std::uint32_t address = GameData ? GameData->mMaps[0] : 0;
    if (!address) {
        mLightColours = Matrix::_zero;
        return;
    }
    const TMap L(address);
    // Without a change the three lights of the last full pass stay, already transposed, and only
    // the ambient row is renewed.
    if (!(mFlags & kChanged)) {
        mLightColours.row[3] = L.AmbientColour();
        return;
    }
    // A negative count is taken as 0, since the light indexes below are offset by these counts.
    const std::int32_t directional = std::max<std::int32_t>(0, std::int32_t(L.Read32(TMap::kDirectionalLightCountAt)));
    const std::int32_t points = std::max<std::int32_t>(0, std::int32_t(L.Read32(TMap::kPointLightCountAt)));
    for (int i = 0; i < 3; ++i) {
        // One index runs through the directional, point and spot lights in that order. With 2
        // directional and 3 point lights, 4 is point light 2 and 5 is spot light 0. A negative
        // index leaves the slot dark.
        std::int32_t x = mLightIndex[i];
        const float k = mLightIntensity[i];
        Vec4f D{0, 0, 0, 0}, C{0, 0, 0, 0};
        if (x >= 0 && x < directional) {
            if (const std::uint8_t* p =
                    LightRecord(L, TMap::kDirectionalLightCountAt, TMap::kDirectionalLightsAt, 80, x)) {
                const Vec4f dir = ReadVec(p);
                D = Unit3(dir, Length3(dir));
                C = ReadVec(p + 16) * k;
            }
        } else if (x >= 0 && (x -= directional) < points) {
            if (const std::uint8_t* p = LightRecord(L, TMap::kPointLightCountAt, TMap::kPointLightsAt, 96, x)) {
                const Vec4f v = ReadVec(p) - c;
                // Measured from the sphere's surface, so large objects are lit sooner: a distance
                // of 12 with radius 4 gives 8, and a range of 10 then gives a strength of 0.4.
                const float len = Length3(v), e = len - r, range = ReadFloat(p + 76);
                if (e < range) {
                    D = Unit3(v, len);
                    C = ReadVec(p + 16) * (k * Falloff(e, range));
                }
            }
        } else if (x >= 0) {
            x -= points;
            if (const std::uint8_t* p = LightRecord(L, TMap::kSpotLightCountAt, TMap::kSpotLightsAt, 112, x)) {
                const Vec4f v = ReadVec(p) - c;
                const float len = Length3(v), e = len - r;
                const float full = ReadFloat(p + 48), outer = ReadFloat(p + 52);
                const float cosFull = ReadFloat(p + 56), cosOuter = ReadFloat(p + 60);
                if (e < outer) {
                    // Being between the two distances implies outer > full, so the divisor is
                    // positive: full 10, outer 20 and e = 15 give 0.5.
                    float fall = e > full ? (outer - e) / (outer - full) : 1.0f;
                    const Vec4f u = Unit3(v, len);
                    const Vec4f axis = ReadVec(p + 16);
                    // The object-to-light direction is compared with the axis, so the stored axis
                    // points back towards the light, against the beam.
                    const float q = axis.x * u.x + axis.y * u.y + axis.z * u.z;
                    if (q > cosOuter) {
                        // Softens the edge of the cone: with cosines 0.8 and 0.9, q = 0.85 halves
                        // the light.
                        if (q < cosFull) fall *= (q - cosOuter) / (cosFull - cosOuter);
                        D = u;
                        C = ReadVec(p + 32) * (k * fall);
                    }
                }
            }
        }
        mLightDirections.row[i] = D;
        mLightColours.row[i] = C;
    }
    // Dynamic lights take the weakest slot in turn.
    for (int j = 0; j < TMap::kDynamicLightCount; ++j) {
        const std::uint32_t base = TMap::kDynamicLightsAt + TMap::kDynamicLightBytes * std::uint32_t(j);
        if (!L.Has(base, TMap::kDynamicLightBytes) || L.Read8(base + TMap::kLightEnabledAt) == 0) continue;
        const Vec4f pos{L.ReadFloat(base), L.ReadFloat(base + 4), L.ReadFloat(base + 8), L.ReadFloat(base + 12)};
        const float range = pos.w;
        // Also rejects NaN, and keeps Falloff from dividing by 0.
        if (!(range > 0.0f)) continue;
        int slot = 0;
        float weakest = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const Vec4f& C = mLightColours.row[i];
            const float sum = C.x + C.y + C.z;
            // Sums of 0.9, 0.2 and 0.5 pick slot 1, and a tie keeps the lower slot. The search is
            // repeated for each dynamic light, so it sees what the previous one wrote.
            if (i == 0 || sum < weakest) {
                weakest = sum;
                slot = i;
            }
        }
        const Vec4f v = Vec4f{pos.x, pos.y, pos.z, 1.0f} - c;
        const float len = Length3(v), e = len - r;
        if (e < range) {
            const std::uint32_t at = base + TMap::kLightColourAt;
            const Vec4f colour{L.ReadFloat(at), L.ReadFloat(at + 4), L.ReadFloat(at + 8), L.ReadFloat(at + 12)};
            mLightDirections.row[slot] = Unit3(v, len);
            // Replaces the slot's light entirely, even if that one was brighter; nothing is
            // blended.
            mLightColours.row[slot] = colour * Falloff(e, range);
        }
    }
    // Must come after both loops, which treat row i as light i. Afterwards each direction lies in
    // a column, so one matrix product gives a normal's dot products with the three lights.
    mLightDirections.SelfTranspose();
    mLightDirections.row[3] = Vec4f{0, 0, 0, 1};
    mLightColours.row[3] = L.AmbientColour();
}

void animatedbaseobj::UpdateLights(Vec4f const& centre, float radius) {
    baseobj::UpdateLights(centre, radius);
    const std::uint32_t address = GameData ? GameData->mMaps[0] : 0;
    // Differs from the base only without a map: the base leaves the colours at zero, while
    // animated objects get a grey ambient of 0.75.
    mLightColours.row[3] = address ? TMap(address).AmbientColour() : Vec4f{0.75f, 0.75f, 0.75f, 1.0f};
}
