// Blended bone matrices per second on the 40-bone demo walker with 1, 2 and
// 4 controllers (priorities, blends 0.5 to 1): our controllers' apply,
// GetBoneMatrices and the accumulation to skeleton space, beside
// osgAnimation's BasicAnimationManager playing the same decoded keys by
// priority and weight through its update traversal. Each benchmark reports
// the other's time for the same work as "peer_ns" and the ratio ours/peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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

namespace {

using osgpeer::Decode;
using osgpeer::NanosPerFrame;
using osgpeer::ToOsg;

// Number of bones in the walker rig. It sizes the geometry, bounds every bone loop and is the item
// count for each benchmark iteration.
constexpr int kBones = tools::WalkerRig::kBones;
constexpr float kDt = 1.0f / 60.0f;

// One clip to play, with the priority and blend weight that both sides receive.
struct Play {
    const char* name;
    int priority;
    float blend;
};
// A run with N controllers takes the first N rows, so a benchmark argument may not exceed 4. With
// 1, only Walk plays, at full weight; with 2, Idle joins it at priority 1 and weight 0.5.
const Play kPlays[4] = {{"Walk", 0, 1.0f}, {"Idle", 1, 0.5f}, {"Wave", 2, 0.75f}, {"Turn", 3, 0.6f}};

// ---------------------------------------------------------------- ours

struct Ours {
    // Members are destroyed in reverse order, so the archive, declared first, outlives the
    // template and skeleton built after it.
    rigtest::MemoryArchive files;
    std::unique_ptr<ZULD::SkeletonTemplate> templ;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::unique_ptr<ZULD::Skeleton> skeleton;
    std::vector<MathLib::Matrix> rest, local, model;
    std::vector<int> parents;
    // Sized once in the constructor and not resized afterwards: the skeleton is handed the address
    // of each element, and a reallocation would move them.
    std::vector<ZULD::SimpleAnimationController> controllers;

    explicit Ours(int count) : controllers(static_cast<size_t>(count)) {
        rigtest::AddWalker(files);
        templ = std::make_unique<ZULD::SkeletonTemplate>("Walker.skt");
        // Turn is added by hand under the name that the fourth row of kPlays looks up.
        templ->AddAnimation(new ZULD::SingleAnimation(ZULD::HashedString("Turn", 1), "Turn.kfa"));
        parents = tools::WalkerRig::Parents();
        for (const auto& m : tools::WalkerRig::RestMatrices()) rest.push_back(rigtest::FromRows(m));
        geometry = std::make_unique<ZULD::GeometryInfo>(kBones);
        // Offsets and lengths come from the translation row of each rest matrix. The root is
        // skipped here, as it is in Decode. Decode reads this same geometry to turn stored
        // positions into translations, so both sides scale the keys alike.
        for (int i = 1; i < kBones; ++i) {
            const MathLib::Vec4f& t = rest[static_cast<size_t>(i)].row[3];
            geometry->offset[static_cast<size_t>(i)] = MathLib::Vec3f{t.x, t.y, t.z};
            geometry->length[static_cast<size_t>(i)] = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z + t.w * t.w);
        }
        skeleton = std::make_unique<ZULD::Skeleton>(*templ, *geometry, rest.data());
        local = rest;
        model.resize(rest.size());
        for (int i = 0; i < count; ++i) {
            ZULD::SimpleAnimationController& c = controllers[static_cast<size_t>(i)];
            c.Initialise(templ->GetAnimation(kPlays[i].name), kPlays[i].priority);
            c.loopCount = -1;
            c.blendInSpeed = -1.0f; // the blend stays where it is set
            c.blend = kPlays[i].blend;
            skeleton->AddAnimationController(&c);
        }
    }
    // Detaches the controllers while they still exist: as a later member, the vector is destroyed
    // before the skeleton.
    ~Ours() { skeleton->RemoveAllAnimations(); }

    // One whole frame of our side: advance the controllers, apply them, fetch the parent-relative
    // matrices, then accumulate them to skeleton space.
    void Frame(float dt) {
        skeleton->UpdateAnimations(dt);
        skeleton->ApplyAnimations();
        skeleton->GetBoneMatrices(local.data());
        // A single forward pass is enough only because a parent's index is lower than its child's.
        // Vectors are rows, so the local matrix stands on the left: for a chain 0, 1, 2 the last
        // bone gets local[2] * local[1] * local[0].
        for (int i = 0; i < kBones; ++i) {
            const int p = parents[static_cast<size_t>(i)];
            model[static_cast<size_t>(i)] =
                p < 0 ? local[static_cast<size_t>(i)] : local[static_cast<size_t>(i)] * model[static_cast<size_t>(p)];
        }
    }
};

// ---------------------------------------------------------------- osgAnimation

struct Peer {
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<osgAnimation::BasicAnimationManager> manager;
    // Plain pointers into the scene graph; the bones are kept alive by the reference held in root.
    std::vector<osgAnimation::Bone*> bones;
    osgUtil::UpdateVisitor visitor;
    osg::ref_ptr<osg::FrameStamp> stamp = new osg::FrameStamp;
    double time = 0.0;

    // Copies the rest pose and decodes the clips out of ours, adding one Bone per rig bone under a
    // Skeleton node. Names do the linking: "bone" plus the index matches the channel targets that
    // Decode writes, and "translate" and "quaternion" match its channel names. A changed name
    // would leave that channel unconnected.
    Peer(const Ours& ours, int count) {
        root = new osg::Group;
        auto* skel = new osgAnimation::Skeleton;
        root->addChild(skel);
        for (int i = 0; i < kBones; ++i) {
            auto* b = new osgAnimation::Bone("bone" + std::to_string(i));
            auto* ub = new osgAnimation::UpdateBone("bone" + std::to_string(i));
            const MathLib::Matrix& r = ours.rest[static_cast<size_t>(i)];
            // Decode makes no channel for bone 0, so its rest matrix goes in as one fixed element.
            if (i == 0) {
                osg::Matrix m;
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 4; ++col) m(row, col) = (&r.row[row].x)[col];
                ub->getStackedTransforms().push_back(new osgAnimation::StackedMatrixElement("matrix", m));
            } else {
                // Order matters: each element is multiplied in on the left, so translate followed
                // by quaternion gives rotation * translation, and the bone's own rotation does not
                // turn its offset.
                ub->getStackedTransforms().push_back(
                    new osgAnimation::StackedTranslateElement("translate", osg::Vec3(r.row[3].x, r.row[3].y, r.row[3].z)));
                ub->getStackedTransforms().push_back(new osgAnimation::StackedQuaternionElement("quaternion"));
            }
            b->setUpdateCallback(ub);
            bones.push_back(b);
            // The parent must already be in bones, which again needs parents to come before
            // children.
            const int p = ours.parents[static_cast<size_t>(i)];
            if (p < 0)
                skel->addChild(b);
            else
                bones[static_cast<size_t>(p)]->addChild(b);
        }
        manager = new osgAnimation::BasicAnimationManager;
        // As the root's update callback, the manager sets the channel values before the traversal
        // goes down to the bones that use them.
        root->setUpdateCallback(manager);
        for (int i = 0; i < count; ++i) {
            // Decode reads the key arrays of a SingleAnimation, so each clip named in kPlays has
            // to be of that type.
            auto* a = dynamic_cast<const ZULD::SingleAnimation*>(ours.templ->GetAnimation(kPlays[i].name));
            osgAnimation::Animation* anim = Decode(*a, kPlays[i].name, *ours.geometry, ours.templ->movementBone);
            manager->registerAnimation(anim);
            manager->playAnimation(anim, kPlays[i].priority, kPlays[i].blend);
        }
        visitor.setFrameStamp(stamp.get());
        // A first frame at time 0 links the channels to their targets, which keeps that one-time
        // work out of the timings. It needs the stamp set above, since the manager takes its time
        // from there.
        Frame(0.0f);
    }

    void Frame(float dt) {
        // The manager wants absolute time, while our side takes steps, so the steps are summed
        // here.
        time += dt;
        stamp->setSimulationTime(time);
        stamp->setFrameNumber(stamp->getFrameNumber() + 1);
        root->accept(visitor);
    }
};

void BM_WalkerBoneMatrices(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Ours ours(count);
    Peer peer(ours, count);
    // The benchmark's own time covers our side only. The counters come from two separate loops of
    // 2000 frames each, run afterwards; a ratio below 1 means ours took less time.
    for (auto _ : state) {
        ours.Frame(kDt);
        benchmark::DoNotOptimize(ours.model.data());
    }
    const double mine = NanosPerFrame([&] { ours.Frame(kDt); }, 2000);
    const double theirs = NanosPerFrame([&] { peer.Frame(kDt); }, 2000);
    state.SetItemsProcessed(state.iterations() * kBones);
    state.counters["ours_ns"] = mine;
    state.counters["peer_ns"] = theirs;
    state.counters["ratio"] = mine / theirs;
}
BENCHMARK(BM_WalkerBoneMatrices)->Arg(1)->Arg(2)->Arg(4);

void BM_OsgAnimationBoneMatrices(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Needed even though only the peer is timed, because the peer is built from its rest pose,
    // geometry and clips.
    Ours ours(count);
    Peer peer(ours, count);
    for (auto _ : state) peer.Frame(kDt);
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_OsgAnimationBoneMatrices)->Arg(1)->Arg(2)->Arg(4);

// On a key, with one animation, both give the same skeleton-space matrices.
void BM_AgreementOnAKey(benchmark::State& state) {
    Ours ours(1);
    Peer peer(ours, 1);
    // Walk keys every 0.25 s: step both to 0.5 s.
    ours.controllers[0].SetTime(0.5f);
    // Both times are set and UpdateAnimations is not called, so the pose is taken at exactly 0.5
    // s, on a key, where interpolation between keys plays no part.
    ours.controllers[0].previousTime = 0.5f;
    ours.skeleton->ApplyAnimations();
    ours.skeleton->GetBoneMatrices(ours.local.data());
    for (int i = 0; i < kBones; ++i) {
        const int p = ours.parents[static_cast<size_t>(i)];
        ours.model[static_cast<size_t>(i)] =
            p < 0 ? ours.local[static_cast<size_t>(i)] : ours.local[static_cast<size_t>(i)] * ours.model[static_cast<size_t>(p)];
    }
    // The peer's clock stands at 0 after construction, so this one step brings it to 0.5 s as
    // well.
    peer.Frame(0.5f);
    // Rotations compare directly; translations relative to the rig's size.
    double worst = 0.0, worstTranslation = 0.0;
    // Bones 0 and 1 are left out of both figures.
    for (int i = 2; i < kBones; ++i) {
        const osg::Matrix& m = peer.bones[static_cast<size_t>(i)]->getMatrixInSkeletonSpace();
        const MathLib::Matrix& o = ours.model[static_cast<size_t>(i)];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(m(r, c) - (&o.row[r].x)[c]));
        // The divisor is at least 1, so bones near the origin do not inflate the figure: an error
        // of 0.5 at distance 200 counts as 0.0025, while at distance 0.2 it stays 0.5.
        const double scale = std::max(1.0, static_cast<double>(std::hypot(o.row[3].x, o.row[3].y, o.row[3].z)));
        for (int c = 0; c < 3; ++c)
            worstTranslation = std::max(worstTranslation, std::fabs(m(3, c) - (&o.row[3].x)[c]) / scale);
    }
    // The comparison is already done; the loop only satisfies the framework, so the reported time
    // means nothing and one iteration is enough.
    for (auto _ : state) benchmark::DoNotOptimize(worst);
    state.counters["worst_rotation_difference"] = worst;
    state.counters["worst_relative_translation_difference"] = worstTranslation;
}
BENCHMARK(BM_AgreementOnAKey)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
