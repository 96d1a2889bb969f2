// The collision file cache behind the dependency handler, collision
// instances, the vector-unit program manager and the debug drawer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "Vorn/FileManager.h"
#include "Vorn/Render.h"
#include "Vorn/Vorn.h"
#include "backend/VUCodeMgr.h"
#include "backend/dmaport.h"
#include "collision/CollRender.h"
#include "collision/Collision.h"
#include "collision/CollisionInstance.h"
#include "collision/TriTree.h"
#include "core/MainLoop.h"
#include "tools/lib/CollisionWriter.h"
#include "tests/Vorn/MemoryFiles.h"
#include "tests/Vorn/TestEngines.h"

namespace {

using testfiles::MemoryFile;
using testfiles::MemoryFiles;

// A world manager that draws nothing.
class QuietWorldManager : public Vorn::IWorldManager {
public:
    // Debug output is swallowed so that a derived recorder needs to override only the calls it
    // cares about.
    void DebugLine(const MathLib::Vec3f&, const MathLib::Vec3f&, const Vorn::Colour&) override {}
    void VertexColourLine(const MathLib::Vec3f&, const MathLib::Vec3f&, const Vorn::Colour&,
                          const Vorn::Colour&) override {}
    void VertexColourLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Vorn::Colour&,
                            const Vorn::Colour&) override {}
    void DebugText(const char*, float, float, const Vorn::Colour&) override {}
    void DebugDrawBounds(const MathLib::BBox3&, const MathLib::Matrix&, const Vorn::Colour&) override {}
    Vorn::IPVSManager* GetPVSManager() override { return nullptr; }
    void DebugLine2D(const MathLib::Vec2f&, const MathLib::Vec2f&, const Vorn::Colour&) override {}
    // The switch is remembered although nothing is rendered, so code that turns it off and reads
    // it back gets a consistent answer.
    void EnableWorldRendering(bool on) override { worldRendering = on; }
    bool IsWorldRenderingEnabled() const override { return worldRendering; }
    void SetPortalInfo(int, bool*) override {}
    bool worldRendering = true;
};

// Records plain 3D lines only; the other drawing calls keep their empty bodies and leave no trace
// in the list.
class Lines : public QuietWorldManager {
public:
    // Lines as drawn, with the colour word as 0x00RRGGBB.
    struct Line {
        MathLib::Vec3f from, to;
        unsigned int colour;
    };
    void DebugLine(const MathLib::Vec3f& a, const MathLib::Vec3f& b, const Vorn::Colour& c) override {
        // The top byte is masked off so that tests compare red, green and blue alone.
        lines.push_back({a, b, c.value & 0xFFFFFFu});
    }
    std::vector<Line> lines;
};

// Files in memory; debug lines recorded.
class LinesEngine : public testengine::MemoryEngine {
public:
    // Hands out the engine's own recorder, so whatever the collision drawer sends to the world
    // manager can be read back through engine.lines.
    Vorn::IWorldManager* GetWorldManager() override { return &lines; }
    Lines lines;
};

// Each test starts with an empty cache and one valid file in memory; nothing is cached until a
// test calls Handle.
struct Cache : testengine::EngineTest<LinesEngine> {
    void SetUp() override {
        EngineTest::SetUp();
        // The scale is global state, which is why TearDown puts it back to 1.
        Collision::SetCollisionScale(100.0);
        InitCollisionDependencyHandler();
        // Two entries with every part, an empty entry between them.
        tools::ColEntryDesc full;
        tools::ColTri t;
        // Together with the untouched first corner this gives a triangle flat in y, with legs of
        // 100 along z and x, which the ray test later crosses.
        t.v[1][2] = 100;
        t.v[2][0] = 100;
        full.tris = std::vector<tools::ColTri>{t};
        Collision::SphereTreeRec st;
        st.nodes[0].sphere[3] = 10;
        st.nodes[0].id = 4;
        st.enabled = 1;
        full.sphere = st;
        Collision::CapsuleRec cap;
        cap.radius = 5;
        cap.id = 2;
        full.capsules = std::vector<Collision::CapsuleRec>{cap};
        full.boxes.emplace();
        // One box tree on bone 3, built from the same triangle; the instance test looks for that
        // bone number.
        full.boxes->push_back({3, {t}});
        tools::Bytes file;
        std::string err;
        // The file is built by the writer rather than by hand, and its entry order matters: full,
        // empty, full.
        ASSERT_TRUE(tools::WriteCollisionFile({{full, tools::ColEntryDesc{}, full}}, file, err)) << err;
        engine.files.files["models/man.mdlcol"] = file;
    }
    void TearDown() override {
        // The cached data goes first, while the handler is still set up, and the engine comes down
        // last.
        ClearCollisionData();
        FinalCollisionDependencyHandler();
        Collision::SetCollisionScale(1.0);
        EngineTest::TearDown();
    }
    // The default length is larger than any extension used here, so the whole string counts; a
    // smaller one cuts it short, as 4 does to leave ".geo".
    bool Handle(const char* name, const char* ext, int len = 0x7fffffff) {
        return engine.dependencies.HandleDependency(name, ext, len);
    }
};

} // namespace

TEST_F(Cache, ExtensionsNamesAndSecondRequests) {
    // Whole extensions only: ".geo" bounded by '=' is not ".geocol".
    EXPECT_FALSE(Handle("a.geo=1", ".geo=1", 4));
    EXPECT_FALSE(Handle("models/man.amf", ".amf"));
    // Both names must be turned away by extension alone, before any file is opened.
    EXPECT_EQ(0, engine.files.opens);
    // The extension is a known one, but with no file behind it the request fails and must leave no
    // entry.
    EXPECT_FALSE(Handle("missing.geocol", ".geocol"));
    EXPECT_EQ(0u, theCollHandler.Size());
    EXPECT_TRUE(Handle("models/man.mdlcol", ".MDLCOL"));
    // Taken after the first load, so the next check measures only what the second request opens.
    const int opens = engine.files.opens;
    // Case, separators and doubled separators name the same entry: nothing is read again.
    EXPECT_TRUE(Handle("MODELS\\\\Man.mdlcol", ".mdlcol"));
    EXPECT_EQ(opens, engine.files.opens);
    EXPECT_EQ(1u, theCollHandler.Size());
    // A damaged file is not cached.
    engine.files.files["bad.geocol"] = {1, 0, 0, 0, 9};
    EXPECT_FALSE(Handle("bad.geocol", ".geocol"));
    EXPECT_EQ(1u, theCollHandler.Size());
}

TEST_F(Cache, InstancesShareTreesAndCopyTheRest) {
    ASSERT_TRUE(Handle("models/man.mdlcol", ".mdlcol"));
    CollisionInstance a, b, none;
    // A failed Load leaves the instance unbound, and its getters answer null.
    EXPECT_FALSE(none.Load("other.mdlcol"));
    EXPECT_EQ(nullptr, none.GetBTree(0));
    ASSERT_TRUE(a.Load("models/man.mdlcol"));
    ASSERT_TRUE(b.Load("Models/Man.mdlcol"));
    // The empty entry is skipped: two of each kind.
    EXPECT_EQ(2, a.GetNumBTrees());
    // Index 1 is the third entry of the file, because the empty one takes up no number; index 2 is
    // therefore out of range.
    EXPECT_NE(nullptr, a.GetSTree(1));
    EXPECT_EQ(nullptr, a.GetSTree(2));
    EXPECT_EQ(nullptr, a.GetCapsuleList(-1));
    // Triangle trees are shared between instances, whereas sphere trees are copied so that each
    // instance can change its own.
    EXPECT_EQ(a.GetBTree(0), b.GetBTree(0));
    EXPECT_NE(a.GetSTree(0), b.GetSTree(0));
    EXPECT_EQ(a.GetBaseSTree(0), b.GetBaseSTree(0));
    EXPECT_EQ(4, a.GetSTree(0)->nodes[0].id);
    // The write must stay in this copy: the base tree, which b also refers to, still reads 4
    // afterwards.
    a.GetSTree(0)->nodes[0].id = 9;
    EXPECT_EQ(4, a.GetBaseSTree(0)->nodes[0].id);
    ASSERT_NE(nullptr, a.GetCapsuleList(0));
    EXPECT_EQ(1u, a.GetCapsuleList(0)->Count());
    EXPECT_NE(a.GetCapsuleList(0)->Capsules(), a.GetBaseCapsuleList(0)->Capsules());
    // Clearing a box-list copy keeps the shared box tree.
    VEXACollision::SC_AnimBoxList* boxes = a.GetAnimBoxList(0);
    ASSERT_NE(nullptr, boxes);
    ASSERT_EQ(1u, boxes->count);
    // Kept before Clear, since the element that names the tree is gone from this list afterwards.
    Collision::BTree* shared = boxes->elements[0].tree;
    EXPECT_EQ(3, boxes->elements[0].bone);
    // An element marked 0 does not own its tree, so Clear must drop the reference without freeing
    // it.
    EXPECT_EQ(0, boxes->elements[0].owned);
    boxes->Clear();
    EXPECT_EQ(shared, b.GetAnimBoxList(0)->elements[0].tree);
    EXPECT_TRUE(shared->nodes.data != nullptr);
    // A second Load lets go of the first binding: the counts do not add up.
    ASSERT_TRUE(a.Load("models/man.mdlcol"));
    EXPECT_EQ(2, a.GetNumBTrees());
    // Clearing with instances bound keeps the file until they let go.
    ClearCollisionData();
    // The cache forgets the file at once, but its memory has to last as long as an instance is
    // bound to it, so the tree read next is still there.
    EXPECT_EQ(0u, theCollHandler.Size());
    EXPECT_TRUE(a.GetBTree(0)->nodes.data != nullptr);
}

TEST_F(Cache, TreesInTheCacheAnswerRays) {
    ASSERT_TRUE(Handle("models/man.mdlcol", ".mdlcol"));
    CollisionInstance a;
    ASSERT_TRUE(a.Load("models/man.mdlcol"));
    const Collision::TriTree t = Collision::TriTreeOf(*a.GetBTree(0));
    std::vector<Collision::TriHit> hits;
    // The ray drops from y = 10 to -10 at x = 10, z = 50. Their sum of 60 is below 100, so it
    // passes inside the triangle and gives a single hit.
    Collision::RayCastTriTree(t, MathLib::Matrix::_identity, MathLib::Matrix::_identity, {10, 10, 50}, {10, -10, 50}, 8,
                              false, hits);
    EXPECT_EQ(1u, hits.size());
}

TEST(VUCodeMgr, SlotsAndCurrentProgram) {
    VUCodeMgr m;
    // One quadword of VIF no-operations in bus memory, where DMA reads it.
    auto* block = static_cast<unsigned int*>(dmaport::AllocBus(16));
    std::memset(block, 0, 16);
    // Ids are handed out in order from 0. The end pointer is four words on, 16 bytes, which is
    // exactly the quadword allocated above.
    for (int i = 0; i < VUCodeMgr::kSlots; ++i) EXPECT_EQ(i, m.AssignIdForMicroCode(block, block + 4));
    // With every slot taken, registration reports -1 instead of replacing a program.
    EXPECT_EQ(-1, m.AssignIdForMicroCode(block, block + 4));
    m.SetMicroCode(3);
    // Selecting the program that is already current must not send it again, hence the single
    // upload counted below.
    m.SetMicroCode(3);
    EXPECT_EQ(3, m.Current());
    EXPECT_EQ(1, m.Uploads());
    // Ids without a slot are ignored and leave program 3 current.
    m.SetMicroCode(40);
    m.SetMicroCode(-1);
    EXPECT_EQ(3, m.Current());
    // The ray program registers once and is made current by a ray test.
    VUCodeMgr vu0;
    VUCodeMgr* saved = gVU0CodeMgr;
    // The swap must come before the initialiser, which registers its program with whichever
    // manager this global names. Slot 0 of the fresh one is then free for it.
    gVU0CodeMgr = &vu0;
    InitialiseVU0RayToTriangleTest();
    EXPECT_EQ(0, gVU0RayToTriangleTestMicrocodeID);
    ASSERT_NE(nullptr, vu0.Start(0));
    EXPECT_EQ(0x4ACC0000u, vu0.Start(0)[1]); // MPG of 204 instructions at micro address 0
    std::vector<Collision::TriHit> hits;
    // There are no leaves to test, yet the call must still make the ray program current.
    Collision::RayTestLeaves(Collision::TriTree{}, MathLib::Matrix::_identity, nullptr, 0, {0, 0, 0}, {0, 1, 0}, 8,
                             false, hits);
    EXPECT_EQ(0, vu0.Current());
    // vu0 lives on this stack frame, so the global has to be put back before the test returns.
    gVU0CodeMgr = saved;
    dmaport::FreeBus(block);
}

TEST_F(Cache, CollRenderColoursCornersAndLineCounts) {
    CollRender r;
    EXPECT_FALSE(r.IsBBoxDbgEnabled() || r.IsSTreeSTreeDbgEnabled() || r.IsRayCapsuleDbgEnabled());
    r.SetDrawColour(1.0f, 0.5f, 0.0f);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F. The next call
    // shows that they are not clamped either.
    EXPECT_EQ(0x00FF7F00u, r.colour);
    r.SetDrawColour(0.0f, 2.0f, 0.0f); // 510 carries into the red byte
    EXPECT_EQ(0x0001FE00u, r.colour);
    const MathLib::BBox3 box(MathLib::Vec3f{0, 1, 2}, MathLib::Vec3f{10, 11, 12});
    // 5 is 101 in binary. A set bit takes the maximum and a clear one the minimum, so x and z come
    // from the far side and y from the near one.
    const MathLib::Vec3f c5 = Collision::GetBoundCorner(5, box);
    EXPECT_EQ(10.0f, c5.x);
    EXPECT_EQ(1.0f, c5.y);
    EXPECT_EQ(12.0f, c5.z);
    EXPECT_EQ(0.0f, Collision::GetBoundCorner(0, box).x);
    EXPECT_EQ(11.0f, Collision::GetBoundCorner(7, box).y);
    auto& lines = engine.lines.lines;
    r.draw_aabb(box, MathLib::Vec4f{0, 0, 1, 0});
    // One line for each edge of the box.
    EXPECT_EQ(12u, lines.size());
    EXPECT_EQ(0x000000FFu, lines[0].colour);
    lines.clear();
    r.DrawCapsule(MathLib::Matrix::_identity, MathLib::Vec4f{0, 0, 0, 1}, MathLib::Vec4f{0, 10, 0, 1}, 2,
                  MathLib::Vec4f{1, 0, 0, 0});
    EXPECT_EQ(10u, lines.size());
    EXPECT_NEAR(2.0f, lines[0].from.z, 1e-4f); // sin 0, cos 0
    lines.clear();
    const float p[3] = {1, 2, 3};
    r.DrawVertex(p);
    ASSERT_EQ(2u, lines.size());
    // The two lines run along z to 50 units either side of the vertex: 3 - 50 and 3 + 50.
    EXPECT_EQ(-47.0f, lines[0].to.z);
    EXPECT_EQ(53.0f, lines[1].to.z);
    EXPECT_EQ(0x00FF0000u, lines[1].colour);
    lines.clear();
    // The fourth component of the first vector is the radius.
    r.DrawSphere(MathLib::Vec4f{0, 0, 0, 5}, MathLib::Vec4f{0, 1, 0, 0});
    ASSERT_EQ(32u, lines.size()); // one ring, closed
    EXPECT_NEAR(5.0f, lines[0].from.y, 1e-4f); // no camera: the ring faces along z
    EXPECT_EQ(0.0f, lines[0].from.z);
    // Compared exactly, not within a tolerance: the last line must end on the very point where the
    // first begins.
    EXPECT_EQ(lines[31].to.x, lines[0].from.x);
    // The base interface draws nothing.
    struct Base : Collision::ICollRender {};
    // The struct overrides nothing, so this also shows that every call of the interface has a
    // default body.
    Base base;
    lines.clear();
    base.draw_aabb(box, MathLib::Vec4f{1, 1, 1, 0});
    EXPECT_FALSE(base.IsBBoxDbgEnabled());
    EXPECT_TRUE(lines.empty());
}
