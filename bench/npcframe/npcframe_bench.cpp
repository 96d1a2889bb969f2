// The NPCs' animation step per frame: 256 (and 1,024) humanoid bodies, each
// playing a walk cycle with a firing overlay blended over it, advanced,
// applied, read back as bone matrices and accumulated to skeleton space;
// beside osgAnimation advancing the same rigs with the same decoded keys,
// priorities and weights (one BasicAnimationManager per body) through one
// update traversal. Reports ours_ns, peer_ns and ratio = ours / peer.
// BM_NPCAgreement checks both give the same skeleton-space matrices on a key
// with both clips blended: within 2e-2 (translations relative to the bone's
// distance from the root), and within 2e-3 with the overlay at full weight.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <osg/FrameStamp>
#include <osg/Group>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/Bone>
#include <osgAnimation/Channel>
#include <osgAnimation/Skeleton>
#include <osgAnimation/StackedMatrixElement>
#include <osgAnimation/StackedQuaternionElement>
#include <osgAnimation/StackedTranslateElement>
#include <osgAnimation/UpdateBone>
#include <osgUtil/UpdateVisitor>

#include "Components/Zuld/Zuld.h"
#include "bench/OsgAnimPeer.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tools/lib/DemoNPCRig.h"
#include "tools/lib/HumanoidRig.h"

namespace {

using osgpeer::Decode;
using osgpeer::NanosPerFrame;
using osgpeer::ToOsg;

constexpr float kDt = 1.0f / 60.0f;
// Keys decode alike on both sides; the blends differ slightly in how they
// mix two priorities' quaternions, so a blended pose agrees to 2e-2 and an
// unblended one (the overlay at full weight) to 2e-3.
constexpr double kBlendedTolerance = 2e-2;
constexpr double kTolerance = 2e-3;

// MovingSkeleton fills in the names of the two clips it gives keys; an empty name means that clip
// is still to be chosen. Ours and Peer both look their animations up by these names, so the two
// sides play the same pair.
struct Clips {
    std::string cycle, overlay;
};

// The demo NPC skeleton with its first walk cycle and first overlay given
// moving keys (five keys over one second, every bone but the root turning
// about its own axis); the other clips stay at rest.
tools::ZSkeleton MovingSkeleton(Clips& clips) {
    tools::ZSkeleton s = tools::DemoNPCSkeleton();
    const int bones = static_cast<int>(s.boneNames.size());
    for (auto& [name, a] : s.animations) {
        // The empty-name test makes the first match in the map's order win. Later clips of the
        // same priority fail both tests and are skipped.
        const bool cycle = clips.cycle.empty() && a.defaultPriority == 0 && tools::DemoNPCClipIsStep(name);
        const bool overlay = clips.overlay.empty() && a.defaultPriority == 1;
        if (!cycle && !overlay) continue;
        (cycle ? clips.cycle : clips.overlay) = name;
        // The assignment replaces the whole animation, so the default priority has to be written
        // again after it. The loops below then overwrite every bone's orientation but the root's.
        a = tools::ZAnimation::Rest(bones, 5);
        a.defaultPriority = overlay ? 1 : 0;
        for (int k = 0; k < 5; ++k)
            for (int b = 1; b < bones; ++b) {
                // The axis depends on the bone's index, so the bones turn differently. The fixed
                // az keeps n at 0.3 or more, so the division below never meets a zero length.
                const float ax = std::sin(0.7f * static_cast<float>(b)), ay = std::cos(1.3f * static_cast<float>(b)),
                            az = overlay ? 0.8f : 0.3f;
                const float n = std::sqrt(ax * ax + ay * ay + az * az);
                // Each key moves the phase a quarter turn, so key 4 repeats key 0 and the clip
                // loops without a jump. For bone 1 of the cycle the angles are about 0.42, 0.27,
                // -0.42, -0.27 and 0.42.
                const float angle = (overlay ? 0.9f : 0.5f) * std::sin(1.5707964f * static_cast<float>(k) + static_cast<float>(b));
                a.orient[static_cast<size_t>(k)][static_cast<size_t>(b)] = tools::RotationKey(ax / n, ay / n, az / n, angle);
            }
    }
    return s;
}

// The overlay's blend for body i: spread over 0.25 .. 1.
float OverlayBlend(int i) {
    // Bodies 0 to 3 get 0.25, 0.5, 0.75 and 1, and body 4 starts again at 0.25. These values are
    // exact in binary, which the comparison with 1.0f in BM_NPCAgreement needs.
    return 0.25f + 0.25f * static_cast<float>(i % 4);
}

// ---------------------------------------------------------------- ours

struct Body {
    std::unique_ptr<ZULD::Skeleton> skeleton;
    // The skeleton is handed pointers to these two members, so a Body must not move while they are
    // attached. Ours therefore holds each Body through a unique_ptr, and growing its vector leaves
    // them in place.
    ZULD::SimpleAnimationController cycle, overlay;
    // local holds each bone relative to its parent, model the same bone in skeleton space; Pose
    // fills both.
    std::vector<MathLib::Matrix> local, model;
};

struct Ours {
    rigtest::MemoryArchive files;
    Clips clips;
    std::unique_ptr<ZULD::SkeletonTemplate> templ;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::vector<MathLib::Matrix> rest;
    MathLib::Matrix root; // the root bone's posed matrix (the skeleton's axis swap)
    // Every parent must have a lower index than its children: Pose reads the parent's finished
    // matrix in a single pass, and Peer takes the parent from a list it is still filling.
    std::vector<int> parents = tools::HumanoidRig::Parents();
    std::vector<std::unique_ptr<Body>> bodies;
    int bones = 0;

    explicit Ours(int count) {
        const tools::ZSkeleton s = MovingSkeleton(clips);
        bones = static_cast<int>(s.boneNames.size());
        // The skeleton has to be in the memory archive before the template on the next line asks
        // for it by name.
        files.Add(tools::HumanoidRig::kSkeletonName, tools::WriteSkeleton(s));
        templ = std::make_unique<ZULD::SkeletonTemplate>(tools::HumanoidRig::kSkeletonName);
        for (const Vorn::ModelBone& b : tools::HumanoidRig::Model().bones) rest.push_back(b.restLocal);
        geometry = std::make_unique<ZULD::GeometryInfo>(bones);
        // Offsets and lengths come from the rest pose's translation row. The root is left out and
        // keeps what GeometryInfo's constructor gave it.
        for (int i = 1; i < bones; ++i) {
            const MathLib::Vec4f& t = rest[static_cast<size_t>(i)].row[3];
            geometry->offset[static_cast<size_t>(i)] = MathLib::Vec3f{t.x, t.y, t.z};
            geometry->length[static_cast<size_t>(i)] = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
        }
        for (int i = 0; i < count; ++i) {
            auto b = std::make_unique<Body>();
            b->skeleton = std::make_unique<ZULD::Skeleton>(*templ, *geometry, rest.data());
            Play(b->cycle, clips.cycle, 0, 1.0f);
            Play(b->overlay, clips.overlay, 1, OverlayBlend(i));
            b->skeleton->AddAnimationController(&b->cycle);
            b->skeleton->AddAnimationController(&b->overlay);
            b->local = rest;
            b->model.resize(rest.size());
            bodies.push_back(std::move(b));
        }
        // One pose before any time has passed yields the root's matrix, which Peer uses as a
        // constant for its own bone 0. This works because neither clip moves the root.
        if (!bodies.empty()) {
            Pose(*bodies.front());
            root = bodies.front()->model[0];
        }
    }
    ~Ours() {
        // The controllers are declared after the skeleton in Body and so are destroyed before it.
        // Detaching them here keeps the skeleton from holding pointers to dead controllers.
        for (auto& b : bodies) b->skeleton->RemoveAllAnimations();
    }

    void Play(ZULD::SimpleAnimationController& c, const std::string& name, int priority, float blend) const {
        // Initialise runs first, so whatever it writes to the fields below, the values set here
        // stand.
        c.Initialise(templ->GetAnimation(name.c_str()), priority);
        c.loopCount = -1;
        c.blendInSpeed = -1.0f; // the blend stays where it is set
        c.blend = blend;
    }

    // Poses a body at its controllers' present time without advancing them, which lets
    // BM_NPCAgreement set a time by hand and then call this.
    void Pose(Body& b) const {
        b.skeleton->ApplyAnimations();
        b.skeleton->GetBoneMatrices(b.local.data());
        for (int i = 0; i < bones; ++i) {
            const int p = parents[static_cast<size_t>(i)];
            // Matrices act on row vectors, so the bone's local matrix stands left of its parent's.
            // A bone without a parent has p below 0 and its local matrix is already in skeleton
            // space.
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

struct Peer {
    osg::ref_ptr<osg::Group> root = new osg::Group;
    // Plain pointers: the nodes are owned by the scene graph under root and live as long as it
    // does. The outer index is the body, the inner one the bone.
    std::vector<std::vector<osgAnimation::Bone*>> bones;
    osgUtil::UpdateVisitor visitor;
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    double time = 0.0;

    // Builds one osgAnimation rig for each body of ours, taking bones, parents, clips and blends
    // from it, so ours must be fully constructed first.
    explicit Peer(const Ours& ours) {
        const auto* cycle = dynamic_cast<const ZULD::SingleAnimation*>(ours.templ->GetAnimation(ours.clips.cycle.c_str()));
        const auto* overlay =
            dynamic_cast<const ZULD::SingleAnimation*>(ours.templ->GetAnimation(ours.clips.overlay.c_str()));
        for (size_t n = 0; n < ours.bodies.size(); ++n) {
            auto* body = new osg::Group;
            root->addChild(body);
            auto* skel = new osgAnimation::Skeleton;
            body->addChild(skel);
            std::vector<osgAnimation::Bone*> list;
            for (int i = 0; i < ours.bones; ++i) {
                auto* b = new osgAnimation::Bone("bone" + std::to_string(i));
                // osgAnimation links a channel to the update callback whose name is the channel's
                // target name, so these names are part of the binding and not just labels.
                auto* ub = new osgAnimation::UpdateBone("bone" + std::to_string(i));
                const MathLib::Matrix& r = i == 0 ? ours.root : ours.rest[static_cast<size_t>(i)];
                if (i == 0) {
                    osg::Matrix m;
                    for (int row = 0; row < 4; ++row)
                        for (int col = 0; col < 4; ++col) m(row, col) = (&r.row[row].x)[col];
                    // osg matrices also act on row vectors, so the elements are copied across
                    // without transposing.
                    ub->getStackedTransforms().push_back(new osgAnimation::StackedMatrixElement("matrix", m));
                } else {
                    // Stacked elements are multiplied in from the left, so with the translation
                    // first a point is rotated and then moved. In the other order the rotation
                    // would also swing the bone's offset from its parent.
                    ub->getStackedTransforms().push_back(new osgAnimation::StackedTranslateElement(
                        "translate", osg::Vec3(r.row[3].x, r.row[3].y, r.row[3].z)));
                    ub->getStackedTransforms().push_back(new osgAnimation::StackedQuaternionElement("quaternion"));
                }
                b->setUpdateCallback(ub);
                list.push_back(b);
                const int p = ours.parents[static_cast<size_t>(i)];
                if (p < 0)
                    skel->addChild(b);
                else
                    list[static_cast<size_t>(p)]->addChild(b);
            }
            bones.push_back(std::move(list));
            auto* manager = new osgAnimation::BasicAnimationManager;
            // The manager sits above the skeleton, so the traversal updates the channels before it
            // reaches the bones that use them.
            body->setUpdateCallback(manager);
            // Each body decodes its own copies, because a channel writes to a single target and
            // could not drive several rigs.
            osgAnimation::Animation* c = Decode(*cycle, ours.clips.cycle, *ours.geometry);
            osgAnimation::Animation* o = Decode(*overlay, ours.clips.overlay, *ours.geometry);
            // An animation must be registered before it is played, as the manager ignores a play
            // call for one it does not know.
            manager->registerAnimation(c);
            manager->registerAnimation(o);
            manager->playAnimation(c, 0, 1.0f);
            manager->playAnimation(o, 1, OverlayBlend(static_cast<int>(n)));
        }
        visitor.setFrameStamp(stamp.get());
        // The first traversal links the channels to the bones, which keeps that one-time work out
        // of the timed frames and leaves the clock at 0.
        Frame(0.0f);
    }

    void Frame(float dt) {
        time += dt;
        stamp->setSimulationTime(time);
        stamp->setFrameNumber(stamp->getFrameNumber() + 1);
        root->accept(visitor);
    }
};

void BM_NPCAnimationStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Ours ours(count);
    Peer peer(ours);
    for (auto _ : state) {
        ours.Frame(kDt);
        benchmark::DoNotOptimize(ours.bodies.back()->model.data());
    }
    // About 50,000 body steps a side: 195 frames for 256 bodies and 48 for 1,024. The floor of 20
    // takes over above 2,500 bodies.
    const int frames = std::max(20, 50000 / count);
    const double mine = NanosPerFrame([&] { ours.Frame(kDt); }, frames);
    const double theirs = NanosPerFrame([&] { peer.Frame(kDt); }, frames);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ours_ns"] = mine;
    state.counters["peer_ns"] = theirs;
    // Both times come from the same helper and frame count, apart from the benchmark loop's own
    // timing. Below 1 means ours took less time.
    state.counters["ratio"] = mine / theirs;
}
BENCHMARK(BM_NPCAnimationStep)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_OsgAnimationNPCStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Only supplies the rig, clips and blends for Peer; it is never advanced here.
    Ours ours(count);
    Peer peer(ours);
    for (auto _ : state) peer.Frame(kDt);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_OsgAnimationNPCStep)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// On a key, with both clips blended at every body's overlay weight, both
// give the same skeleton-space matrices.
void BM_NPCAgreement(benchmark::State& state) {
    // Four bodies cover each overlay weight once, with body 3 at full weight.
    Ours ours(4);
    Peer peer(ours);
    for (auto& b : ours.bodies) {
        for (ZULD::SimpleAnimationController* c : {&b->cycle, &b->overlay}) {
            // With five keys over one second, 0.5 falls on the third key, so interpolation between
            // keys cannot add to the difference.
            c->SetTime(0.5f);
            c->previousTime = 0.5f;
        }
        ours.Pose(*b);
    }
    // Peer's constructor left its clock at 0, so this step brings it to the same 0.5.
    peer.Frame(0.5f);
    double worst = 0.0, worstTranslation = 0.0, worstFull = 0.0;
    for (size_t n = 0; n < ours.bodies.size(); ++n)
        for (int i = 1; i < ours.bones; ++i) {
            const osg::Matrix& m = peer.bones[n][static_cast<size_t>(i)]->getMatrixInSkeletonSpace();
            const MathLib::Matrix& o = ours.bodies[n]->model[static_cast<size_t>(i)];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(m(r, c) - (&o.row[r].x)[c]));
            // The floor of 0.25 keeps bones close to the origin from inflating the relative error.
            // A bone 0.1 away that is off by 0.005 counts as 0.02 and not 0.05.
            const double scale = std::max(0.25, static_cast<double>(std::hypot(o.row[3].x, o.row[3].y, o.row[3].z)));
            for (int c = 0; c < 3; ++c)
                worstTranslation = std::max(worstTranslation, std::fabs(m(3, c) - (&o.row[3].x)[c]) / scale);
            // At full weight the overlay's higher priority hides the cycle, so the stricter
            // tolerance applies to this body alone.
            if (OverlayBlend(static_cast<int>(n)) == 1.0f)
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) worstFull = std::max(worstFull, std::fabs(m(r, c) - (&o.row[r].x)[c]));
        }
    // The comparison is already done; the loop is there because the library expects one, and its
    // time means nothing.
    for (auto _ : state) benchmark::DoNotOptimize(worst);
    state.counters["worst_rotation_difference"] = worst;
    state.counters["worst_relative_translation_difference"] = worstTranslation;
    state.counters["worst_rotation_difference_unblended"] = worstFull;
    state.counters["equal_within_tolerance"] =
        worst <= kBlendedTolerance && worstTranslation <= kBlendedTolerance && worstFull <= kTolerance ? 1 : 0;
}
BENCHMARK(BM_NPCAgreement)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
