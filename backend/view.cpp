// Views: binding, per-frame set-up, selection and the end of the world pass.
#include "backend/view.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/display.h"
#include "backend/map.h"
#include "backend/renderer.h"
#include "platform/hw/Bus.h"
#include "platform/host/Console.h"
#include "platform/host/GameWarnings.h"

using MathLib::Matrix;
using MathLib::Vec4f;

namespace {

// Prepares a view for a frame, sorts its delayed draws by depth and tests bounds against its view
// cones. Begin updates the camera, rebuilds the guard and screen cones, derives the depth and
// bucket scales, empties the buckets and can queue a clear. Between Begin and End, BucketFor says
// where a delayed draw belongs, and End draws the buckets from far to near. Create must come
// first, since it supplies the camera and the bucket table. Classify works on the planes the last
// successful Begin stored.
Vec4f Sub3(const Vec4f& a, const Vec4f& b) { return Vec4f{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Vec4f Cross3(const Vec4f& a, const Vec4f& b) {
    return Vec4f{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float Dot3(const Vec4f& a, const Vec4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Plane through p, q, r: n = normalise((p - r) x (q - r)), d = -n . p.
Vec4f PlaneThrough(const Vec4f& p, const Vec4f& q, const Vec4f& r) {
    Vec4f n = Cross3(Sub3(p, r), Sub3(q, r));
    const float len = std::sqrt(Dot3(n, n));
    // Three points on one line give a zero normal, which is left as it is instead of being divided
    // by zero.
    if (len > 0.0f) n = Vec4f{n.x / len, n.y / len, n.z / len, 0.0f};
    return Vec4f{n.x, n.y, n.z, -Dot3(n, p)};
}

// The four planes of a cone of half extents (hx, hy) around the screen
// centre, from the inverse projection q, in world space.
bool BuildCone(const Matrix& q, const Matrix& cameraMatrix, float hx, float hy, viewconecomponents& comps,
               viewplanes& planes) {
    // Corners run around the rectangle, 0 to 3 at depth 1024 and 4 to 7 at 2048. For hx = 320, x
    // spans 1728 to 2368.
    const float xs[4] = {2048.0f - hx, 2048.0f + hx, 2048.0f + hx, 2048.0f - hx};
    const float ys[4] = {2048.0f - hy, 2048.0f - hy, 2048.0f + hy, 2048.0f + hy};
    Vec4f c[8];
    for (int i = 0; i < 8; ++i) {
        const Vec4f p{xs[i & 3], ys[i & 3], i < 4 ? 1024.0f : 2048.0f, 1.0f};
        const Vec4f h = q.TransformPoint(p);
        // Catches only w = 0. A NaN passes here, spreads into the planes and is refused by the
        // finite test below.
        if (!(h.w != 0.0f)) return false;
        c[i] = Vec4f{h.x / h.w, h.y / h.w, h.z / h.w, 1.0f};
    }
    // Planes in order: high x, low x, high y, low y. The order of the points sets the side each
    // normal faces, and ClassifyMasked counts the positive side as inside.
    const Vec4f local[4] = {PlaneThrough(c[1], c[5], c[6]), PlaneThrough(c[3], c[7], c[4]),
                            PlaneThrough(c[2], c[6], c[7]), PlaneThrough(c[0], c[4], c[5])};
    Vec4f world[4];
    for (int k = 0; k < 4; ++k) {
        const Vec4f& n = local[k];
        const Vec4f& r0 = cameraMatrix.row[0];
        const Vec4f& r1 = cameraMatrix.row[1];
        const Vec4f& r2 = cameraMatrix.row[2];
        const Vec4f nw{n.x * r0.x + n.y * r1.x + n.z * r2.x, n.x * r0.y + n.y * r1.y + n.z * r2.y,
                       n.x * r0.z + n.y * r1.z + n.z * r2.z, 0.0f};
        // Moves the plane with the eye. For an eye at x = 100 and normal (1, 0, 0) through the
        // camera origin, d becomes -100, so the distance at the eye is 0.
        world[k] = Vec4f{nw.x, nw.y, nw.z, n.w - Dot3(cameraMatrix.row[3], nw)};
        for (float v : {world[k].x, world[k].y, world[k].z, world[k].w})
            if (!std::isfinite(v)) return false;
    }
    // The outputs are first written here, after the last failure return, so a refused cone leaves
    // them untouched.
    for (int k = 0; k < 4; ++k) planes.mPlanes[k] = world[k];
    planes.mCount = 4;
    planes.mClipMask = 0xF;
    // The same planes stored by component: mX holds the x of all four normals, which is the layout
    // ClassifyMasked reads.
    comps.mX = Vec4f{world[0].x, world[1].x, world[2].x, world[3].x};
    comps.mY = Vec4f{world[0].y, world[1].y, world[2].y, world[3].y};
    comps.mZ = Vec4f{world[0].z, world[1].z, world[2].z, world[3].z};
    comps.mD = Vec4f{world[0].w, world[1].w, world[2].w, world[3].w};
    comps.mClipMask = 0xF;
    return true;
}

int ClassifyMasked(const viewconecomponents& c, const Vec4f& s, unsigned mask) {
    const float cx[4] = {c.mX.x, c.mX.y, c.mX.z, c.mX.w};
    const float cy[4] = {c.mY.x, c.mY.y, c.mY.z, c.mY.w};
    const float cz[4] = {c.mZ.x, c.mZ.y, c.mZ.z, c.mZ.w};
    const float cd[4] = {c.mD.x, c.mD.y, c.mD.z, c.mD.w};
    const float r = s.w;
    int result = 2;
    for (int i = 0; i < 4; ++i) {
        const float dist = cx[i] * s.x + cy[i] * s.y + cz[i] * s.z + cd[i];
        // Wholly behind any one plane is outside, whatever the mask says. The mask only decides
        // whether a crossing is reported: with radius 5, distance -6 gives 0, distance 3 gives 1
        // if the bit is set, and distance 5 leaves 2.
        if (dist < -r) return 0;
        if (dist < r && (mask >> i) & 1) result = 1;
    }
    return result;
}

} // namespace

int viewconecomponents::Classify(Vec4f const& sphere) const { return ClassifyMasked(*this, sphere, mClipMask); }

int viewconecomponents::Classify(TMapModel const* placed) const {
    static bool reported = false;
    // Sixteen bytes reach the end of the radius, a float at offset 12.
    const std::uint8_t* m = placed ? platform::hw::BusPointer(placed->mModel, 16) : nullptr;
    if (!m || placed->mModel == 0) {
        if (!reported)
            platform::ReportToUser(platform::LineKind::RefusedData,
                                   "TView: placed map model without a readable model; not drawn\n");
        reported = true;
        return 0;
    }
    float radius;
    std::memcpy(&radius, m + 12, 4);
    // Placed positions are fixed point with 8 fraction bits: 640 means 2.5 units.
    const Vec4f s{float(placed->mX) / 256.0f, float(placed->mY) / 256.0f, float(placed->mZ) / 256.0f, radius};
    return ClassifyMasked(*this, s, 0xF);
}

void TView::Create(TBufferSet* bufferSet, TCamera* camera) {
    mBufferSet = bufferSet;
    mCamera = camera;
    // Setup runs before the bucket count is read for the allocation.
    camera->Setup();
    // The trailing () zeroes the table, so the buckets start out empty.
    mBuckets = new delayeddraw*[camera->mBucketCount]();
    mBucketsEnd = mBuckets + camera->mBucketCount;
}

void TView::Begin(TRenderer* renderer, bool clear) {
    TCamera& cam = *mCamera;
    // Everything below reads the camera, so its matrices must be brought up to date first.
    cam.Update();
    // A draw distance that is not a positive number (the renderer writes one
    // derived from its projection) would be divided by below.
    float D = cam.mDistance;
    if (!(std::isfinite(D) && D > 0.0f)) {
        static bool reported = false;
        if (!reported)
            platform::ReportToUser(platform::LineKind::Warning,
                                   "TView: draw distance %g is not a positive number; 800 used\n", double(D));
        reported = true;
        D = 800.0f;
    }
    Matrix q = cam.mProjection;
    if (q.Determinant() == 0.0f) {
        static bool reported = false;
        // Normal before the game's first camera (a loading screen): the
        // console hears of it, the user does not.
        if (!reported) platform::ConsolePrintf(0, "TView: projection has no inverse; view cones kept from before\n");
        reported = true;
    } else {
        q.SelfInvert();
        const float W = float(mBufferSet ? mBufferSet->mWidth : 640u);
        const float H = float(mBufferSet ? mBufferSet->mHeight : 224u);
        // Works on copies so that both cones change together or not at all; the guard cone may
        // succeed where the screen cone fails.
        viewconecomponents gc = mGuardCone, sc = mScreenCone;
        viewplanes gp = mGuardPlanes, sp = mScreenPlanes;
        // The guard cone reaches 3 widths to each side of the centre, 1920 for a width of 640,
        // against half a width for the screen cone.
        if (BuildCone(q, cam.mCameraMatrix, 3.0f * W, 3.0f * H, gc, gp) &&
            BuildCone(q, cam.mCameraMatrix, W / 2.0f, H / 2.0f, sc, sp)) {
            mGuardCone = gc;
            mScreenCone = sc;
            mGuardPlanes = gp;
            mScreenPlanes = sp;
        }
    }
    // The line renderer keeps a pointer into this view, so the view must outlive that use. The
    // view begun last supplies the planes.
    if (Display.mLineRender) Display.mLineRender->mClipPlanes = &mScreenPlanes;
    const MathLib::Vec4f& f = cam.mCameraMatrix.row[2];
    const MathLib::Vec4f& e = cam.mCameraMatrix.row[3];
    // The offset makes the plane pass through the eye: points ahead along the camera's third row
    // have positive depth.
    mForwardPlane = MathLib::Vec4f{f.x, f.y, f.z, -(f.x * e.x + f.y * e.y + f.z * e.z + f.w * e.w)};
    mEyePosition = MathLib::Vec4f{e.x, e.y, e.z, 1.0f};
    mDrawDistance = D;
    float p00 = cam.mProjection.row[0].x, p11 = cam.mProjection.row[1].y;
    mLodScale = (p00 < 0 ? -p00 : p00) * (p11 < 0 ? -p11 : p11);
    // Maps depth + radius = 2 D + 300 to the last bucket. With D = 800 and 191 buckets the scale
    // is 190 / 1900 = 0.1.
    mBucketScale = float(cam.mBucketCount - 1) / (2.0f * D + 300.0f);
    // Drops last frame's list heads before anything is queued for this one.
    for (delayeddraw** b = mBuckets; b && b != mBucketsEnd; ++b) *b = nullptr;
    renderer->SetView(this);
    if (!clear) return;

    float a[4];
    GameDataAmbientColour(a);
    std::uint32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        float v = a[i] * (255.0f * renderer->mInvBrightness);
        // The map's colour comes from package data: a value that is not a
        // number counts as 0.
        rgb[i] = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : std::uint32_t(v);
    }
    const float k = -65535.0f / (1.2f * D + 150.0f);
    // Depth at distance d follows (65535 - k) / d + k: 65535 at d = 1, falling to 0 at 1.2 D +
    // 151. The clear uses its value at the draw distance, truncated, plus 4. For D = 800, k is
    // about -59.04 and z is 22 + 4 = 26.
    const std::uint32_t z = std::uint32_t(int((65535.0f - k + D * k) / D) + 4);
    const unsigned w = mBufferSet->mWidth, h = mBufferSet->mHeight;
    // Sixteenths of a pixel around the centre 2048: a width of 640 starts at (2048 - 320) * 16 =
    // 27648. Clearing requires a buffer set; the 640 x 224 fallback serves only the cones.
    const std::uint32_t x0 = (2048 - w / 2) * 16, y0 = (2048 - h / 2) * 16;

    // The clear sprite's target: the light buffer in frame mode (page 280 with
    // the accumulation buffer, 180 without); in field mode that area is the
    // texture cache, so the clear keeps the drawing buffer with every colour
    // bit masked and writes depth only.
    std::uint64_t drawFrame = renderer->mFrame;
    if (renderer->mDrawEnv) std::memcpy(&drawFrame, &renderer->mDrawEnv->frame1, 8);
    std::uint64_t clearFrame;
    if (!renderer->mFrameMode)
        clearFrame = drawFrame | (std::uint64_t(0xFFFFFFFFu) << 32);
    else if (Display.mAccumulation)
        clearFrame = 0x00000000400A0118ull;
    else
        clearFrame = 0x00000000400A00B4ull;

    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 16);
    s.OpenGsPacket(1);
    s.AD(gs::FRAME_1, clearFrame);
    s.ClosePacket();
    s.OpenGsPacket(1, renderer->mAPlusDTag);
    s.AD(gs::TEST_1, 0x317F2);
    // Three NOPs fill the quadword so that the data of DIRECT starts on a 16-byte boundary, as the
    // VIF requires.
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifNop);
    s.Put32(dma::kVifDirect + 4);
    s.PutQuad(0x3003400000008001ull, 0x551);
    s.Put32(rgb[0]); s.Put32(rgb[1]); s.Put32(rgb[2]); s.Put32(0x80);
    s.Put32(x0); s.Put32(y0); s.Put32(z); s.Put32(1);
    s.Put32(x0 + w * 16); s.Put32(y0 + h * 16); s.Put32(z); s.Put32(1);
    s.ClosePacket();
    s.OpenGsPacket(3);
    s.AD(gs::CLAMP_1, 0);
    // The same test value that TTextureComposition::Select sets when it finishes painting; a
    // change here has to be made there too.
    s.AD(gs::TEST_1, 0x517FB);
    s.AD(gs::FRAME_1, drawFrame); // back to this frame's drawing buffer
    s.ClosePacket();
}

void TView::Select(TRenderer* renderer) {
    if (mBufferSet) mBufferSet->Select(renderer);
    DmaStream& s = renderer->mStream;
    // One tag quadword and the four rows of the matrix.
    s.Reserve(16 * 5);
    s.OpenPacket();
    s.SetTagVif(0x01000404u, 0x6C0403FBu);
    const MathLib::Matrix& m = mCamera->mWorldToScreen;
    for (int r = 0; r < 4; ++r) {
        std::uint32_t w[4];
        // Copies the raw float bits; this relies on x, y, z and w lying next to each other.
        std::memcpy(w, &m.row[r].x, 16);
        for (std::uint32_t v : w) s.Put32(v);
    }
    s.ClosePacket();
}

delayeddraw** TView::BucketFor(float depth, float radius) const {
    const float b = (depth + radius) * mBucketScale;
    // The range is checked before the conversion to int. Values between -1 and 0 pass and truncate
    // to bucket 0.
    if (!mBuckets || !std::isfinite(b) || b <= -1.0f || b >= float(mBucketsEnd - mBuckets)) return nullptr;
    // At a scale of 0.1, depth 400 with radius 55 gives 45.5, so bucket 45.
    return mBuckets + int(b); // truncated toward zero
}

void TView::End(TRenderer* renderer) {
    // A higher bucket means farther away, so walking down from the end draws far objects before
    // near ones, the order blending needs.
    for (delayeddraw** b = mBucketsEnd; b && b != mBuckets;) {
        --b;
        renderer->DrawDrawLaterBucket(*b);
    }
    DmaStream& s = renderer->mStream;
    s.Reserve(16 * 3);
    s.OpenGsPacket(1, renderer->mAPlusDTag);
    // Sets one known blend mode after the delayed draws, the same value a painted composition
    // leaves behind.
    s.AD(gs::ALPHA_1, 0x0000008000000044ull);
    s.ClosePacket();
}
