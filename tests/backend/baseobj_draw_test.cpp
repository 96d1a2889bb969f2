// Base objects drawn through a renderer: culling, the packets of their
// immediate meshes, deferred records, lights and the depth range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/models.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "platform/hw/Bus.h"

using MathLib::Matrix;
using MathLib::Vec4f;

namespace {

std::uint32_t Word(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One DMA packet of the push buffer read back: tag fields, VIF codes and
// the data words that follow the tag.
struct Packet {
    std::uint32_t qwc, id, addr, vif1, vif2;
    std::vector<std::uint32_t> data;
};

std::vector<Packet> Walk(const std::uint8_t* from, const std::uint8_t* to) {
    std::vector<Packet> out;
    while (from < to) {
        Packet p;
        const std::uint32_t lo = Word(from);
        p.qwc = lo & 0xFFFF;
        p.id = (lo >> 28) & 7;
        p.addr = Word(from + 4);
        p.vif1 = Word(from + 8);
        p.vif2 = Word(from + 12);
        for (std::uint32_t i = 0; i < 4 * p.qwc; ++i) p.data.push_back(Word(from + 16 + 4 * i));
        out.push_back(p);
        from += 16 * (1 + p.qwc);
    }
    return out;
}

bool IsMatrixPacket(const Packet& p) { return p.id == 1 && p.vif1 == 0x01000404u && p.vif2 == 0x6C048004u; }
bool IsProgramStart(const Packet& p) { return p.id == 5 && (p.vif1 >> 24) == 0x15; }
bool IsColoursOnly(const Packet& p) { return p.id == 5 && p.vif1 == 0x6E024000u; }
bool IsViewSelect(const Packet& p) { return p.vif2 == 0x6C0403FBu; }

// A renderer with its view begun at the origin looking along +z, the game
// data pointing at it, and one model in bus memory: record at 0, up to four
// immediate and two deferred mesh records from 144, two materials from 256,
// a mesh packet (a lone RET tag) at 352 and a map record at 512.
struct Scene {
    static constexpr std::uint32_t kBlock = 1024;
    Scene() {
        saved = GameData;
        Display.Init(true, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(true);
        view.Create(r->mDisplay, &cam);
        game.mRenderer = r;
        game.mFrameCount = 7;
        GameData = &game;
        view.Begin(r, false);
        block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(kBlock, 64));
        std::memset(block, 0, kBlock);
        base = platform::hw::BusAddress(block);
        m = model::At(base);
        m->SetSphere(3, 1.0f);
        m->SetMatrixCount(2);
        const std::uint64_t ret = std::uint64_t(6) << 28;
        std::memcpy(block + 352, &ret, 8);
        for (int i = 0; i < 2; ++i) {
            material* t = Material(i);
            t->SetColour(0x80'40'20'10u);
            t->SetSelfIllumination(0x80'04'02'01u);
        }
    }
    ~Scene() {
        Display.mLineRender->mClipPlanes = nullptr;
        GameData = saved;
        delete[] view.mBuckets;
        delete r;
        platform::hw::BusFree(block);
    }
    material* Material(int i) { return material::At(base + 256 + 36 * std::uint32_t(i)); }
    // Immediate records: {material, entry, bone} each; deferred: a count.
    struct Mesh {
        int material;
        std::int16_t entry, bone;
    };
    void Meshes(std::vector<Mesh> immediate, int deferred) {
        const std::uint32_t first = base + 144;
        const std::uint32_t n = std::uint32_t(immediate.size());
        m->SetLists(first, first + 16 * n, first + 16 * (n + std::uint32_t(deferred)),
                    first + 16 * (n + std::uint32_t(deferred)));
        for (std::uint32_t i = 0; i < n + std::uint32_t(deferred); ++i) {
            meshrecord* rec = m->Mesh(int(i));
            const Mesh mesh = i < n ? immediate[i] : Mesh{0, 16, -1};
            rec->SetMaterial(Material(mesh.material)->Address());
            rec->SetPacket(base + 352);
            rec->SetProgramEntry(mesh.entry);
            rec->SetBone(mesh.bone);
            rec->SetLevelOfDetail(model::kNoLod);
        }
    }
    // An object of the model at a point, under a root.
    baseobj* Object(baseobjrootnode* parent, Vec4f at) {
        auto* o = new baseobj(parent);
        o->mModel = m;
        o->mBoundSphere = Vec4f{0, 0, 0, 1};
        o->mMatrix.row[3] = at;
        return o;
    }
    std::vector<Packet> Draw(baseobjrootnode& root) {
        const std::uint8_t* from = r->mStream.Cursor();
        root.Draw(r, Matrix::_identity);
        return Walk(from, r->mStream.Cursor());
    }

    gamedata game;
    gamedata* saved;
    TRenderer* r;
    TCamera cam;
    TView view;
    std::uint8_t* block;
    std::uint32_t base;
    model* m;
};

template <class F> int Count(const std::vector<Packet>& ps, F f) {
    int n = 0;
    for (const Packet& p : ps) n += f(p) ? 1 : 0;
    return n;
}

} // namespace

TEST(BaseObjDraw, VisibilityCases) {
    struct Case {
        const char* what;
        Vec4f at, childAt; // the child's place is relative to its parent
        std::uint8_t pvs;
        float drawDistance; // 0: the view's own
        bool drawn, childDrawn;
    };
    const Case cases[] = {
        {"inside the view", {0, 0, 100, 1}, {0, 0, 50, 1}, 1, 0, true, true},
        {"hidden by the cell visibility: children too", {0, 0, 100, 1}, {0, 0, 50, 1}, 0, 0, false, false},
        {"behind the eye: culled, its child still drawn", {0, 0, -100, 1}, {0, 0, 200, 1}, 1, 0, false, true},
        // Depth along the view less the radius (1) against the distance.
        {"just inside the draw distance", {0, 0, 49.5f, 1}, {0, 0, -40, 1}, 1, 49.0f, true, true},
        {"past the draw distance", {0, 0, 50.5f, 1}, {0, 0, -40, 1}, 1, 49.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.Meshes({{0, 16, -1}}, 0);
        if (c.drawDistance > 0) s.r->mView.mDrawDistance = c.drawDistance;
        baseobjrootnode root;
        baseobj* o = s.Object(&root, c.at);
        o->mPvsVisible = c.pvs;
        o->mDrawnFrame = o->mPvsFrame = 0;
        baseobj* child = s.Object(o, c.childAt);
        child->mDrawnFrame = 0;
        const auto packets = s.Draw(root);
        EXPECT_EQ(c.drawn ? 7u : 0u, o->mDrawnFrame);
        EXPECT_EQ(c.childDrawn ? 7u : 0u, child->mDrawnFrame);
        EXPECT_EQ(c.pvs ? 7u : 0u, o->mPvsFrame);
        EXPECT_EQ(int(c.drawn) + int(c.childDrawn), Count(packets, IsProgramStart));
    }
}

TEST(BaseObjDraw, StateCacheAndColourWords) {
    Scene s;
    // Two records with equal state, then one with another bone, then a lit one.
    s.Meshes({{0, 16, -1}, {0, 16, -1}, {0, 16, 1}, {1, 24, -1}}, 0);
    s.Material(1)->SetColour(0x80'FF'00'00u);
    baseobjrootnode root;
    baseobj* o = s.Object(&root, Vec4f{0, 0, 100, 1});
    Matrix bones[2] = {Matrix::_identity, Matrix::_identity};
    bones[1].row[3] = Vec4f{5, 0, 0, 1};
    o->mBoneMatrices = bones;
    const auto packets = s.Draw(root);
    o->mBoneMatrices = nullptr;

    std::vector<const Packet*> matrices, starts, colours;
    for (const Packet& p : packets) {
        if (IsMatrixPacket(p)) matrices.push_back(&p);
        if (IsProgramStart(p)) starts.push_back(&p);
        if (IsColoursOnly(p)) colours.push_back(&p);
    }
    ASSERT_EQ(3u, matrices.size());
    ASSERT_EQ(3u, starts.size());
    ASSERT_EQ(1u, colours.size());
    // Unlit start: MSCALF 16 (inside: no clipping), (unlit colour, 0).
    const std::uint32_t unlit = o->UnlitIllumination(s.Material(0));
    EXPECT_EQ(0x15000000u + 16, starts[0]->vif1);
    EXPECT_EQ(0x6E024000u, starts[0]->vif2);
    EXPECT_EQ(s.base + 352, starts[0]->addr);
    EXPECT_EQ(1u, starts[0]->qwc);
    EXPECT_EQ(unlit, starts[0]->data[0]);
    EXPECT_EQ(0u, starts[0]->data[1]);
    // The equal-state record continues with (main colour, self-illumination).
    EXPECT_EQ(o->ColourOverload(s.Material(0)), colours[0]->vif2);
    EXPECT_EQ(o->SelfIlluminationOverload(s.Material(0)), colours[0]->data[0]);
    // The bone record's matrix is bone x world: x moved by 5.
    float x;
    std::memcpy(&x, &matrices[1]->data[12], 4);
    EXPECT_EQ(5.0f, x);
    // The lit record also sends the light directions and colours, and its
    // start carries (main colour, self-illumination).
    EXPECT_EQ(13u, matrices[2]->qwc);
    EXPECT_EQ(0x6C088008u, matrices[2]->data[19]);
    EXPECT_EQ(0x15000000u + 24, starts[2]->vif1);
    EXPECT_EQ(o->ColourOverload(s.Material(1)), starts[2]->data[0]);
    EXPECT_EQ(o->SelfIlluminationOverload(s.Material(1)), starts[2]->data[1]);
}

TEST(BaseObjDraw, ClipMode) {
    struct Case {
        const char* what;
        float radius, scale;
        std::uint32_t entry;
    };
    const Case cases[] = {
        {"inside both cones", 1.0f, 1.0f, 16},
        {"crossing the screen and the guard band", 1000.0f, 1.0f, 18},
        {"scaled up along its second and third axes", 1.0f, 2.0f, 18},
        {"scaled down", 1.0f, 0.5f, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        s.Meshes({{0, 16, -1}}, 0);
        baseobjrootnode root;
        baseobj* o = s.Object(&root, Vec4f{0, 0, 100, 1});
        o->mBoundSphere.w = c.radius;
        for (int i = 0; i < 3; ++i) (&o->mMatrix.row[i].x)[i] = c.scale;
        const auto packets = s.Draw(root);
        ASSERT_EQ(1, Count(packets, IsProgramStart));
        for (const Packet& p : packets) {
            if (IsProgramStart(p)) {
                EXPECT_EQ(0x15000000u + c.entry, p.vif1);
            }
        }
    }
}

TEST(BaseObjDraw, DeferredMeshesQueueOneRecordInTheirBucket) {
    Scene s;
    s.Meshes({{0, 16, -1}}, 2);
    s.m->Mesh(2)->SetLevelOfDetail(0.0f); // the second deferred record is too far for its detail
    baseobjrootnode root;
    baseobj* o = s.Object(&root, Vec4f{3, 0, 100, 1});
    s.Draw(root);
    delayeddraw** bucket = s.r->mView.BucketFor(99.0f, 1.0f);
    ASSERT_NE(nullptr, bucket);
    delayeddraw* rec = *bucket;
    ASSERT_NE(nullptr, rec);
    EXPECT_EQ(s.m, rec->mModel);
    EXPECT_EQ(o, rec->mObject);
    EXPECT_EQ(0, rec->mEntry);
    EXPECT_EQ(1u, rec->mMeshMask);
    EXPECT_EQ(3.0f, rec->mMatrix->row[3].x);
    EXPECT_EQ(nullptr, rec->mNext);
    EXPECT_EQ(0, o->mFlags & baseobj::kChanged);
    // A second object at the same depth goes in front of the first.
    baseobjrootnode root2;
    baseobj* o2 = s.Object(&root2, Vec4f{-3, 0, 100, 1});
    s.Draw(root2);
    EXPECT_EQ(o2, (*bucket)->mObject);
    EXPECT_EQ(rec, (*bucket)->mNext);
}

// The queued record reaches the bucket walk when the view ends: the lit
// mesh gets the object's lights, its world matrix and a start of the lit
// program.
TEST(BaseObjDraw, QueuedDeferredMeshIsDrawnWhenTheViewEnds) {
    Scene s;
    s.Meshes({{0, 16, -1}}, 1);
    s.m->Mesh(1)->SetProgramEntry(24);
    baseobjrootnode root;
    baseobj* o = s.Object(&root, Vec4f{3, 0, 100, 1});
    s.Draw(root);
    const std::uint8_t* from = s.r->mStream.Cursor();
    s.view.End(s.r);
    const auto packets = Walk(from, s.r->mStream.Cursor());
    std::vector<Packet> lights, matrices, starts;
    for (const Packet& p : packets) {
        if (p.id == 1 && p.vif1 == 0x01000404u && p.vif2 == 0x6C088008u) lights.push_back(p);
        if (IsMatrixPacket(p)) matrices.push_back(p);
        if (IsProgramStart(p)) starts.push_back(p);
    }
    ASSERT_EQ(1u, lights.size());
    ASSERT_EQ(32u, lights[0].data.size());
    float first;
    std::memcpy(&first, &lights[0].data[0], 4);
    EXPECT_EQ(o->mLightDirections.row[0].x, first);
    ASSERT_EQ(1u, matrices.size());
    float x, z;
    std::memcpy(&x, &matrices[0].data[12], 4);
    std::memcpy(&z, &matrices[0].data[14], 4);
    EXPECT_EQ(3.0f, x);
    EXPECT_EQ(100.0f, z);
    ASSERT_EQ(1u, starts.size());
    EXPECT_EQ(0x15000000u + 24, starts[0].vif1);
}

TEST(BaseObjDraw, DepthRangeRemapsTheProjectionAndSurvivesABias) {
    Scene s;
    s.Meshes({{0, 16, -1}}, 0);
    s.Material(0)->SetDepthBias(2);
    baseobjrootnode root;
    baseobj* o = s.Object(&root, Vec4f{0, 0, 100, 1});
    o->mFlags |= baseobj::kDepthRange;
    o->mDepthScale = 0.5f;
    o->mDepthOffset = 0.0f;
    const Matrix before = s.cam.mProjection;
    // The biased projection the mesh should be drawn with, halved in depth.
    TCamera biased = s.cam;
    biased.RecalcForZBias(s.r, 2);
    const float expectZ = 0.5f * (s.cam.mWorldToCamera * biased.mProjection).row[3].z;
    const auto packets = s.Draw(root);
    // The last view matrix before the program start is the biased one,
    // remapped.
    const Packet* lastSelect = nullptr;
    for (const Packet& p : packets) {
        if (IsViewSelect(p)) lastSelect = &p;
        if (IsProgramStart(p)) break;
    }
    ASSERT_NE(nullptr, lastSelect);
    float z;
    std::memcpy(&z, &lastSelect->data[14], 4);
    EXPECT_NEAR(expectZ, z, std::fabs(expectZ) * 1e-5f);
    // Afterwards the projection is as it was.
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(before.row[r] == s.cam.mProjection.row[r]) << r;
}

namespace {

// A map record with its light arrays, in a scene's block.
struct Lights {
    explicit Lights(Scene& s) : s(s), map(s.base + 512, TMap::kRecordBytes) {
        s.game.mMaps[0] = s.base + 512;
        map.WriteFloat(16, 0.1f);
        map.WriteFloat(20, 0.2f);
        map.WriteFloat(24, 0.3f);
        map.WriteFloat(28, 1.0f);
    }
    ~Lights() { s.game.mMaps[0] = 0; }
    // Lights go after the record (at 784).
    std::uint8_t* Array(std::uint32_t countAt, std::uint32_t arrayAt, int count) {
        map.Write32(countAt, std::uint32_t(count));
        map.Write32(arrayAt, s.base + 784);
        return s.block + 784;
    }
    Scene& s;
    TMap map;
};

void Put(std::uint8_t* p, Vec4f v) { std::memcpy(p, &v, 16); }
void PutF(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }

} // namespace

TEST(BaseObjLights, SlotsFromTheMap) {
    struct Case {
        const char* what;
        int kind;       // 0 directional, 1 point
        Vec4f vec;      // direction or position
        float range;
        Vec4f expectD;  // slot 0 direction after the update
        float expectR;  // slot 0 red
    };
    const Case cases[] = {
        {"directional, normalised", 0, {0, 3, 4, 0}, 0, {0, 0.6f, 0.8f, 0}, 0.5f},
        {"zero directional keeps its colour without NaN", 0, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, 0.5f},
        {"point at 0.75 of its range: half", 1, {0, 0, 1 + 75, 1}, 100, {0, 0, 1, 0}, 0.25f},
        {"point at half its range: whole", 1, {0, 0, 1 + 50, 1}, 100, {0, 0, 1, 0}, 0.5f},
        {"point out of range", 1, {0, 0, 1 + 150, 1}, 100, {0, 0, 0, 0}, 0.0f},
        {"point at the centre", 1, {0, 0, 0, 1}, 100, {0, 0, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        Lights l(s);
        std::uint8_t* rec = c.kind == 0 ? l.Array(TMap::kDirectionalLightCountAt, TMap::kDirectionalLightsAt, 1)
                                        : l.Array(TMap::kPointLightCountAt, TMap::kPointLightsAt, 1);
        Put(rec, c.vec);
        Put(rec + 16, Vec4f{0.5f, 0.5f, 0.5f, 1});
        PutF(rec + 76, c.range);
        baseobj o(nullptr);
        o.mLightIndex[1] = o.mLightIndex[2] = -1;
        o.mFlags |= baseobj::kChanged;
        o.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
        // Directions are columns after the update.
        const Matrix& D = o.mLightDirections;
        EXPECT_NEAR(c.expectD.x, D.row[0].x, 1e-6f);
        EXPECT_NEAR(c.expectD.y, D.row[1].x, 1e-6f);
        EXPECT_NEAR(c.expectD.z, D.row[2].x, 1e-6f);
        EXPECT_TRUE(D.row[3] == (Vec4f{0, 0, 0, 1}));
        EXPECT_NEAR(c.expectR, o.mLightColours.row[0].x, 1e-6f);
        EXPECT_FALSE(std::isnan(D.row[0].x) || std::isnan(D.row[1].x) || std::isnan(D.row[2].x));
        EXPECT_EQ(0.1f, o.mLightColours.row[3].x); // the map's ambient
    }
}

TEST(BaseObjLights, DynamicLightsTakeTheWeakestSlotAndUnchangedKeepsSlots) {
    Scene s;
    Lights l(s);
    std::uint8_t* rec = l.Array(TMap::kDirectionalLightCountAt, TMap::kDirectionalLightsAt, 3);
    const float strengths[3] = {0.3f, 0.1f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        Put(rec + 80 * i, Vec4f{1, 0, 0, 0});
        Put(rec + 80 * i + 16, Vec4f{strengths[i], strengths[i], strengths[i], 1});
    }
    // Four dynamic lights of rising strength, all in range, along +y.
    for (int j = 0; j < 4; ++j) {
        const std::uint32_t at = TMap::kDynamicLightsAt + TMap::kDynamicLightBytes * std::uint32_t(j);
        const float v = 1.0f + float(j);
        for (int c = 0; c < 3; ++c) l.map.WriteFloat(at + TMap::kLightColourAt + 4 * std::uint32_t(c), v);
        l.map.WriteFloat(at + 4, 5.0f); // position (0, 5, 0)
        l.map.WriteFloat(at + 12, 100.0f);
        l.map.Write8(at + TMap::kLightEnabledAt, 1);
    }
    animatedbaseobj o(nullptr);
    o.mFlags |= baseobj::kChanged;
    o.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
    // Slot order of replacement: 1 (0.1), 2 (0.2), 0 (0.3), then slot 1
    // again (now 1.0, the weakest of 1, 2, 3).
    EXPECT_EQ(3.0f, o.mLightColours.row[0].x);
    EXPECT_EQ(4.0f, o.mLightColours.row[1].x);
    EXPECT_EQ(2.0f, o.mLightColours.row[2].x);
    EXPECT_EQ(1.0f, o.mLightDirections.row[1].x); // column 0 is +y
    // Unchanged: the slots stay, the ambient follows the map.
    l.map.WriteFloat(16, 0.9f);
    o.mFlags &= std::uint16_t(~baseobj::kChanged);
    o.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
    EXPECT_EQ(3.0f, o.mLightColours.row[0].x);
    EXPECT_EQ(0.9f, o.mLightColours.row[3].x);
}

TEST(BaseObjLights, NoMapAndLightsPastTheArray) {
    Scene s;
    {
        baseobj plain(nullptr);
        plain.mLightColours.row[0] = Vec4f{1, 1, 1, 1};
        plain.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
        EXPECT_TRUE(plain.mLightColours.row[0] == (Vec4f{0, 0, 0, 0}));
        animatedbaseobj animated(nullptr);
        animated.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
        EXPECT_TRUE(animated.mLightColours.row[3] == (Vec4f{0.75f, 0.75f, 0.75f, 1.0f}));
    }
    // A point-light array pointing outside memory leaves the slot dark.
    Lights l(s);
    l.map.Write32(TMap::kPointLightCountAt, 5);
    l.map.Write32(TMap::kPointLightsAt, 0xFFFFFF00u);
    baseobj o(nullptr);
    o.mFlags |= baseobj::kChanged;
    o.mLightIndex[0] = 4;
    o.UpdateLights(Vec4f{0, 0, 0, 1}, 1.0f);
    EXPECT_TRUE(o.mLightColours.row[0] == (Vec4f{0, 0, 0, 0}));
}
