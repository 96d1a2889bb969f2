// The 16 x 16 cloth's Update against Bullet's soft-body patch of the same
// grid: both pinned at the two top corners, 4 constraint iterations a step,
// gravity only. Bullet steps its patch the way its soft-body world does
// (predict, solve the links, integrate) without collisions. Reported: the
// ratio ours / Bullet of the time per step, and how far each sheet's bottom
// middle point has fallen after the run (both hang from their corners).
#include <benchmark/benchmark.h>

#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "Vorn/ZUVCloth.h"

namespace {

constexpr int kSide = 16;
constexpr float kSection = 10.0f;
constexpr int kSteps = 300;

struct Ours {
    Vorn::ZUVClothPlatSpec cloth;
    Ours() {
        cloth.Initialize({0, 0, 0}, kSide, kSide, kSection);
        cloth.SetWindVelocity({0, 0, 0});
    }
    void Step() {
        cloth.SetLeftBasePoint({0, 0, 0});
        cloth.SetRightBasePoint({(kSide - 1) * kSection, 0, 0});
        cloth.Update();
    }
    float BottomMiddleY() { return cloth.grid[kSide / 2][kSide - 1].position.y; }
};

struct Peer {
    btSoftBodyWorldInfo info;
    std::unique_ptr<btSoftBody> body;
    Peer() {
        info.m_gravity = btVector3(0, -1.0f / 180.0f * 900.0f, 0); // per-step gravity as an acceleration at 30 steps a second
        info.m_sparsesdf.Initialize();
        const float e = (kSide - 1) * kSection;
        // Corners 00 and 10 are the top ones, fixed (flags 1 + 2).
        body.reset(btSoftBodyHelpers::CreatePatch(info, btVector3(0, 0, 0), btVector3(e, 0, 0), btVector3(0, -e, 0),
                                                  btVector3(e, -e, 0), kSide, kSide, 1 + 2, false));
        body->m_cfg.piterations = 4;
        body->m_cfg.collisions = 0;
    }
    void Step() {
        const btScalar dt = 1.0f / 30.0f;
        body->predictMotion(dt);
        body->solveConstraints();
        body->integrateMotion();
    }
    float BottomMiddleY() { return body->m_nodes[(kSide - 1) * kSide + kSide / 2].m_x.y(); }
};

template <class F> double NanosPerStep(F&& step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) step();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / kSteps;
}

void BM_Cloth16x16VsBulletSoftBody(benchmark::State& state) {
    Ours ours;
    Peer peer;
    for (auto _ : state) ours.Step();
    // The best of interleaved rounds on each side (the machine is shared),
    // each round a fresh sheet of each stepped 300 times.
    double mine = 1e30, theirs = 1e30;
    float oursBottom = 0.0f, peerBottom = 0.0f;
    for (int round = 0; round < 7; ++round) {
        Ours timedOurs;
        Peer timedPeer;
        mine = std::min(mine, NanosPerStep([&] { timedOurs.Step(); }));
        theirs = std::min(theirs, NanosPerStep([&] { timedPeer.Step(); }));
        oursBottom = timedOurs.BottomMiddleY();
        peerBottom = timedPeer.BottomMiddleY();
    }
    state.counters["ours_ns_per_step"] = mine;
    state.counters["peer_ns_per_step"] = theirs;
    state.counters["ratio"] = mine / theirs;
    state.counters["ours_bottom_y"] = oursBottom;
    state.counters["peer_bottom_y"] = peerBottom;
}
BENCHMARK(BM_Cloth16x16VsBulletSoftBody)->Unit(benchmark::kMicrosecond);

void BM_BulletSoftBodyPatch(benchmark::State& state) {
    Peer peer;
    for (auto _ : state) peer.Step();
}
BENCHMARK(BM_BulletSoftBodyPatch)->Unit(benchmark::kMicrosecond);

} // namespace
