// The draw-later bucket: colour scaling, the main pass's program starts and
// blend states, the callback records and the blob-shadow pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "backend/baseobj.h"
#include "tests/backend/draw_fixture.h"

using drawtest::Addr;
using drawtest::DrawFixture;
using drawtest::Pkt;
using MathLib::Vec4c;

TEST(DrawLater, ColourTimesFactor) {
    struct Case {
        Vec4c in;
        float f;
        Vec4c out;
    } cases[] = {
        {{200, 100, 50, 7}, 1.5f, {255, 150, 75, 7}},
        {{200, 100, 51, 9}, 0.5f, {100, 50, 25, 9}},
        {{200, 100, 50, 7}, -1.0f, {0, 0, 0, 7}},
        {{200, 100, 50, 7}, std::nanf(""), {0, 0, 0, 7}},
        {{1, 2, 3, 4}, 1e30f, {255, 255, 255, 4}},
    };
    for (const Case& c : cases) {
        const Vec4c o = c.in * c.f;
        EXPECT_EQ(c.out.Word(), o.Word()) << c.f;
    }
}

namespace {

int CallCount(const std::vector<Pkt>& pkts) {
    int n = 0;
    for (const Pkt& p : pkts) n += p.id == 5;
    return n;
}

struct CountingObject : baseobj {
    CountingObject() : baseobj(nullptr) {}
    void DeferredDraw(TRenderer*) override { ++calls; }
    int calls = 0;
};

} // namespace

TEST_F(DrawFixture, RecordWithoutMatrixAndEmptyMaskWritesOnlyTheRow) {
    model* m = MakeModel(0, 2, 0);
    delayeddraw d;
    d.mModel = m;
    d.mRow[0] = 0x100;
    d.mRow[1] = 0x200;
    d.mRow[2] = 0x300;
    d.mMeshMask = 0x4; // past the two records of the list: nothing of it
    const std::uint8_t* p = r->mStream.Cursor();
    r->DrawDrawLaterBucket(&d);
    const auto pkts = Since(p);
    ASSERT_EQ(1u, pkts.size());
    EXPECT_EQ(0x30000000u, pkts[0].vif2);
    EXPECT_EQ(0x100u, pkts[0].Word(0));
    EXPECT_EQ(0x300u, pkts[0].Word(2));
    // A null list draws nothing.
    p = r->mStream.Cursor();
    r->DrawDrawLaterBucket(nullptr);
    EXPECT_EQ(p, r->mStream.Cursor());
}

TEST_F(DrawFixture, MeshesDifferingInBlendShareOneProgramStart) {
    model* m = MakeModel(0, 3, 0);
    MaterialOf(m, 0)->SetBlendMode(2);
    MaterialOf(m, 1)->SetBlendMode(0);
    m->Mesh(2)->SetProgramEntry(50); // a lighting-pass mesh: not drawn here
    const MathLib::Matrix world = MathLib::Matrix::_identity;
    delayeddraw d;
    d.mModel = m;
    d.mMatrix = &world;
    d.mEntry = 2;
    d.mMeshMask = 0x7;
    const std::uint8_t* p = r->mStream.Cursor();
    r->DrawDrawLaterBucket(&d);
    const auto pkts = Since(p);
    std::vector<const Pkt*> calls;
    for (const Pkt& k : pkts)
        if (k.id == 5) calls.push_back(&k);
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(m->Mesh(0)->Packet(), calls[0]->addr);
    EXPECT_EQ(0x15000000u + 18u, calls[0]->vif1); // entry 16 + clip offset 2
    EXPECT_EQ(0x6E024000u, calls[0]->vif2);
    // The second mesh continues the running program: the unpack comes first.
    EXPECT_EQ(m->Mesh(1)->Packet(), calls[1]->addr);
    EXPECT_EQ(0x6E024000u, calls[1]->vif1);
    // Colours without an object: the material's, scaled by 1 / brightness
    // and by half of it for the self-illumination.
    EXPECT_EQ(0x80402010u, calls[0]->Word(0));
    // One matrix upload, two blend packets.
    int matrices = 0;
    for (const Pkt& k : pkts) matrices += k.vif2 == 0x6C048004u;
    EXPECT_EQ(1, matrices);
    const auto alpha = drawtest::RegisterWrites(pkts, gs::ALPHA_1);
    ASSERT_EQ(2u, alpha.size());
    EXPECT_EQ(0x8000000044ull, alpha[0]);
    EXPECT_EQ(0x8000000048ull, alpha[1]);
    EXPECT_EQ(std::vector<std::uint64_t>{0x5100D}, drawtest::RegisterWrites(pkts, gs::TEST_1));
}

TEST_F(DrawFixture, CallbackRecordsAndAMaskTexturePass) {
    CountingObject o;
    delayeddraw cb;
    cb.mObject = &o;
    delayeddraw none; // neither model nor object: nothing
    cb.mNext = &none;
    r->DrawDrawLaterBucket(&cb);
    EXPECT_EQ(1, o.calls);

    model* m = MakeModel(0, 1, 0);
    std::uint8_t* rec = Take(16); // any non-zero address: no texture object behind it
    MaterialOf(m, 0)->SetMaskTexture(Addr(rec));
    delayeddraw d;
    d.mModel = m;
    d.mMeshMask = 1;
    const std::uint8_t* p = r->mStream.Cursor();
    r->DrawDrawLaterBucket(&d);
    const auto pkts = Since(p);
    EXPECT_EQ(2, CallCount(pkts));
    const auto frames = drawtest::RegisterWrites(pkts, gs::FRAME_1);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(0xFFFFFFull, frames[0] >> 32);
    EXPECT_EQ(frames[0] & 0xFFFFFFFFull, frames[1]);
    const auto tests = drawtest::RegisterWrites(pkts, gs::TEST_1);
    ASSERT_EQ(2u, tests.size());
    EXPECT_EQ(0x517FBull, tests[1]);
}

// The light update leaves an object's light directions transposed: the
// first light is the first column.
static void SetFirstLight(baseobj& o, const MathLib::Vec4f& v) {
    o.mLightDirections = MathLib::Matrix::_zero;
    o.mLightDirections.row[0].x = v.x;
    o.mLightDirections.row[1].x = v.y;
    o.mLightDirections.row[2].x = v.z;
    // The other columns point elsewhere: only the first may cast.
    o.mLightDirections.row[0].y = 1.0f;
    o.mLightDirections.row[1].z = 1.0f;
}

TEST_F(DrawFixture, ShadowStrengthByDistance) {
    struct Case {
        float distance; // of the sphere's near side from the depth plane
        int alpha;      // -1: no shadow drawn
    } cases[] = {{65.0f, int(0.5f * 0.4f * 0.5f * 128.0f)}, {50.0f, 32}, {20.0f, 32}, {75.0f, -1}, {80.0f, -1}};
    model* m = MakeModel(0, 0, 1);
    m->SetInstanceFlags(0); // shadow axis 0
    std::uint8_t* mat = reinterpret_cast<std::uint8_t*>(MaterialOf(m, 0));
    const float opacity = 0.5f, size = 1.0f;
    std::memcpy(mat + 8, &opacity, 4);
    std::memcpy(mat + 12, &size, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        baseobj o(nullptr);
        o.mFade = 0.5f;
        o.mBoundSphere = MathLib::Vec4f{0, 0, c.distance + 5.0f, 5.0f};
        o.mBoundScale = MathLib::Vec4f{1, 1, 1, 1};
        SetFirstLight(o, MathLib::Vec4f{0, 0, 1, 0});
        o.mLightColours.row[0] = MathLib::Vec4f{1.0f, 0.5f, 8.0f, 1.0f};
        r->mView.mForwardPlane = MathLib::Vec4f{0, 0, 1, 0};
        const MathLib::Matrix world = MathLib::Matrix::_identity;
        delayeddraw d;
        d.mModel = m;
        d.mObject = &o;
        d.mMatrix = &world;
        const std::uint8_t* p = r->mStream.Cursor();
        r->mOffscreenOwner = 77;
        r->DrawDrawLaterBucket(&d);
        const auto pkts = Since(p);
        const Pkt* sprite = nullptr;
        for (const Pkt& k : pkts)
            if (k.vif2 == 0x50000006u) sprite = &k;
        if (c.alpha < 0) {
            EXPECT_EQ(nullptr, sprite);
            EXPECT_EQ(0, CallCount(pkts));
            continue;
        }
        ASSERT_NE(nullptr, sprite);
        EXPECT_EQ(0x53531ull, sprite->Q64(1));
        EXPECT_EQ(64u, sprite->Word(4));
        EXPECT_EQ(32u, sprite->Word(5));
        EXPECT_EQ(255u, sprite->Word(6)); // 8 x 64 limited to 255
        EXPECT_EQ(std::uint32_t(c.alpha), sprite->Word(7));
        // Light along +z through axis 0: centre (64, 128 x (0.5 + 1 / (2 sqrt 2))), r = 24.
        EXPECT_EQ(std::uint32_t((64 - 24) * 16), sprite->Word(12));
        const float cy = 128.0f * (0.5f + 1.0f / (2.0f * std::sqrt(2.0f)));
        EXPECT_EQ(128u * 16u, sprite->Word(21)); // cy + 24 lies past the buffer: kept at its edge
        EXPECT_EQ(std::uint32_t((cy - 24.0f) * 16.0f), sprite->Word(13));
        EXPECT_EQ(1, CallCount(pkts));
        EXPECT_EQ(0u, r->mOffscreenOwner);
        // The drawing target is the view's again.
        EXPECT_EQ(view.mBufferSet, r->mView.mBufferSet);
        const auto tests = drawtest::RegisterWrites(pkts, gs::TEST_1);
        ASSERT_FALSE(tests.empty());
        EXPECT_EQ(0x517FBull, tests.back());
    }
}

TEST_F(DrawFixture, ShadowWithoutAProjectableLightIsLeftOut) {
    model* m = MakeModel(0, 0, 1);
    struct Case {
        MathLib::Vec4f light;
        std::uint32_t axis;
    } cases[] = {{{0, 0, 0, 0}, 0}, {{0, -1, 0, 0}, 0}, {{1, 0, 0, 0}, 1}, {{-1, 0, 0, 0}, 2}};
    for (const Case& c : cases) {
        m->SetInstanceFlags(c.axis);
        baseobj o(nullptr);
        o.mBoundSphere = MathLib::Vec4f{0, 0, 10, 1};
        SetFirstLight(o, c.light);
        r->mView.mForwardPlane = MathLib::Vec4f{0, 0, 1, 0};
        delayeddraw d;
        d.mModel = m;
        d.mObject = &o;
        d.mMatrix = &MathLib::Matrix::_identity;
        const std::uint8_t* p = r->mStream.Cursor();
        r->DrawDrawLaterBucket(&d);
        EXPECT_EQ(0, CallCount(Since(p))) << c.axis;
    }
}

TEST_F(DrawFixture, DepthRangeIsUndoneAfterTheRecord) {
    model* m = MakeModel(0, 1, 0);
    baseobj o(nullptr);
    o.mFlags |= baseobj::kDepthRange;
    o.mDepthScale = 0.5f;
    o.mDepthOffset = 2.0f;
    const MathLib::Matrix before = cam.mProjection;
    const MathLib::Matrix world = MathLib::Matrix::_identity;
    delayeddraw d;
    d.mModel = m;
    d.mObject = &o;
    d.mMatrix = &world;
    d.mMeshMask = 1;
    const std::uint8_t* p = r->mStream.Cursor();
    r->DrawDrawLaterBucket(&d);
    EXPECT_EQ(0, std::memcmp(&before, &cam.mProjection, sizeof before));
    // Two view matrices: the ranged one, then the restored one.
    int views = 0;
    for (const Pkt& k : Since(p)) views += k.vif2 == 0x6C0403FBu;
    EXPECT_EQ(2, views);
}

TEST_F(DrawFixture, MeshMatrixFromItsBoneOrTheRecord) {
    model* m = MakeModel(0, 1, 0);
    m->SetMatrixCount(2);
    MathLib::Matrix bones[2] = {MathLib::Matrix::_identity, MathLib::Matrix::_identity};
    bones[1].row[3] = MathLib::Vec4f{5, 6, 7, 1};
    MathLib::Matrix world = MathLib::Matrix::_identity;
    world.row[3] = MathLib::Vec4f{100, 0, 0, 1};
    struct Case {
        std::int16_t bone;
        float x; // translation x of the uploaded matrix
    } cases[] = {{-1, 100}, {1, 105}, {2, 100}, {300, 100}};
    for (const Case& c : cases) {
        m->Mesh(0)->SetBone(c.bone);
        baseobj o(nullptr);
        o.mBoneMatrices = bones;
        delayeddraw d;
        d.mModel = m;
        d.mObject = &o;
        d.mMatrix = &world;
        d.mMeshMask = 1;
        const std::uint8_t* p = r->mStream.Cursor();
        r->DrawDrawLaterBucket(&d);
        o.mBoneMatrices = nullptr;
        const std::vector<Pkt> sent = Since(p); // kept: `upload` points into it
        const Pkt* upload = nullptr;
        for (const Pkt& k : sent)
            if (k.vif2 == 0x6C048004u && !upload) upload = &k;
        ASSERT_NE(nullptr, upload) << c.bone;
        EXPECT_EQ(c.x, upload->Float(12)) << c.bone;
    }
}
