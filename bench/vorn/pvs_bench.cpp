// Portal culling per view against OpenSceneGraph's frustum culling of the
// same boxes: a 16 x 16 grid of rooms (256 cells, 480 doorways) with 2,000
// seeded instances and a camera walking a fixed path. Ours runs Process,
// then AmIvisible of every instance; the peer builds the view's polytope
// and tests every instance's box with osg::Polytope::contains. Both visible
// counts are reported (portal culling keeps fewer: it also hides what walls
// hide) with the ratio ours / peer of the time per view.
#include <benchmark/benchmark.h>

#include <osg/BoundingBox>
#include <osg/Matrixd>
#include <osg/Polytope>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Vorn/FileManager.h"
#include "Vorn/PVS.h"
#include "Vorn/Renderable.h"
#include "tests/Vorn/MemoryFiles.h"
#include "tools/lib/PortalWriter.h"

namespace {

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

constexpr int kRooms = 16;
constexpr float kRoom = 1000.0f;
constexpr int kInstances = 2000;
constexpr int kViews = 200;

// A placed box, as the engine's model instances are: its matrix and bounds
// read without virtual calls, and the visibility test's points kept in it
// (every change of the matrix marks them changed).
class Box final : public Vorn::IRenderable {
public:
    Box(const Vec3f& at, float half) : box(Vec3f{-half, -half, -half}, Vec3f{half, half, half}) {
        matrix.row[3] = Vec4f{at.x, at.y, at.z, 1};
        points.watched = true;
    }
    void SetMatrix(const Matrix& m) override {
        matrix = m;
        points.changed = true;
    }
    const Matrix& GetMatrix() const override { return matrix; }
    const MathLib::BBox3& GetBounds() const override { return box; }
    MathLib::BBox3 box;
    Matrix matrix = Matrix::_identity;
    Vorn::PVSPointCache points;
};

struct View {
    Matrix camera, view, total;
};

struct Scene {
    std::unique_ptr<Vorn::PVSManager> pvs;
    std::vector<std::unique_ptr<Box>> boxes;
    std::vector<osg::BoundingBox> osgBoxes;
    std::vector<View> views;

    Scene() {
        std::vector<tools::PortalRoom> rooms;
        for (int z = 0; z < kRooms; ++z)
            for (int x = 0; x < kRooms; ++x)
                rooms.push_back({{x * kRoom, 0, z * kRoom}, {(x + 1) * kRoom, 600, (z + 1) * kRoom}});
        std::vector<tools::PortalDoorway> doors;
        for (int z = 0; z < kRooms; ++z)
            for (int x = 0; x < kRooms; ++x) {
                const auto here = static_cast<std::uint32_t>(z * kRooms + x);
                const float cx = (x + 0.5f) * kRoom, cz = (z + 0.5f) * kRoom;
                if (x + 1 < kRooms) {
                    const float X = (x + 1) * kRoom;
                    doors.push_back({{{{X, 0, cz - 200}, {X, 400, cz - 200}, {X, 400, cz + 200}, {X, 0, cz + 200}}},
                                     {here, here + 1}});
                }
                if (z + 1 < kRooms) {
                    const float Z = (z + 1) * kRoom;
                    doors.push_back({{{{cx - 200, 0, Z}, {cx - 200, 400, Z}, {cx + 200, 400, Z}, {cx + 200, 0, Z}}},
                                     {here, here + static_cast<std::uint32_t>(kRooms)}});
                }
            }
        const tools::Bytes file = tools::WritePortalFile(tools::PortalFileFromRooms(rooms, doors));
        testfiles::MemoryFile f(file);
        pvs.reset(Vorn::IPVSManagerInternal::Create(&f));

        std::mt19937 rng(4141);
        std::uniform_real_distribution<float> across(0, kRooms * kRoom), up(20, 400), size(10, 60);
        for (int i = 0; i < kInstances; ++i) {
            const Vec3f at{across(rng), up(rng), across(rng)};
            const float half = size(rng);
            boxes.push_back(std::make_unique<Box>(at, half));
            osgBoxes.emplace_back(at.x - half, at.y - half, at.z - half, at.x + half, at.y + half, at.z + half);
        }

        // Along the middle row of rooms, turning from side to side.
        const float n = 1.0f, fr = 20000.0f;
        const Matrix projection(Vec4f{1, 0, 0, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, (fr + n) / (fr - n), 1},
                                Vec4f{0, 0, -2 * fr * n / (fr - n), 0});
        for (int i = 0; i < kViews; ++i) {
            const float t = static_cast<float>(i) / kViews;
            const Vec3f eye{500 + t * (kRooms - 1) * kRoom * 0.98f, 200, 8.5f * kRoom};
            const float yaw = 0.6f * std::sin(t * 12.0f);
            const Vec3f forward{std::cos(yaw), 0, std::sin(yaw)};
            const Vec3f upv{0, 1, 0};
            const Vec3f right = MathLib::Cross(upv, forward);
            View v;
            v.camera = Matrix(Vec4f{right.x, right.y, right.z, 0}, Vec4f{0, 1, 0, 0},
                              Vec4f{forward.x, forward.y, forward.z, 0}, Vec4f{eye.x, eye.y, eye.z, 1});
            v.view = v.camera;
            v.view.SelfInvert();
            v.total = v.view * projection;
            views.push_back(v);
        }
    }

    // As the engine's view does for its model instances.
    bool Visible(Box& b) { return pvs->IsBoxVisible(b.GetMatrix(), b.GetBounds(), &b.points); }

    int Ours(const View& v) {
        pvs->Process(&v.camera, &v.view, &v.total);
        int visible = 0;
        for (auto& b : boxes) visible += Visible(*b) ? 1 : 0;
        return visible;
    }

    int Peer(const View& v) {
        osg::Matrixd m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = (&v.total.row[r].x)[c];
        osg::Polytope polytope;
        polytope.setToUnitFrustum(true, true);
        polytope.transformProvidingInverse(m);
        int visible = 0;
        for (const osg::BoundingBox& b : osgBoxes) visible += polytope.contains(b) ? 1 : 0;
        return visible;
    }
};

template <class F> double NanosPerView(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kViews;
}

// Per instance: whether a point of the three AmIvisible takes lies inside a
// cell on the view's list, tested cell by cell through the planes.
std::vector<bool> VisibleByCells(Scene& scene) {
    std::vector<bool> visible;
    for (auto& b : scene.boxes) {
        const MathLib::BBox3& box = b->GetBounds();
        const Vec3f local[3] = {box.centre, {box.max.x, box.centre.y, box.max.z}, {box.min.x, box.centre.y, box.min.z}};
        bool any = false;
        for (const Vec3f& p : local) {
            const Vec4f* row = b->matrix.row;
            const Vec3f w{p.x * row[0].x + p.y * row[1].x + p.z * row[2].x + row[3].x,
                          p.x * row[0].y + p.y * row[1].y + p.z * row[2].y + row[3].y,
                          p.x * row[0].z + p.y * row[1].z + p.z * row[2].z + row[3].z};
            for (Vorn::Cell* c : scene.pvs->visibleCells) any = any || c->IsPointInCellConvexHull(w);
        }
        visible.push_back(any);
    }
    return visible;
}

// Views whose visible set (instance by instance, through the kept points)
// differs from testing the listed cells one by one; `instances` counts the
// differing answers, `uncached` those that differ from AmIvisible's.
long ViewsNotMatchingCells(Scene& scene, long& instances, long& uncached) {
    long views = 0;
    instances = 0;
    uncached = 0;
    for (const View& v : scene.views) {
        scene.pvs->Process(&v.camera, &v.view, &v.total);
        std::vector<bool> ours;
        for (auto& b : scene.boxes) {
            ours.push_back(scene.Visible(*b));
            uncached += ours.back() != scene.pvs->AmIvisible(b.get()) ? 1 : 0;
        }
        const std::vector<bool> cells = VisibleByCells(scene);
        long differ = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) differ += ours[i] != cells[i] ? 1 : 0;
        instances += differ;
        views += differ ? 1 : 0;
    }
    return views;
}

void BM_PortalCullingVsOsgPolytope(benchmark::State& state) {
    Scene scene;
    long ourVisible = 0, peerVisible = 0, differing = 0, uncached = 0;
    for (auto _ : state)
        for (const View& v : scene.views) benchmark::DoNotOptimize(scene.Ours(v));
    const long mismatches = ViewsNotMatchingCells(scene, differing, uncached);
    // The best of interleaved rounds on each side (the machine is shared).
    double mine = 1e30, theirs = 1e30;
    for (int round = 0; round < 7; ++round) {
        mine = std::min(mine, NanosPerView([&] {
                            ourVisible = 0;
                            for (const View& v : scene.views) ourVisible += scene.Ours(v);
                        }));
        theirs = std::min(theirs, NanosPerView([&] {
                              peerVisible = 0;
                              for (const View& v : scene.views) peerVisible += scene.Peer(v);
                          }));
    }
    if (mismatches) state.SkipWithError("the instance lookups disagree with testing the listed cells");
    if (uncached) state.SkipWithError("the kept points answer differently from AmIvisible");
    state.counters["views_not_matching_cells"] = static_cast<double>(mismatches);
    state.counters["answers_not_matching_cells"] = static_cast<double>(differing);
    state.counters["answers_not_matching_uncached"] = static_cast<double>(uncached);
    state.counters["ours_ns_per_view"] = mine;
    state.counters["peer_ns_per_view"] = theirs;
    state.counters["ratio"] = mine / theirs;
    state.counters["ours_visible_per_view"] = static_cast<double>(ourVisible) / kViews;
    state.counters["peer_visible_per_view"] = static_cast<double>(peerVisible) / kViews;
    state.counters["cells"] = scene.pvs->GetNumCells();
    state.counters["portals"] = scene.pvs->portalCount;
}
BENCHMARK(BM_PortalCullingVsOsgPolytope)->Unit(benchmark::kMicrosecond);

void BM_OsgPolytopeCulling(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        for (const View& v : scene.views) benchmark::DoNotOptimize(scene.Peer(v));
}
BENCHMARK(BM_OsgPolytopeCulling)->Unit(benchmark::kMicrosecond);

// Ours split in its two halves: the walk through the portals per view, and
// the instances' tests against one view's visible cells.
void BM_PortalWalkOnly(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        for (const View& v : scene.views) scene.pvs->Process(&v.camera, &v.view, &v.total);
}
BENCHMARK(BM_PortalWalkOnly)->Unit(benchmark::kMicrosecond);

void BM_InstanceTestsOnly(benchmark::State& state) {
    Scene scene;
    const View& v = scene.views[kViews / 2];
    scene.pvs->Process(&v.camera, &v.view, &v.total);
    for (auto _ : state)
        for (int i = 0; i < kViews; ++i) {
            int visible = 0;
            for (auto& b : scene.boxes) visible += scene.Visible(*b) ? 1 : 0;
            benchmark::DoNotOptimize(visible);
        }
}
BENCHMARK(BM_InstanceTestsOnly)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
