// The third-person body's two blend grids on 1 and 64 humanoid bodies: the
// legs grid (5 x 2, speed by crouch, priority 0) over the hips and legs and
// the torso look grid (3 x 3, look yaw by look pitch, priority 1) over the
// spine, head and arms, each with every cell bound as the body binds them,
// advanced, applied, read back as bone matrices and accumulated to skeleton
// space. Beside it osgAnimation, one BasicAnimationManager per body, plays
// the same four corner clips of each grid with the same bilinear weights
// (worked out here from the sliders, not taken from our controller) through
// one update traversal. Both sides are stepped alike and compared before
// anything is timed: a skeleton-space matrix that differs by more than the
// tolerance stops the run. Timings are this thread's processor time,
// alternated rounds, medians; ratio = ours / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <osg/FrameStamp>
#include <osg/Group>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/Bone>
#include <osgAnimation/Skeleton>
#include <osgAnimation/StackedMatrixElement>
#include <osgAnimation/StackedQuaternionElement>
#include <osgAnimation/StackedTranslateElement>
#include <osgAnimation/UpdateBone>
#include <osgUtil/UpdateVisitor>

#include "Components/Zuld/Zuld.h"
#include "bench/OsgAnimPeer.h"
#include "game/player/AnimControllers.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/ZuldWriter.h"

namespace {

constexpr float kGridDt = 1.0f / 60.0f;
// Keys decode alike on both sides; the four corners are mixed in a
// different order and by a different quaternion blend (ours slerps, the
// peer normalises a linear mix), so poses agree to this tolerance
// (rotation entries; translations relative to the length of the bone
// chain from the root, along which the turns add up).
constexpr double kGridTolerance = 2e-2;

// ---------------------------------------------------------------- the rig

struct GridRigBone {
    const char* name;
    int parent;
    float x, y, z; // rest offset from the parent, model space (z up)
};
// A humanoid of the world's size (about 180 tall) with legs, arms and a gun
// bone; the last bone carries the clips' root motion.
const GridRigBone kGridRig[] = {
    {"Bip01", -1, 0, 0, 0},
    {"Bip01 Pelvis", 0, 0, 0, 95},
    {"Bip01 Spine", 1, 0, 0, 10},
    {"Bip01 Spine1", 2, 0, 0, 15},
    {"Bip01 Spine2", 3, 0, 0, 15},
    {"Bip01 Neck", 4, 0, 0, 15},
    {"Bip01 Head", 5, 0, 0, 10},
    {"Bip01 L UpperArm", 4, 18, 0, 8},
    {"Bip01 L Forearm", 7, 0, 0, -28},
    {"Bip01 L Hand", 8, 0, 0, -25},
    {"Bip01 R UpperArm", 4, -18, 0, 8},
    {"Bip01 R Forearm", 10, 0, 0, -28},
    {"Bip01 R Hand", 11, 0, 0, -25},
    {"Bip01 L Thigh", 1, 10, 0, -5},
    {"Bip01 L Calf", 13, 0, 0, -45},
    {"Bip01 L Foot", 14, 0, 0, -42},
    {"Bip01 R Thigh", 1, -10, 0, -5},
    {"Bip01 R Calf", 16, 0, 0, -45},
    {"Bip01 R Foot", 17, 0, 0, -42},
    {"gundummy", 12, 0, 5, -8},
    {"MovementDummy", 0, 0, 0, 0},
};
constexpr int kGridRigBones = sizeof kGridRig / sizeof kGridRig[0];
constexpr int kGridMovementBone = kGridRigBones - 1;
constexpr int kGridPelvis = 1;
// The bones each grid's clips key: the legs grid the hips and legs, the
// torso grid the spine, head and arms (the gun bone and the root motion
// stay at rest).
const std::vector<int> kLegsBones = {1, 13, 14, 15, 16, 17, 18};
const std::vector<int> kTorsoBones = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The body's cell names: legs by speed (back run .. front run) and crouch,
// the crouched row sharing its clips as the body binds them; torso by look
// side and height (the two-handed set).
const char* const kGridLegCells[5][2] = {
    {"LegsBackRun", "LegsCrouchBack"},       {"LegsBackWalk", "LegsCrouchBack"},
    {"LegsStand", "LegsCrouch"},             {"LegsFrontWalk", "LegsCrouchForward"},
    {"LegsFrontRun", "LegsCrouchForward"},
};
std::string TorsoCellName(int x, int y) {
    static const char* const kSides[3] = {"Left", "Front", "Right"};
    static const char* const kHeights[3] = {"Down", "", "Up"};
    return std::string("TorsoRun") + kSides[x] + kHeights[y] + "Double";
}

// A one-second looping clip over `bones` with five keys: every bone turns
// about its own axis by up to `amplitude` radians, the clip's seed moving
// axes and phases so no two clips agree; the pelvis also bobs.
tools::ZAnimation GridClip(const std::vector<int>& bones, int seed, float amplitude, int priority) {
    tools::ZAnimation a;
    a.defaultPriority = priority;
    a.timeStep = 1.0f;
    a.boneList = bones;
    constexpr int kKeys = 5;
    const float s = static_cast<float>(seed);
    for (int k = 0; k < kKeys; ++k) {
        a.keyTimes.push_back(static_cast<float>(k) / static_cast<float>(kKeys - 1));
        std::vector<tools::ZOrient> orient;
        std::vector<tools::ZPos> pos;
        for (int b : bones) {
            const float fb = static_cast<float>(b);
            const float ax = std::sin(0.7f * fb + 0.3f * s), ay = std::cos(1.3f * fb + 0.2f * s), az = 0.5f;
            const float n = std::sqrt(ax * ax + ay * ay + az * az);
            const float angle = amplitude * std::sin(1.5707964f * static_cast<float>(k) + fb + 0.9f * s);
            orient.push_back(tools::RotationKey(ax / n, ay / n, az / n, angle));
            tools::ZPos p;
            if (b == kGridPelvis) p.z = 0.04f * std::sin(3.1415927f * static_cast<float>(k) + s);
            pos.push_back(p);
        }
        a.orient.push_back(std::move(orient));
        a.pos.push_back(std::move(pos));
    }
    return a;
}

tools::ZSkeleton GridSkeleton() {
    tools::ZSkeleton s;
    s.title = "humanoid body";
    for (const GridRigBone& b : kGridRig) s.boneNames.emplace_back(b.name);
    s.movementBone = kGridMovementBone;
    int seed = 0;
    std::vector<std::string> made;
    auto add = [&](const std::string& name, const std::vector<int>& bones, float amplitude, int priority) {
        if (std::find(made.begin(), made.end(), name) != made.end()) return;
        made.push_back(name);
        s.animations.emplace_back(name, GridClip(bones, ++seed, amplitude, priority));
    };
    for (const auto& column : kGridLegCells)
        for (const char* name : column) add(name, kLegsBones, 0.5f, 0);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) add(TorsoCellName(x, y), kTorsoBones, 0.35f, 1);
    return s;
}

// Each body's sliders, off the grid lines so all four corners of each grid
// carry weight: legs speed and crouch, torso yaw and pitch.
struct GridSliders {
    float legsX, legsY, torsoX, torsoY;
};
GridSliders SlidersOfBody(int i) {
    static const float kLegsX[] = {0.62f, 0.87f, 0.13f, 0.40f, 0.55f, 0.30f, 0.95f};
    static const float kLegsY[] = {0.3f, 0.8f, 0.55f, 0.1f};
    static const float kTorsoX[] = {0.35f, 0.6f, 0.85f, 0.2f, 0.7f};
    static const float kTorsoY[] = {0.7f, 0.25f, 0.45f, 0.9f, 0.1f, 0.65f};
    return {kLegsX[i % 7], kLegsY[i % 4], kTorsoX[i % 5], kTorsoY[i % 6]};
}

// The four corners of an nx by ny grid at sliders (sx, sy), x outer, and
// their bilinear weights.
struct GridCorner {
    int x, y;
    float weight;
};
void BilinearCorners(int nx, int ny, float sx, float sy, GridCorner out[4]) {
    const float gx = sx * static_cast<float>(nx - 1), gy = sy * static_cast<float>(ny - 1);
    const int ix = std::min(static_cast<int>(gx), nx - 2), iy = std::min(static_cast<int>(gy), ny - 2);
    const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
    int k = 0;
    for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 2; ++dy)
            out[k++] = {ix + dx, iy + dy, (dx ? fx : 1.0f - fx) * (dy ? fy : 1.0f - fy)};
}

// ---------------------------------------------------------------- ours

struct GridBody {
    std::unique_ptr<ZULD::Skeleton> skeleton;
    TwoDimensionalAnimationController<5, 2> legs{0};
    TwoDimensionalAnimationController<3, 3> torso{1};
    std::vector<MathLib::Matrix> local, model;
    ~GridBody() {
        if (skeleton) skeleton->RemoveAllAnimations();
    }
};

struct GridOurs {
    rigtest::MemoryArchive files;
    std::unique_ptr<ZULD::SkeletonTemplate> templ;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::vector<MathLib::Matrix> rest;
    std::vector<int> parents;
    std::vector<std::unique_ptr<GridBody>> bodies;

    explicit GridOurs(int count) {
        files.Add("GridBody.skt", tools::WriteSkeleton(GridSkeleton()));
        templ = std::make_unique<ZULD::SkeletonTemplate>("GridBody.skt");
        geometry = std::make_unique<ZULD::GeometryInfo>(kGridRigBones);
        for (int i = 0; i < kGridRigBones; ++i) {
            const GridRigBone& b = kGridRig[i];
            parents.push_back(b.parent);
            MathLib::Matrix m = MathLib::Matrix::_identity;
            m.row[3] = MathLib::Vec4f{b.x, b.y, b.z, 1.0f};
            rest.push_back(m);
            if (i > 0) {
                geometry->offset[static_cast<size_t>(i)] = MathLib::Vec3f{b.x, b.y, b.z};
                geometry->length[static_cast<size_t>(i)] = std::max(1.0f, std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z));
            }
        }
        for (int n = 0; n < count; ++n) {
            auto body = std::make_unique<GridBody>();
            body->skeleton = std::make_unique<ZULD::Skeleton>(*templ, *geometry, rest.data());
            // Every cell bound, as the body binds its grids.
            for (int x = 0; x < 5; ++x)
                for (int y = 0; y < 2; ++y) body->legs.SetAnimation(templ->GetAnimation(kGridLegCells[x][y]), x, y);
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y) body->torso.SetAnimation(templ->GetAnimation(TorsoCellName(x, y).c_str()), x, y);
            const GridSliders s = SlidersOfBody(n);
            body->legs.SetSliderX(s.legsX);
            body->legs.SetSliderY(s.legsY);
            body->torso.SetSliderX(s.torsoX);
            body->torso.SetSliderY(s.torsoY);
            body->legs.flags |= ZULD::CTRL_KEEP_WHEN_COVERED;
            body->torso.flags |= ZULD::CTRL_KEEP_WHEN_COVERED;
            body->skeleton->AddAnimationController(&body->legs);
            body->skeleton->AddAnimationController(&body->torso);
            body->local = rest;
            body->model.resize(rest.size());
            bodies.push_back(std::move(body));
        }
    }

    void Pose(GridBody& b) const {
        b.skeleton->ApplyAnimations();
        b.skeleton->GetBoneMatrices(b.local.data());
        for (int i = 0; i < kGridRigBones; ++i) {
            const int p = parents[static_cast<size_t>(i)];
            b.model[static_cast<size_t>(i)] =
                p < 0 ? b.local[static_cast<size_t>(i)] : b.local[static_cast<size_t>(i)] * b.model[static_cast<size_t>(p)];
        }
    }

    void Frame(float dt) {
        for (auto& b : bodies) {
            b->skeleton->UpdateAnimations(dt);
            Pose(*b);
        }
    }
};

// ---------------------------------------------------------------- osgAnimation

struct GridPeer {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    std::vector<std::vector<osgAnimation::Bone*>> bones;
    osgUtil::UpdateVisitor visitor;
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    double time = 0.0;

    explicit GridPeer(const GridOurs& ours) {
        // Our root bone's matrix (the skeleton's axis swap) as the peer's
        // root.
        ZULD::Skeleton probe(*ours.templ, *ours.geometry, ours.rest.data());
        const MathLib::Matrix rootMatrix = probe.GetRootMatrix();
        for (size_t n = 0; n < ours.bodies.size(); ++n) {
            auto* body = new osg::Group;
            root->addChild(body);
            auto* skel = new osgAnimation::Skeleton;
            body->addChild(skel);
            std::vector<osgAnimation::Bone*> list;
            for (int i = 0; i < kGridRigBones; ++i) {
                const std::string name = "bone" + std::to_string(i);
                auto* b = new osgAnimation::Bone(name);
                auto* ub = new osgAnimation::UpdateBone(name);
                if (i == 0) {
                    osg::Matrix m;
                    for (int row = 0; row < 4; ++row)
                        for (int col = 0; col < 4; ++col) m(row, col) = (&rootMatrix.row[row].x)[col];
                    ub->getStackedTransforms().push_back(new osgAnimation::StackedMatrixElement("matrix", m));
                } else {
                    const GridRigBone& r = kGridRig[i];
                    ub->getStackedTransforms().push_back(
                        new osgAnimation::StackedTranslateElement("translate", osg::Vec3(r.x, r.y, r.z)));
                    ub->getStackedTransforms().push_back(new osgAnimation::StackedQuaternionElement("quaternion"));
                }
                b->setUpdateCallback(ub);
                list.push_back(b);
                const int p = kGridRig[i].parent;
                if (p < 0)
                    skel->addChild(b);
                else
                    list[static_cast<size_t>(p)]->addChild(b);
            }
            bones.push_back(std::move(list));
            auto* manager = new osgAnimation::BasicAnimationManager;
            body->setUpdateCallback(manager);
            const GridSliders s = SlidersOfBody(static_cast<int>(n));
            GridCorner legs[4], torso[4];
            BilinearCorners(5, 2, s.legsX, s.legsY, legs);
            BilinearCorners(3, 3, s.torsoX, s.torsoY, torso);
            auto play = [&](const std::string& clip, int priority, float weight) {
                const auto* a = dynamic_cast<const ZULD::SingleAnimation*>(ours.templ->GetAnimation(clip.c_str()));
                osgAnimation::Animation* anim = osgpeer::Decode(*a, clip, *ours.geometry, kGridMovementBone);
                manager->registerAnimation(anim);
                manager->playAnimation(anim, priority, weight);
            };
            for (const GridCorner& c : legs) play(kGridLegCells[c.x][c.y], 0, c.weight);
            for (const GridCorner& c : torso) play(TorsoCellName(c.x, c.y), 1, c.weight);
        }
        visitor.setFrameStamp(stamp.get());
        Frame(0.0f);
    }

    void Frame(float dt) {
        time += dt;
        stamp->setSimulationTime(time);
        stamp->setFrameNumber(stamp->getFrameNumber() + 1);
        root->accept(visitor);
    }
};

// ---------------------------------------------------------------- checks and timing

struct GridDifference {
    double rotation = 0.0, translation = 0.0;
};

// The rest length of the bone chain from the root to bone i: how far a
// small turn anywhere up the chain can move the bone.
double GridChainLength(int i) {
    double length = 0.0;
    for (int b = i; b > 0; b = kGridRig[b].parent)
        length += std::sqrt(kGridRig[b].x * kGridRig[b].x + kGridRig[b].y * kGridRig[b].y + kGridRig[b].z * kGridRig[b].z);
    return length;
}

// The largest differences between the two sides' skeleton-space matrices
// over every body and bone.
GridDifference CompareGrids(const GridOurs& ours, const GridPeer& peer) {
    GridDifference d;
    for (size_t n = 0; n < ours.bodies.size(); ++n)
        for (int i = 1; i < kGridRigBones; ++i) {
            const osg::Matrix& m = peer.bones[n][static_cast<size_t>(i)]->getMatrixInSkeletonSpace();
            const MathLib::Matrix& o = ours.bodies[n]->model[static_cast<size_t>(i)];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) d.rotation = std::max(d.rotation, std::fabs(m(r, c) - (&o.row[r].x)[c]));
            const double scale = std::max(1.0, GridChainLength(i));
            for (int c = 0; c < 3; ++c)
                d.translation = std::max(d.translation, std::fabs(m(3, c) - (&o.row[3].x)[c]) / scale);
        }
    return d;
}

double GridThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class F> double GridNanosPerFrame(F&& frame, int frames) {
    const double start = GridThreadSeconds();
    for (int i = 0; i < frames; ++i) frame();
    return (GridThreadSeconds() - start) * 1e9 / frames;
}

double GridMedian(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Steps both sides through 100 frames (past the clips' wrap), comparing
// every body's skeleton-space matrices after each; the worst difference.
GridDifference StepAndCompare(GridOurs& ours, GridPeer& peer) {
    GridDifference worst;
    for (auto& b : ours.bodies) ours.Pose(*b);
    for (int f = 0; f <= 100; ++f) {
        if (f > 0) {
            ours.Frame(kGridDt);
            peer.Frame(kGridDt);
        }
        const GridDifference d = CompareGrids(ours, peer);
        worst.rotation = std::max(worst.rotation, d.rotation);
        worst.translation = std::max(worst.translation, d.translation);
    }
    return worst;
}

void BM_BodyLegsAndTorsoGrids(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    GridOurs ours(count);
    GridPeer peer(ours);
    const GridDifference d = StepAndCompare(ours, peer);
    state.counters["worst_rotation_difference"] = d.rotation;
    state.counters["worst_relative_translation_difference"] = d.translation;
    if (d.rotation > kGridTolerance || d.translation > kGridTolerance) {
        state.SkipWithError("the grids' skeleton-space matrices differ from osgAnimation's beyond the tolerance");
        return;
    }
    for (auto _ : state) {
        ours.Frame(kGridDt);
        benchmark::DoNotOptimize(ours.bodies.back()->model.data());
    }
    const int frames = std::max(40, 8000 / count);
    std::vector<double> mine, theirs;
    for (int round = 0; round < 5; ++round) {
        mine.push_back(GridNanosPerFrame([&] { ours.Frame(kGridDt); }, frames));
        theirs.push_back(GridNanosPerFrame([&] { peer.Frame(kGridDt); }, frames));
    }
    const double m = GridMedian(mine), t = GridMedian(theirs);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ours_ns"] = m;
    state.counters["peer_ns"] = t;
    state.counters["ratio"] = m / t;
}
BENCHMARK(BM_BodyLegsAndTorsoGrids)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
