// Cell-and-portal visibility: the portal file's reader and builder, the
// manager's queries, camera tracking and the portal walk.
#include <gtest/gtest.h>

#include <limits>

#include <iterator>

#include <fstream>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/ModelResource.h"
#include "Vorn/PVS.h"
#include "Vorn/Render.h"
#include "Vorn/Renderable.h"
#include "core/DbgPrint.h"
#include "tests/Vorn/MemoryFiles.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/DemoRooms.h"
#include "tools/lib/PortalWriter.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;
using tools::PortalDoorway;
using tools::PortalRoom;

std::unique_ptr<Vorn::PVSManager> Read(const tools::Bytes& bytes) {
    testfiles::MemoryFile file(bytes);
    return std::unique_ptr<Vorn::PVSManager>(Vorn::IPVSManagerInternal::Create(&file));
}

std::unique_ptr<Vorn::PVSManager> FromRooms(const std::vector<PortalRoom>& rooms,
                                            const std::vector<PortalDoorway>& doors) {
    return Read(tools::WritePortalFile(tools::PortalFileFromRooms(rooms, doors)));
}

// A doorway in the plane x = X, y 0 to top, z z0 to z1.
PortalDoorway DoorAtX(float X, float z0, float z1, std::vector<std::uint32_t> rooms, float top = 400.0f) {
    return {{{{X, 0, z0}, {X, top, z0}, {X, top, z1}, {X, 0, z1}}}, std::move(rooms)};
}

// Two rooms side by side along x, joined by one doorway at x = 1000.
std::unique_ptr<Vorn::PVSManager> TwoRooms(float doorTop = 400.0f) {
    return FromRooms({{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}}},
                     {DoorAtX(1000, 200, 800, {0, 1}, doorTop)});
}

// A camera at eye looking along forward (flat), with a 90-degree view.
struct View {
    Matrix camera, view, total;
};
View LookFrom(const Vec3f& eye, const Vec3f& forward) {
    const Vec3f up{0, 1, 0};
    const Vec3f right = MathLib::Cross(up, forward);
    View v;
    v.camera = Matrix(Vec4f{right.x, right.y, right.z, 0}, Vec4f{up.x, up.y, up.z, 0},
                      Vec4f{forward.x, forward.y, forward.z, 0}, Vec4f{eye.x, eye.y, eye.z, 1});
    v.view = v.camera;
    v.view.SelfInvert();
    const float n = 1.0f, f = 10000.0f;
    const Matrix projection(Vec4f{1, 0, 0, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, (f + n) / (f - n), 1},
                            Vec4f{0, 0, -2 * f * n / (f - n), 0});
    v.total = v.view * projection;
    return v;
}

std::vector<int> VisibleCells(Vorn::PVSManager& pvs) {
    std::vector<int> out;
    for (Vorn::Cell* c : pvs.visibleCells)
        for (int i = 0; i < pvs.cellCount; ++i)
            if (pvs.cells[i] == c) out.push_back(i);
    return out;
}

std::vector<int> CameraCells(Vorn::PVSManager& pvs) {
    std::vector<int> out;
    for (Vorn::Cell* c : pvs.cameraCells)
        for (int i = 0; i < pvs.cellCount; ++i)
            if (pvs.cells[i] == c) out.push_back(i);
    return out;
}

void Look(Vorn::PVSManager& pvs, const Vec3f& eye, const Vec3f& forward) {
    const View v = LookFrom(eye, forward);
    pvs.Process(&v.camera, &v.view, &v.total);
}

// A renderable with a box and a matrix.
class Box : public Vorn::IRenderable {
public:
    Box(const Vec3f& min, const Vec3f& max) : box(min, max) {}
    void SetMatrix(const Matrix& m) override { matrix = m; }
    const Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return box; }
    MathLib::BBox3 box;
    Matrix matrix = Matrix::_identity;
};

TEST(PortalFile, BuilderWindsEachCopyIntoItsCellGrowsBoxesAndWidensPlanes) {
    // The doorway reaches y 700, above both rooms' 600.
    auto pvs = TwoRooms(700.0f);
    ASSERT_EQ(1, pvs->active);
    ASSERT_EQ(2, pvs->GetNumCells());
    ASSERT_EQ(1, pvs->portalCount);
    for (int c = 0; c < 2; ++c) {
        const Vorn::Cell& cell = *pvs->cells[c];
        ASSERT_EQ(1, cell.portalCount);
        const Vorn::Portal& p = cell.portals[0];
        EXPECT_EQ(0, p.id);
        ASSERT_EQ(1, p.neighbourCount);
        EXPECT_EQ(pvs->cells[1 - c], p.neighbours[0]);
        EXPECT_EQ(c == 0 ? 1.0f : -1.0f, p.normal.x) << "the copy's normal points out of its cell";
        // (V0 − V1) × (V2 − V1) points into the owning cell, against the normal.
        const Vec3f w = MathLib::Cross(p.vertices[0] - p.vertices[1], p.vertices[2] - p.vertices[1]);
        EXPECT_LT(w.x * p.normal.x, 0.0f) << "cell " << c;
    }
    // The second cell's copy is the file's order reversed.
    EXPECT_TRUE(pvs->cells[0]->portals[0].vertices[0] == pvs->cells[1]->portals[0].vertices[3]);
    // Plane table of cell 0: box (0, 0, 0)-(1000, 600, 1000) grown to y 701
    // by the doorway, then widened by 10.
    const struct {
        Vec3f n;
        float d;
    } want[6] = {{{0, -1, 0}, 711}, {{0, 1, 0}, 10}, {{1, 0, 0}, 10}, {{-1, 0, 0}, 1010}, {{0, 0, 1}, 10}, {{0, 0, -1}, 1010}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(pvs->cells[0]->planes[i].n == want[i].n) << "plane " << i;
        EXPECT_EQ(want[i].d, pvs->cells[0]->planes[i].d) << "plane " << i;
    }
}

TEST(PortalFile, UnusableFilesLeaveAnInactiveManagerThatSeesEverything) {
    const auto header = [](std::uint32_t h, std::uint32_t cells) {
        tools::Bytes b;
        tools::PutLe32(b, h);
        tools::PutLe32(b, cells);
        return b;
    };
    tools::Bytes oneCell = tools::WritePortalFile(tools::PortalFileFromRooms(
        {{{0, 0, 0}, {1000, 600, 1000}}}, {DoorAtX(1000, 200, 800, {0})}));
    tools::Bytes noPortal = tools::WritePortalFile(
        tools::PortalFileFromRooms({{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}}}, {}));
    tools::Bytes twoRooms = tools::WritePortalFile(tools::PortalFileFromRooms(
        {{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}}}, {DoorAtX(1000, 200, 800, {0, 1})}));
    tools::Bytes truncated(twoRooms.begin(), twoRooms.end() - 8);
    tools::Bytes hugePortals = twoRooms;
    // The portal count sits after the two cell records.
    const std::size_t portalCountAt = twoRooms.size() - (4 + 48 + 4 + 8);
    hugePortals[portalCountAt + 3] = 0x40;
    const struct {
        const char* name;
        tools::Bytes bytes;
        bool message;
    } cases[] = {
        {"empty file", {}, false},
        {"zero header", header(0, 2), false},
        {"one cell", oneCell, false},
        {"no portal", noPortal, false},
        {"cell count past the end", header(1, 0xFFFFFFFFu), true},
        {"portal count past the end", hugePortals, true},
        {"truncated portal record", truncated, true},
    };
    for (const auto& c : cases) {
        auto pvs = Read(c.bytes);
        // A refused file keeps why (the map's loader says it with the
        // file's name); one that carries no visibility says nothing.
        EXPECT_EQ(c.message, !pvs->refusal.empty()) << c.name << ": " << pvs->refusal;
        EXPECT_EQ(0, pvs->active) << c.name;
        EXPECT_EQ(0, pvs->GetNumCells()) << c.name;
        Box box({0, 0, 0}, {1, 1, 1});
        Vec3f p{500, 100, 500};
        EXPECT_TRUE(pvs->AmIvisible(&box)) << c.name;
        EXPECT_TRUE(pvs->IsCellVisible(0)) << c.name;
        EXPECT_FALSE(pvs->IsPointVisible(&p)) << c.name;
        EXPECT_EQ(-1, pvs->GetClosestViablePortal(&p)) << c.name;
        pvs->EnablePortal(0, false);
        Look(*pvs, p, {1, 0, 0});
        EXPECT_TRUE(pvs->visibleCells.empty()) << c.name;
    }
    std::unique_ptr<Vorn::PVSManager> none(Vorn::IPVSManagerInternal::Create(nullptr));
    EXPECT_EQ(0, none->active);
}

TEST(PortalFile, EveryTruncationAndByteFlipReadsSafely) {
    tools::Bytes full;
    ASSERT_TRUE(tools::DemoLevelPortalFile("1-01", full));
    testing::internal::CaptureStderr();
    for (std::size_t n = 0; n < full.size(); ++n) {
        auto pvs = Read(tools::Bytes(full.begin(), full.begin() + static_cast<long>(n)));
        EXPECT_EQ(0, pvs->active) << n << " bytes";
    }
    // Each byte set to 0xFF in turn: counts become huge, indices leave their
    // tables, floats become NaN; walking and queries still run.
    for (std::size_t i = 0; i < full.size(); ++i) {
        tools::Bytes b = full;
        b[i] = 0xFF;
        auto pvs = Read(b);
        Look(*pvs, {0, 150, 0}, {1, 0, 0});
        Look(*pvs, {1050, 150, 0}, {1, 0, 0});
        Vec3f p{0, 150, 0};
        pvs->GetClosestViablePortal(&p);
        for (int c = -1; c <= pvs->GetNumCells(); ++c) pvs->IsCellVisible(c);
    }
    testing::internal::GetCapturedStderr();
}

// A file the fuzzer found: a cell reaching far past the others put its
// bucket beyond what an int holds. The manager builds and looks points up
// without an out-of-range conversion (the sanitizer build checks it).
TEST(PortalFile, CellFarPastTheGridBuildsAndAnswers) {
    std::ifstream in(std::string(BRONDELS_SOURCE_DIR) + "/tests/Vorn/data/portal_cell_far_past_grid.bin", std::ios::binary);
    const tools::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(166u, bytes.size());
    auto pvs = Read(bytes);
    for (float x : {0.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
        Vec3f p{x, 0, x};
        pvs->GetCellIdFromPoint(&p);
        pvs->IsPointVisible(&p);
    }
}

TEST(PortalFile, BadPortalIndexIsSkippedAndCollinearPortalKeepsAZeroNormal) {
    tools::PortalFileDesc desc = tools::PortalFileFromRooms(
        {{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}}}, {DoorAtX(1000, 200, 800, {0, 1})});
    desc.cells[0].portals.push_back({7, {1, 0, 0}});
    desc.portals.push_back({{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 0}}}, {1}});
    auto pvs = Read(tools::WritePortalFile(desc));
    ASSERT_EQ(1u, pvs->skipped.size());
    EXPECT_EQ("cell 0 names portal 7 of 2", pvs->skipped[0]);
    EXPECT_TRUE(pvs->refusal.empty());
    ASSERT_EQ(1, pvs->active);
    EXPECT_EQ(1, pvs->cells[0]->portalCount) << "the out-of-range entry is dropped";
    EXPECT_EQ(0, pvs->cells[0]->portals[0].id);
    // IsCellVisible answers false for an index outside the cells.
    EXPECT_FALSE(pvs->IsCellVisible(-1));
    EXPECT_FALSE(pvs->IsCellVisible(2));
}

TEST(PortalFile, ThreeCellPortalGivesEachCopyTwoNeighboursAndClosestPortalTakesTheFirstTie) {
    // Three rooms; doorway 0 lists all three, doorway 1 shares doorway 0's
    // vertex (1000, 0, 200).
    auto pvs = FromRooms({{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}},
                          {{1000, 0, 1000}, {2000, 600, 2000}}},
                         {DoorAtX(1000, 200, 800, {0, 1, 2}),
                          {{{{1000, 0, 200}, {1200, 0, 200}, {1200, 400, 200}, {1000, 400, 200}}}, {1, 2}}});
    ASSERT_EQ(1, pvs->active);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(2, pvs->cells[c]->portals[0].neighbourCount) << c;
    Vec3f shared{1000, 0, 200};
    EXPECT_EQ(0, pvs->GetClosestViablePortal(&shared));
    Vec3f nearSecond{1200, 400, 200};
    EXPECT_EQ(1, pvs->GetClosestViablePortal(&nearSecond));
    // A disabled portal still counts; the flags are left clear.
    pvs->EnablePortal(1, false);
    EXPECT_EQ(1, pvs->GetClosestViablePortal(&nearSecond));
    for (int i = 0; i < pvs->portalCount; ++i) EXPECT_FALSE(pvs->portalInUse[i]);
    // An id equal to the portal count changes nothing.
    pvs->EnablePortal(2, false);
    EXPECT_TRUE(pvs->portalEnabled[0]);
    EXPECT_FALSE(pvs->portalEnabled[1]);

    // Crossing the three-cell doorway by movement is a tracking problem.
    std::vector<std::string> prints;
    GamePrint::SetCaptureHook([&](const std::string& s) { prints.push_back(s); });
    Look(*pvs, {960, 100, 500}, {1, 0, 0});
    Look(*pvs, {1040, 100, 500}, {1, 0, 0});
    GamePrint::SetCaptureHook(nullptr);
    EXPECT_EQ(std::vector<std::string>{"PVS problem found\n"}, prints);
    // The full search finds both cells that hold the camera (room 2's box
    // grew over the doorway it lists).
    EXPECT_EQ((std::vector<int>{1, 2}), CameraCells(*pvs));
}

TEST(PortalFile, AmIvisibleTestsThreePointsAndPassesHugeBoxes) {
    auto pvs = TwoRooms();
    Look(*pvs, {500, 300, 500}, {-1, 0, 0}); // looking away from the doorway: only room 0
    ASSERT_EQ(std::vector<int>{0}, VisibleCells(*pvs));
    Box inB({-10, -10, -10}, {10, 10, 10});
    inB.matrix.row[3] = Vec4f{1500, 100, 500, 1};
    EXPECT_FALSE(pvs->AmIvisible(&inB));
    // Centre and maximum point in room 1; the minimum point reaches room 0.
    Box straddling({-600, -10, -10}, {400, 10, 10});
    straddling.matrix.row[3] = Vec4f{1500, 100, 500, 1};
    EXPECT_TRUE(pvs->AmIvisible(&straddling));
    // Half extents (600, 600, 600): squared length 1,080,000, no cell test.
    Box huge({-600, -600, -600}, {600, 600, 600});
    huge.matrix.row[3] = Vec4f{1500, 100, 500, 1};
    EXPECT_TRUE(pvs->AmIvisible(&huge));
    Vec3f pointB{1500, 100, 500}, pointA{500, 100, 500};
    EXPECT_FALSE(pvs->IsPointVisible(&pointB));
    EXPECT_TRUE(pvs->IsPointVisible(&pointA));
}

// Points kept between views are made again whenever the matrix, the bounds
// or the manager's grid differ from those they came from.
TEST(PortalFile, KeptPointsFollowTheMatrixTheBoundsAndTheGrid) {
    auto pvs = TwoRooms();
    Look(*pvs, {500, 300, 500}, {-1, 0, 0}); // only room 0 (x 0-1000)
    Box box({-10, -10, -10}, {10, 10, 10});
    Vorn::PVSPointCache kept;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        const char* name;
        Vec4f at;
        float half;
        bool visible;
    };
    const Step steps[] = {
        {"room 1", {1500, 100, 500, 1}, 10, false},
        {"unchanged", {1500, 100, 500, 1}, 10, false},
        {"moved into room 0", {500, 100, 500, 1}, 10, true},
        {"back, bounds too large to cull", {1500, 100, 500, 1}, 600, true},
        {"bounds small again", {1500, 100, 500, 1}, 10, false},
        {"NaN position", {nan, 100, 500, 1}, 10, false},
        {"room 0 once more", {500, 100, 500, 1}, 10, true},
    };
    for (const Step& step : steps) {
        box.matrix.row[3] = step.at;
        box.box = MathLib::BBox3({-step.half, -step.half, -step.half}, {step.half, step.half, step.half});
        EXPECT_EQ(step.visible, pvs->IsBoxVisible(box.matrix, box.box, &kept)) << step.name;
        EXPECT_EQ(step.visible, pvs->AmIvisible(&box)) << step.name;
    }

    // A second manager over twice the span: the bucket the first one gave
    // x = 1800 is where x = 3600 falls in the second, which sees only its
    // room 1 (x 2000-4000).
    box.matrix.row[3] = Vec4f{1800, 100, 500, 1};
    box.box = MathLib::BBox3({-10, -10, -10}, {10, 10, 10});
    pvs->IsBoxVisible(box.matrix, box.box, &kept);
    auto wide = FromRooms({{{0, 0, 0}, {2000, 600, 1000}}, {{2000, 0, 0}, {4000, 600, 1000}}},
                          {DoorAtX(2000, 200, 800, {0, 1})});
    Look(*wide, {3000, 300, 500}, {1, 0, 0});
    ASSERT_EQ(std::vector<int>{1}, VisibleCells(*wide));
    Vec3f far{3600, 100, 500};
    ASSERT_TRUE(wide->IsPointVisible(&far));
    EXPECT_FALSE(wide->IsBoxVisible(box.matrix, box.box, &kept));
    EXPECT_FALSE(wide->AmIvisible(&box));
    // A watched owner's points are made again when it reports a change.
    kept.watched = true;
    box.matrix.row[3] = Vec4f{3600, 100, 500, 1};
    kept.changed = true;
    EXPECT_TRUE(wide->IsBoxVisible(box.matrix, box.box, &kept));
    EXPECT_FALSE(kept.changed);
}

TEST(PortalWalk, CameraPaths) {
    // Room 0 (x 0-1000) and room 1 (x 1000-2000): each step's camera (eye and
    // direction), the camera cells and the visible cells that follow.
    struct Step {
        Vec3f eye, forward;
        std::vector<int> camera, visible;
    };
    const struct {
        const char* name;
        bool doorOpen;
        std::vector<Step> steps;
    } cases[] = {
        {"looking at the doorway sees the next room", true, {{{500, 300, 500}, {1, 0, 0}, {0}, {0, 1}}}},
        {"looking away sees only the camera's room", true, {{{500, 300, 500}, {-1, 0, 0}, {0}, {0}}}},
        {"a disabled doorway hides the next room", false, {{{500, 300, 500}, {1, 0, 0}, {0}, {0}}}},
        {"within 100 of the doorway's plane the next room is seen unnarrowed", true,
         {{{950, 300, 500}, {-1, 0, 0}, {0}, {0, 1}}}},
        {"overlapping boxes give two camera cells, both roots", true,
         {{{1005, 300, 500}, {1, 0, 0}, {0, 1}, {0, 1}}}},
        {"walking through the doorway changes cell", true,
         {{{960, 200, 500}, {1, 0, 0}, {0}, {0, 1}}, {{1040, 200, 500}, {-1, 0, 0}, {1}, {1, 0}}}},
        {"a teleport of 100 or more searches all cells", true,
         {{{500, 300, 500}, {1, 0, 0}, {0}, {0, 1}}, {{1500, 300, 500}, {1, 0, 0}, {1}, {1}}}},
        {"a camera outside every cell keeps its cells", true,
         {{{500, 300, 500}, {1, 0, 0}, {0}, {0, 1}}, {{5000, 300, 500}, {1, 0, 0}, {0}, {0}}}},
        {"outside every cell at the start takes cell 0", true, {{{-5000, 300, 500}, {1, 0, 0}, {0}, {0, 1}}}},
    };
    for (const auto& c : cases) {
        auto pvs = TwoRooms();
        pvs->EnablePortal(0, c.doorOpen);
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            const Step& step = c.steps[s];
            Look(*pvs, step.eye, step.forward);
            EXPECT_EQ(step.camera, CameraCells(*pvs)) << c.name << ", step " << s;
            EXPECT_EQ(step.visible, VisibleCells(*pvs)) << c.name << ", step " << s;
            for (int i = 0; i < pvs->GetNumCells(); ++i) EXPECT_FALSE(pvs->cells[i]->busy);
            EXPECT_FALSE(pvs->portalInUse[0]);
            EXPECT_EQ(pvs->hulls.base, pvs->hulls.top) << "the volumes were given back";
        }
    }
}

TEST(PortalWalk, CellReachedThroughTwoDoorwaysIsListedOnceAndFrozenKeepsTheResult) {
    auto pvs = FromRooms({{{0, 0, 0}, {1000, 600, 1000}}, {{1000, 0, 0}, {2000, 600, 1000}}},
                         {DoorAtX(1000, 100, 300, {0, 1}), DoorAtX(1000, 600, 800, {0, 1})});
    Look(*pvs, {300, 200, 500}, {1, 0, 0});
    EXPECT_EQ((std::vector<int>{0, 1}), VisibleCells(*pvs));
    pvs->EnableDebugging(true);
    Look(*pvs, {300, 200, 500}, {-1, 0, 0});
    EXPECT_EQ((std::vector<int>{0, 1}), VisibleCells(*pvs)) << "frozen: Process does nothing";
    pvs->EnableDebugging(false);
    Look(*pvs, {300, 200, 500}, {-1, 0, 0});
    EXPECT_EQ(std::vector<int>{0}, VisibleCells(*pvs));
}

TEST(PortalWalk, MovementCrossingAndClosestPoint) {
    auto pvs = TwoRooms();
    Vorn::Cell& a = *pvs->cells[0];
    const struct {
        Vec3f from, to;
        bool changes;
    } moves[] = {
        {{960, 200, 500}, {1040, 200, 500}, true},   // through the doorway
        {{960, 200, 850}, {1040, 200, 850}, true},   // missing its outline by 50
        {{960, 200, 950}, {1040, 200, 950}, false},  // missing it by 150
        {{1000, 200, 500}, {1040, 200, 500}, false}, // starting exactly on its plane
        {{1040, 200, 500}, {960, 200, 500}, false},  // coming back in
    };
    for (const auto& m : moves) {
        Vec3f crossing = m.from;
        Vorn::Cell* entered = a.CheckCurrentCellFromMovement(m.from, m.to, crossing);
        EXPECT_EQ(m.changes ? pvs->cells[1] : nullptr, entered) << m.from.z << " " << m.from.x;
        if (m.changes) {
            EXPECT_EQ(1000.0f, crossing.x);
        }
    }
    // A camera exactly on the doorway's plane does not pass it.
    EXPECT_FALSE(a.portals[0].BackFaceCullPortal({1000, 200, 500}));
    EXPECT_TRUE(a.portals[0].BackFaceCullPortal({999, 200, 500}));

    const Vorn::Portal& door = a.portals[0];
    const struct {
        Vec3f p, closest;
        bool inside;
    } points[] = {
        {{1000, 200, 500}, {1000, 200, 500}, true},
        {{1000, 200, 900}, {1000, 200, 800}, false}, // beyond one edge: its nearest point
        {{1000, 500, 900}, {1000, 400, 800}, false}, // beyond a corner
        {{1000, -50, 100}, {1000, 0, 200}, false},
    };
    for (const auto& q : points) {
        Vec3f closest{-1, -1, -1};
        EXPECT_EQ(q.inside, Vorn::Cell::IsPointInConvexPolygon(q.p, door.normal, door.vertices, 4, &closest));
        EXPECT_TRUE(closest == q.closest) << q.p.y << "," << q.p.z << " -> " << closest.x << "," << closest.y << ","
                                          << closest.z;
    }
}

TEST(PortalWalk, ClippingAndTheHullArena) {
    // A square clipped by a plane through its middle keeps four vertices.
    Vorn::Internal_Portal_Polygon in, out;
    in.count = 4;
    in.v[0] = {0, 0, 0};
    in.v[1] = {0, 100, 0};
    in.v[2] = {0, 100, 100};
    in.v[3] = {0, 0, 100};
    Vorn::Pvs_Plane half;
    half.n = {0, 0, 1};
    half.d = -50;
    EXPECT_TRUE(Vorn::ClipPortalToPlane(in, out, half));
    EXPECT_EQ(4, out.count);
    EXPECT_TRUE(Vorn::DoesPolygonIntersectPlane(in, half));
    // A polygon left with two vertices ends its branch.
    Vorn::Internal_Portal_Polygon line;
    line.count = 2;
    line.v[0] = {0, 0, 60};
    line.v[1] = {0, 100, 60};
    EXPECT_FALSE(Vorn::ClipPortalToPlane(line, out, half));
    EXPECT_EQ(2, out.count);
    EXPECT_FALSE(Vorn::DoesPolygonIntersectPlane(Vorn::Internal_Portal_Polygon{}, half));
    // A polygon whose clip would pass the 65-vertex buffers is refused as an overflow.
    Vorn::Internal_Portal_Polygon full;
    full.count = Vorn::Internal_Portal_Polygon::kMaxVertices;
    for (int i = 0; i < full.count; ++i) {
        // Only vertex 0 lies below the plane: 64 kept and two crossings.
        const float a = MathLib::gPI + static_cast<float>(i) * 2.0f * MathLib::gPI / static_cast<float>(full.count);
        full.v[i] = {0, 100.0f * std::sin(a), 149.8f + 100.0f * std::cos(a)};
    }
    bool overflow = false;
    EXPECT_FALSE(Vorn::ClipPortalToPlane(full, out, half, &overflow));
    EXPECT_TRUE(overflow);

    // The arena hands out stack blocks, then heap blocks once full.
    Vorn::CHManager arena;
    arena.Init(1000);
    std::vector<Vorn::ConvexHull*> hulls;
    for (int i = 0; i < 4; ++i) hulls.push_back(arena.CreateConvexHull(3));
    int outside = 0;
    for (Vorn::ConvexHull* h : hulls) {
        EXPECT_EQ(3, h->count);
        EXPECT_EQ(6, h->room);
        const auto* b = reinterpret_cast<std::uint8_t*>(h);
        if (b < arena.base || b >= arena.end) ++outside;
    }
    EXPECT_GT(outside, 0);
    EXPECT_EQ(outside, arena.heapBlocks);
    for (auto it = hulls.rbegin(); it != hulls.rend(); ++it) arena.Free(*it);
    EXPECT_EQ(0, arena.heapBlocks);
    EXPECT_EQ(arena.base, arena.top);
    Vorn::ConvexHull* big = arena.CreateConvexHull(9);
    EXPECT_EQ(9, big->room);
    big->planes[8].d = 1.0f;
    arena.Free(big);
}

// Rooms of a 4 x 4 grid, 500 wide, with doorways along x; `height(x, z)`
// gives a room's height and 0 leaves the room out.
struct Layout {
    const char* name;
    float (*height)(int x, int z);
};

TEST(PortalWalk, PointAndInstanceLookupsAgreeWithTestingEveryVisibleCell) {
    const Layout layouts[] = {
        {"one height", [](int, int) { return 300.0f; }},
        {"heights differ", [](int x, int z) { return (x + z) % 2 ? 300.0f : 450.0f; }},
        {"rooms missing", [](int x, int z) { return (x == 1 && z == 2) || (x == 3 && z == 0) ? 0.0f : 300.0f; }},
    };
    for (const Layout& layout : layouts) {
        std::vector<PortalRoom> rooms;
        std::vector<PortalDoorway> doors;
        std::vector<float> edges; // every widened box edge along x and z
        for (int z = 0; z < 4; ++z)
            for (int x = 0; x < 4; ++x) {
                const float h = layout.height(x, z);
                if (h == 0.0f) continue;
                const auto here = static_cast<std::uint32_t>(rooms.size());
                rooms.push_back({{x * 500.0f, 0, z * 500.0f}, {(x + 1) * 500.0f, h, (z + 1) * 500.0f}});
                if (x < 3 && layout.height(x + 1, z) != 0.0f)
                    doors.push_back(DoorAtX((x + 1) * 500.0f, z * 500.0f + 100, z * 500.0f + 400, {here, here + 1}));
            }
        for (int k = 0; k <= 4; ++k)
            for (float e : {k * 500.0f - 10.0f, k * 500.0f + 10.0f}) edges.push_back(e);
        auto pvs = FromRooms(rooms, doors);
        ASSERT_EQ(1, pvs->active) << layout.name;
        std::vector<float> across;
        for (float v = -40.0f; v <= 2040.0f; v += 17.0f) across.push_back(v);
        across.insert(across.end(), edges.begin(), edges.end());
        std::vector<float> zs;
        for (float v = -40.0f; v <= 2040.0f; v += 23.0f) zs.push_back(v);
        zs.insert(zs.end(), edges.begin(), edges.end());
        auto brute = [&](const Vec3f& p) {
            bool in = false;
            for (Vorn::Cell* c : pvs->visibleCells) in = in || c->IsPointInCellConvexHull(p);
            return in;
        };
        // A small box turned a quarter about y, so that its corners lie
        // along z.
        Box box({-30, -5, -12}, {30, 5, 12});
        Vorn::PVSPointCache kept; // points kept between the steps, compared each time
        box.matrix.row[0] = Vec4f{0, 0, 1, 0};
        box.matrix.row[2] = Vec4f{-1, 0, 0, 0};
        const Vec3f eyes[] = {{250, 150, 250}, {1250, 150, 1750}, {1999, 150, 10}};
        for (const Vec3f& eye : eyes) {
            Look(*pvs, eye, {1, 0, 0});
            for (float x : across)
                for (float z : zs)
                    for (float y : {-20.0f, -10.0f, 150.0f, 310.0f, 311.0f, 460.0f}) {
                        Vec3f p{x, y, z};
                        ASSERT_EQ(brute(p), pvs->IsPointVisible(&p)) << layout.name << ": " << x << "," << y << "," << z;
                        box.matrix.row[3] = Vec4f{x, y, z, 1};
                        const Vec3f points[3] = {{x, y, z}, {x - 12, y, z + 30}, {x + 12, y, z - 30}};
                        const bool any = brute(points[0]) || brute(points[1]) || brute(points[2]);
                        ASSERT_EQ(any, pvs->AmIvisible(&box)) << layout.name << ": box at " << x << "," << y << "," << z;
                        ASSERT_EQ(any, pvs->IsBoxVisible(box.matrix, box.box, &kept))
                            << layout.name << ": kept box at " << x << "," << y << "," << z;
                    }
        }
    }
}

// Eleven cells joined pairwise by 55 portals in one plane, the camera one
// unit in front of them: every portal is close and passes the view on
// unnarrowed. The walk crosses each portal a bounded number of times and
// still finds every cell.
TEST(PortalWalk, ManyClosePortalsAreCrossedABoundedNumberOfTimes) {
    for (int n : {4, 11}) {
        SCOPED_TRACE(n);
        auto pvs = Read(tools::WritePortalFile(tools::PortalClique(n)));
        ASSERT_EQ(n, pvs->GetNumCells());
        Look(*pvs, {-1, 0, 0}, {1, 0, 0});
        std::vector<int> all(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(all, VisibleCells(*pvs));
        const int portals = n * (n - 1) / 2;
        EXPECT_GT(pvs->viewCrossings, 0);
        EXPECT_LE(pvs->viewCrossings, portals * Vorn::PVSManager::kMaxPortalCrossings);
        for (std::uint8_t c : pvs->portalCrossings) EXPECT_LE(c, Vorn::PVSManager::kMaxPortalCrossings);
    }
}

TEST(PortalWalk, DemoLevelRoomsCoverTheFloor) {
    tools::Bytes bytes;
    EXPECT_FALSE(tools::DemoLevelPortalFile("8-99", bytes)); // no such level
    // 1-01 and 1-02 are both two rooms split at x = 1000 by a doorway.
    for (const char* level : {"1-01", "1-02"}) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(tools::DemoLevelPortalFile(level, bytes));
        auto pvs = Read(bytes);
        ASSERT_EQ(1, pvs->active);
        EXPECT_EQ(2, pvs->GetNumCells());
        for (float x : {-2999.0f, -1000.0f, 0.0f, 999.0f}) {
            Vec3f p{x, 100, 2999};
            EXPECT_EQ(0, pvs->GetCellIdFromPoint(&p)) << x;
        }
        for (float x : {1011.0f, 2999.0f}) {
            Vec3f p{x, 100, -2999};
            EXPECT_EQ(1, pvs->GetCellIdFromPoint(&p)) << x;
        }
        Look(*pvs, {0, 150, 0}, {1, 0, 0});
        EXPECT_EQ((std::vector<int>{0, 1}), VisibleCells(*pvs));
        Look(*pvs, {0, 150, 0}, {-1, 0, 0});
        EXPECT_EQ(std::vector<int>{0}, VisibleCells(*pvs));
    }
}

// A camera for the engine's per-view pass.
class TestCamera : public Vorn::ICamera {
public:
    TestCamera(const Vec3f& eye, const Vec3f& forward, int request) : v(LookFrom(eye, forward)), request(request) {
        const float n = 1.0f, f = 10000.0f;
        projection = Matrix(Vec4f{1, 0, 0, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, (f + n) / (f - n), 1},
                            Vec4f{0, 0, -2 * f * n / (f - n), 0});
    }
    Vorn::Colour GetBackgroundColour() override { return {}; }
    int GetSceneRequest() override { return request; }
    Vorn::IViewport* GetViewport() override { return nullptr; }
    const Matrix& GetCameraMatrix() override { return v.camera; }
    const Matrix& GetViewMatrix() override { return v.view; }
    const Matrix& GetPerspectiveMatrix() override { return projection; }
    const Vorn::VornProjectionData& GetProjectionData() override { return data; }
    View v;
    Matrix projection;
    int request;
    Vorn::VornProjectionData data;
};

// The demo level's portal file through the interface the engine holds it
// by: cells per view, and the instances that ask for culling.
TEST(EngineVisibility, DemoPortalFileGivesCellsAndInstancesPerView) {
    tools::Bytes bytes;
    ASSERT_TRUE(tools::DemoLevelPortalFile("1-01", bytes));
    std::unique_ptr<Vorn::PVSManager> owned = Read(bytes);
    Vorn::IPVSManagerInternal* pvs = owned.get();
    ASSERT_EQ(2, pvs->GetNumCells());

    Vorn::ModelDesc desc;
    desc.bounds = MathLib::BBox3({-10, -10, -10}, {10, 10, 10});
    Vorn::RegisterModel("pvs-crate.mdl", desc);
    Matrix inB = Matrix::_identity;
    inB.row[3] = Vec4f{2000, 100, 0, 1};
    std::unique_ptr<Vorn::IRenderable> crate(Vorn::CreateInstance("pvs-crate.mdl", inB, "crate"));

    TestCamera towards({0, 150, 0}, {1, 0, 0}, -1), away({0, 150, 0}, {-1, 0, 0}, -1);
    auto process = [&](TestCamera& c) {
        const Matrix total = c.v.view * c.projection;
        pvs->Process(c.v.camera, c.v.view, total);
    };
    process(towards);
    EXPECT_TRUE(pvs->IsCellVisible(1));
    EXPECT_TRUE(pvs->AmIvisible(crate.get()));
    process(away);
    EXPECT_TRUE(pvs->IsCellVisible(0));
    EXPECT_FALSE(pvs->IsCellVisible(1));
    EXPECT_FALSE(pvs->AmIvisible(crate.get()));
    // The engine's form keeps the instance's points: every way its position
    // or bounds change is seen.
    auto* instance = static_cast<Vorn::ModelInstance*>(crate.get());
    auto kept = [&] { return pvs->IsBoxVisible(instance->GetMatrix(), instance->GetBounds(), instance->GetPVSPoints()); };
    Matrix inA = Matrix::_identity;
    inA.row[3] = Vec4f{-500, 100, 0, 1};
    EXPECT_FALSE(kept());
    instance->SetMatrix(inA);
    EXPECT_TRUE(kept());
    instance->SetPosition(inB);
    EXPECT_FALSE(kept());
    instance->SetBounds(MathLib::BBox3({-700, -700, -700}, {700, 700, 700}));
    EXPECT_TRUE(kept());
    instance->SetBounds(desc.bounds);
    EXPECT_FALSE(kept());
    *instance->GetPositionPointer() = inA;
    EXPECT_TRUE(kept());
    instance->GetPositionPointer()->row[3].x = 2000;
    EXPECT_FALSE(kept());
    EXPECT_EQ(kept(), pvs->AmIvisible(crate.get()));
    // A level without rooms has no portal file.
    EXPECT_FALSE(tools::DemoLevelPortalFile("8-99", bytes)); // no such level
    crate.reset();
    Vorn::ClearModels();
}

} // namespace
