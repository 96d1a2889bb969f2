// Glass shards and panes against the same maths written with glm, on the
// same data: FlyingShards::Tick over 1,024 shards, and
// GlassManager::PostEvent of 10,000 motions against 64 panes (motions that
// cross pane planes but miss every pane, so nothing smashes while timing).
//
// Two peers each: "vs_glm" does each step as the algorithm states it (the
// spin turn made from the sine table at every tick, the pane matrix
// inverted at every test); "vs_glm_cached" keeps the turn and the inverse
// as ours does, so it isolates the cost of the arithmetic itself (ours
// also takes a motion into pane space z first and makes x and y only for
// motions that cross the plane; the peers transform whole points). Both
// sides run in alternating rounds; "ratio" is ours / peer time, "speedup"
// peer / ours.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "Components/MathLib/RandKnuth.h"
#include "world/GlassManager.h"
#include "world/Shards.h"
#include "world/StillGlass.h"

namespace {

constexpr int kShards = 1024;
constexpr int kPanes = 64;
constexpr int kMotions = 10000;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kNoFloor = -1e30f;

// ---- shards ----

struct GlmShard {
    bool inUse;
    glm::vec3 offsets[3];
    glm::vec3 position;
    glm::vec3 velocity;
    glm::vec4 spin;
    glm::vec3 axis;
    float rate;
    float step;
};

struct GlmFlying {
    std::vector<GlmShard> shards; // pages of 16 laid end to end
    float floor = kNoFloor;

    template <bool kCached> void Tick(float dt) {
        for (GlmShard& s : shards) {
            if (!s.inUse) continue;
            s.velocity.y -= 1200.0f * dt;
            if (!kCached || dt != s.step) {
                const float h = s.rate * dt * 0.5f;
                const float sn = MathLib::TableSin(h), cs = MathLib::TableCos(h);
                s.spin = glm::normalize(glm::vec4(s.axis * sn, cs));
                s.step = dt;
            }
            const glm::vec3 q(s.spin);
            for (glm::vec3& v : s.offsets) {
                const glm::vec3 c = 2.0f * glm::cross(v, q);
                v = v + s.spin.w * c + glm::cross(c, q);
            }
            s.position += s.velocity * dt;
            if (s.position.y < floor) s.inUse = false; // never reached: the floor is out of reach
        }
    }
};

// A set of flying shards on both sides. Its pages come from the shared shard
// pool, so a set gives them back when it goes.
struct ShardData {
    FlyingShards* ours;
    GlmFlying peer;
    ShardData(const ShardData&) = delete;
    ShardData& operator=(const ShardData&) = delete;
    ~ShardData() { delete ours; }
    ShardData() {
        MathLib::gRandKnuth.ReSeed(4242);
        ours = new FlyingShards(kNoFloor, MathLib::Matrix::_identity, new SlidingShards(kNoFloor));
        std::vector<FlyingShard> in(kShards);
        for (FlyingShard& s : in) {
            for (auto& v : s.vertices) {
                const MathLib::Vec4f r = MathLib::gRandKnuth.RandSigned();
                v = {r.x * 10.0f, r.y * 10.0f};
            }
            const MathLib::Vec4f c = MathLib::gRandKnuth.RandSigned(), v = MathLib::gRandKnuth.RandSigned();
            MathLib::Vec4f a = MathLib::gRandKnuth.RandSigned();
            const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
            s.centre = {c.x * 100.0f, c.y * 100.0f};
            s.velocity = {v.x * 300.0f, v.y * 300.0f, v.z * 300.0f};
            s.spinAxis = {a.x / len, a.y / len, a.z / len};
            s.spinRate = 5.0f + 10.0f * MathLib::gRandKnuth.RandUnit().x;
        }
        ours->Accept(in.data(), kShards);
        for (const auto& page : ours->pool.pages)
            for (int i = 0; i < 16; ++i) {
                const FlyingShards::InternalShard& e = page.elements[i];
                GlmShard g;
                g.inUse = e.inUse;
                for (int k = 0; k < 3; ++k) g.offsets[k] = glm::vec3(e.offsets[k].x, e.offsets[k].y, e.offsets[k].z);
                g.position = glm::vec3(e.position.x, e.position.y, e.position.z);
                g.velocity = glm::vec3(e.velocity.x, e.velocity.y, e.velocity.z);
                g.spin = glm::vec4(e.spin.x, e.spin.y, e.spin.z, e.spin.w);
                g.axis = glm::vec3(e.spinAxis.x, e.spinAxis.y, e.spinAxis.z);
                g.rate = e.spinRate;
                g.step = e.spinStep;
                peer.shards.push_back(g);
            }
    }
};

// The timed set lives to the end of the process (never destroyed, as the
// pools it draws on are statics too).
ShardData& Shards() {
    static ShardData* d = new ShardData;
    return *d;
}

void OursTick() {
    Shards().ours->Tick(kStep);
}
void PeerTick() {
    Shards().peer.Tick<false>(kStep);
}
void PeerTickCached() {
    Shards().peer.Tick<true>(kStep);
}

// ---- panes ----

struct GlmPane {
    glm::mat4 m;   // columns are our rows: m * (p, 1) = p.x row0 + p.y row1 + p.z row2 + row3
    glm::mat4 inv; // kept for the cached peer
    glm::vec2 c[4];
    bool smashed = false;
};

bool GlmLeft(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0.0f;
}

template <bool kCached> void GlmPostEvent(std::vector<GlmPane>& panes, glm::vec3 a, glm::vec3 b, float duration) {
    for (GlmPane& p : panes) {
        if (p.smashed) continue;
        const glm::mat4 inv = kCached ? p.inv : glm::inverse(p.m);
        const glm::vec3 pa(inv * glm::vec4(a, 1.0f)), pb(inv * glm::vec4(b, 1.0f));
        const glm::vec3 d = pb - pa;
        if (d.z > -0.01f && d.z < 0.01f) continue;
        const float t = -pa.z / d.z;
        if (!(t > 0.0f && t < 1.0f)) continue;
        const glm::vec2 h(pa + d * t);
        bool outside = false;
        for (int i = 0; i < 4 && !outside; ++i) outside = GlmLeft(h, p.c[i], p.c[(i + 1) % 4]);
        if (outside) continue;
        (void)(d / duration);
        p.smashed = true;
    }
}

struct PaneData {
    GlassManager manager{nullptr};
    std::vector<IGlass*> ours;
    std::vector<GlmPane> peer;
    std::vector<PointMotionEvent> motions;
    PaneData() {
        MathLib::gRandKnuth.ReSeed(777);
        const MathLib::Vec2f corners[4] = {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}};
        for (int i = 0; i < kPanes; ++i) {
            const MathLib::Vec4f r = MathLib::gRandKnuth.RandSigned();
            MathLib::Matrix m(MathLib::Vec4f{0, 1, 0, 0}, r.x * 3.0f,
                              MathLib::Vec4f{static_cast<float>(i % 8) * 100.0f, static_cast<float>(i / 8) * 100.0f,
                                             r.y * 50.0f, 1.0f});
            IGlass* g = IGlassManager::CreateGlass(nullptr, m, corners[0], corners[1], corners[2], corners[3], "p",
                                                   "s", 0.0f);
            manager.Add(g);
            ours.push_back(g);
            GlmPane p;
            for (int k = 0; k < 4; ++k) p.m[k] = glm::vec4(m.row[k].x, m.row[k].y, m.row[k].z, m.row[k].w);
            p.inv = glm::inverse(p.m);
            for (int k = 0; k < 4; ++k) p.c[k] = glm::vec2(corners[k].x, corners[k].y);
            peer.push_back(p);
        }
        // Motions through the pane grid's depth that hit no pane.
        while (static_cast<int>(motions.size()) < kMotions) {
            const MathLib::Vec4f r = MathLib::gRandKnuth.RandUnit();
            const MathLib::Vec3f a{r.x * 800.0f - 50.0f, r.y * 800.0f - 50.0f, 200.0f};
            const MathLib::Vec3f b{a.x + r.z * 10.0f, a.y, -200.0f};
            float t;
            SurfacePoint sp;
            if (manager.Intersects({a, b}, t, sp)) continue;
            motions.push_back({a, b, 0.1f, 1.0f});
        }
    }
    ~PaneData() {
        manager.Reset();
        for (IGlass* g : ours) delete g;
    }
};

PaneData& Panes() {
    static PaneData d;
    return d;
}

void OursPostEvent() {
    PaneData& d = Panes();
    for (const PointMotionEvent& e : d.motions) d.manager.PostEvent(e);
}
template <bool kCached> void PeerPostEvent() {
    PaneData& d = Panes();
    for (const PointMotionEvent& e : d.motions)
        GlmPostEvent<kCached>(d.peer, glm::vec3(e.start.x, e.start.y, e.start.z),
                              glm::vec3(e.end.x, e.end.y, e.end.z), e.duration);
}

// ---- both sides, alternating ----

template <class F> double Seconds(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <void (*Ours)(), void (*Peer)()> void Pair(benchmark::State& s) {
    Ours();
    Peer();
    double ours = 0, peer = 0;
    bool oursFirst = true;
    for (auto _ : s) {
        if (oursFirst) {
            ours += Seconds(Ours);
            peer += Seconds(Peer);
        } else {
            peer += Seconds(Peer);
            ours += Seconds(Ours);
        }
        oursFirst = !oursFirst;
    }
    const double n = static_cast<double>(s.iterations());
    s.counters["ours_us"] = 1e6 * ours / n;
    s.counters["peer_us"] = 1e6 * peer / n;
    s.counters["ratio"] = peer > 0 ? ours / peer : 0;
    s.counters["speedup"] = ours > 0 ? peer / ours : 0;
}

// Both sides give the same shards: a fresh set ticked a second of frames by
// ours and by each peer, compared position by position and corner by corner.
void ShardAgreement(benchmark::State& s) {
    ShardData fresh;
    GlmFlying cached = fresh.peer;
    for (int f = 0; f < 60; ++f) {
        fresh.ours->Tick(kStep);
        fresh.peer.Tick<false>(kStep);
        cached.Tick<true>(kStep);
    }
    double worst = 0.0;
    std::size_t i = 0;
    for (const auto& page : fresh.ours->pool.pages)
        for (int k = 0; k < 16; ++k, ++i) {
            const FlyingShards::InternalShard& e = page.elements[k];
            for (const GlmFlying* peer : {&fresh.peer, &cached}) {
                const GlmShard& g = peer->shards[i];
                if (!e.inUse || !g.inUse) {
                    if (e.inUse != g.inUse) worst = 1e30;
                    continue;
                }
                worst = std::max({worst, double(std::fabs(e.position.x - g.position.x)),
                                  double(std::fabs(e.position.y - g.position.y)),
                                  double(std::fabs(e.position.z - g.position.z))});
                for (int v = 0; v < 3; ++v)
                    worst = std::max({worst, double(std::fabs(e.offsets[v].x - g.offsets[v].x)),
                                      double(std::fabs(e.offsets[v].y - g.offsets[v].y)),
                                      double(std::fabs(e.offsets[v].z - g.offsets[v].z))});
            }
        }
    for (auto _ : s) benchmark::DoNotOptimize(worst);
    s.counters["worst_difference"] = worst;
    // Positions reach some hundreds of units: float rounding of the two
    // orders of operations stays far below a thousandth of a unit.
    if (worst > 1e-3) s.SkipWithError("ours and the peers' shards differ");
}

} // namespace

BENCHMARK(ShardAgreement)->Name("FlyingShardsTick1024/agreement")->Iterations(1);
BENCHMARK(Pair<OursTick, PeerTick>)->Name("FlyingShardsTick1024/vs_glm");
BENCHMARK(Pair<OursTick, PeerTickCached>)->Name("FlyingShardsTick1024/vs_glm_cached");
BENCHMARK(Pair<OursPostEvent, PeerPostEvent<false>>)->Name("GlassPostEvent10000x64/vs_glm");
BENCHMARK(Pair<OursPostEvent, PeerPostEvent<true>>)->Name("GlassPostEvent10000x64/vs_glm_cached");
