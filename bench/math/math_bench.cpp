// The maths library against a peer on the same data: matrix product, point
// transform and quaternion interpolation against glm; box-box and
// segment-box tests against straightforward versions written in this file
// over glm vectors (glm has no oriented boxes). Each benchmark runs both
// sides in alternating rounds, so a noisy stretch of time weighs on both
// alike, and reports ours / peer as the counter "ratio".
//
// Our Slerp is the table interpolation of the maths library, not an exact
// slerp: its benchmark also reports its largest error against glm's exact
// result on the same inputs ("max_error", per component of the unit
// quaternion), since the two sides do not do the same work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Components/MathLib/MathLib"

using namespace MathLib;

namespace {

constexpr int kCount = 256;

struct Data {
    std::vector<Matrix> mats;
    std::vector<glm::mat4> gmats; // the same sixteen floats per matrix
    std::vector<Vec4f> points;
    std::vector<glm::vec4> gpoints;
    std::vector<Quat> quats;
    std::vector<glm::quat> gquats;
    std::vector<OBBox> boxes;

    Data() {
        RandKnuth rng(99, 4000000.0f);
        for (int i = 0; i < kCount; ++i) {
            Vec4f axis = rng.RandSigned();
            axis.w = 0;
            const float len = Length4(axis);
            axis = len > 0 ? axis * (1.0f / len) : Vec4f{1, 0, 0, 0};
            Vec4f t = rng.RandSigned() * 50.0f;
            t.w = 1;
            const float angle = rng.RandUnit().x * 6.0f;
            Matrix m(axis, angle, t);
            mats.push_back(m);
            glm::mat4 g;
            for (int r = 0; r < 4; ++r) g[r] = glm::vec4(m.row[r].x, m.row[r].y, m.row[r].z, m.row[r].w);
            gmats.push_back(g);
            Vec4f p = rng.RandSigned() * 20.0f;
            p.w = 1;
            points.push_back(p);
            gpoints.emplace_back(p.x, p.y, p.z, 1.0f);
            Quat q(m);
            quats.push_back(q);
            gquats.emplace_back(q.w, q.x, q.y, q.z);
            Vec4f a = rng.RandSigned() * 10.0f, b = rng.RandSigned() * 10.0f;
            a.w = b.w = 1;
            boxes.emplace_back(a, b, 1.0f + rng.RandUnit().x);
        }
    }
};

const Data& D() {
    static const Data d;
    return d;
}

// ---- glm forms of the box tests (the textbook separating-axis tests) ----

struct GlmBox {
    glm::vec3 c;
    glm::vec3 u[3];
    glm::vec3 e;
};

GlmBox ToGlm(OBBox const& b) {
    GlmBox g;
    g.c = glm::vec3(b.centre.x, b.centre.y, b.centre.z);
    for (int i = 0; i < 3; ++i) g.u[i] = glm::vec3(b.axis[i].x, b.axis[i].y, b.axis[i].z);
    g.e = glm::vec3(b.extents.x, b.extents.y, b.extents.z);
    return g;
}

bool GlmIntersects(GlmBox const& a, GlmBox const& b) {
    glm::mat3 R, AR;
    const glm::vec3 T = b.c - a.c;
    const glm::vec3 t(glm::dot(T, a.u[0]), glm::dot(T, a.u[1]), glm::dot(T, a.u[2]));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = glm::dot(a.u[i], b.u[j]);
            AR[i][j] = std::fabs(R[i][j]);
        }
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > a.e[i] + b.e[0] * AR[i][0] + b.e[1] * AR[i][1] + b.e[2] * AR[i][2]) return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(glm::dot(T, b.u[j])) > a.e[0] * AR[0][j] + a.e[1] * AR[1][j] + a.e[2] * AR[2][j] + b.e[j])
            return false;
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) >
                a.e[i1] * AR[i2][j] + a.e[i2] * AR[i1][j] + b.e[j1] * AR[i][j2] + b.e[j2] * AR[i][j1])
                return false;
        }
    }
    return true;
}

bool GlmSegment(GlmBox const& b, glm::vec3 const& p, glm::vec3 const& q) {
    const glm::vec3 h = (q - p) * 0.5f;
    const glm::vec3 d = p + h - b.c;
    float r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = std::fabs(glm::dot(h, b.u[i]));
        if (std::fabs(glm::dot(d, b.u[i])) > b.e[i] + r[i]) return false;
    }
    const glm::vec3 w = glm::cross(h, d);
    if (std::fabs(glm::dot(w, b.u[0])) > b.e[1] * r[2] + b.e[2] * r[1]) return false;
    if (std::fabs(glm::dot(w, b.u[1])) > b.e[0] * r[2] + b.e[2] * r[0]) return false;
    if (std::fabs(glm::dot(w, b.u[2])) > b.e[0] * r[1] + b.e[1] * r[0]) return false;
    return true;
}

// ---- one round of each side ----

void OursMatrixMultiply(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        Matrix c = d.mats[i] * d.mats[(i + 1) % kCount];
        benchmark::DoNotOptimize(c);
    }
}
// Our row-major A·B is glm's column-major B·A on the same memory.
void GlmMatrixMultiply(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        glm::mat4 c = d.gmats[(i + 1) % kCount] * d.gmats[i];
        benchmark::DoNotOptimize(c);
    }
}

void OursTransformPoint(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        Vec4f p = d.mats[i].TransformPoint(d.points[i]);
        benchmark::DoNotOptimize(p);
    }
}
void GlmTransformPoint(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        glm::vec4 p = d.gmats[i] * d.gpoints[i];
        benchmark::DoNotOptimize(p);
    }
}

float SlerpT(int i) {
    return static_cast<float>(i) / kCount;
}
void OursSlerp(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        Quat q = d.quats[i].Slerp(d.quats[(i + 1) % kCount], SlerpT(i));
        benchmark::DoNotOptimize(q);
    }
}
void GlmSlerp(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        glm::quat q = glm::slerp(d.gquats[i], d.gquats[(i + 1) % kCount], SlerpT(i));
        benchmark::DoNotOptimize(q);
    }
}
// The largest difference, per component, between our interpolation and
// glm's exact slerp on the benchmark's inputs (q and -q are the same turn).
double SlerpMaxError(const Data& d) {
    double worst = 0;
    for (int i = 0; i < kCount; ++i) {
        Quat q = d.quats[i].Slerp(d.quats[(i + 1) % kCount], SlerpT(i));
        glm::quat g = glm::slerp(d.gquats[i], d.gquats[(i + 1) % kCount], SlerpT(i));
        const double ours[4] = {q.x, q.y, q.z, q.w}, exact[4] = {g.x, g.y, g.z, g.w};
        double same = 0, flipped = 0;
        for (int k = 0; k < 4; ++k) {
            same = std::max(same, std::fabs(ours[k] - exact[k]));
            flipped = std::max(flipped, std::fabs(ours[k] + exact[k]));
        }
        worst = std::max(worst, std::min(same, flipped));
    }
    return worst;
}

const std::vector<GlmBox>& PeerBoxes(const Data& d) {
    static std::vector<GlmBox> boxes = [&] {
        std::vector<GlmBox> b;
        for (const OBBox& o : d.boxes) b.push_back(ToGlm(o));
        return b;
    }();
    return boxes;
}
void OursObbObb(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        bool hit = d.boxes[i].Intersects(d.boxes[(i + 1) % kCount]);
        benchmark::DoNotOptimize(hit);
    }
}
void PeerObbObb(const Data& d) {
    const std::vector<GlmBox>& boxes = PeerBoxes(d);
    for (int i = 0; i < kCount; ++i) {
        bool hit = GlmIntersects(boxes[i], boxes[(i + 1) % kCount]);
        benchmark::DoNotOptimize(hit);
    }
}

void OursSegmentObb(const Data& d) {
    for (int i = 0; i < kCount; ++i) {
        bool hit = d.boxes[i].RayIntersects(d.points[i], d.points[(i + 7) % kCount]);
        benchmark::DoNotOptimize(hit);
    }
}
void PeerSegmentObb(const Data& d) {
    const std::vector<GlmBox>& boxes = PeerBoxes(d);
    for (int i = 0; i < kCount; ++i) {
        const glm::vec4 &p = d.gpoints[i], &q = d.gpoints[(i + 7) % kCount];
        bool hit = GlmSegment(boxes[i], glm::vec3(p), glm::vec3(q));
        benchmark::DoNotOptimize(hit);
    }
}

// ---- both sides, alternating ----

template <class F> double Seconds(F f, const Data& d, int rounds) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f(d);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs a stretch of ours then a stretch of the peer (the
// order swapped every iteration); the time shown is both together.
template <void (*Ours)(const Data&), void (*Peer)(const Data&)> void Pair(benchmark::State& s) {
    const Data& d = D();
    PeerBoxes(d);
    double ours = 0, peer = 0;
    bool oursFirst = true;
    for (auto _ : s) {
        if (oursFirst) {
            ours += Seconds(Ours, d, 8);
            peer += Seconds(Peer, d, 8);
        } else {
            peer += Seconds(Peer, d, 8);
            ours += Seconds(Ours, d, 8);
        }
        oursFirst = !oursFirst;
    }
    const double per = static_cast<double>(s.iterations()) * 8 * kCount;
    s.counters["ours_ns"] = 1e9 * ours / per;
    s.counters["peer_ns"] = 1e9 * peer / per;
    s.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

void SlerpPair(benchmark::State& s) {
    Pair<OursSlerp, GlmSlerp>(s);
    s.counters["max_error"] = SlerpMaxError(D());
}

} // namespace

BENCHMARK(Pair<OursMatrixMultiply, GlmMatrixMultiply>)->Name("MatrixMultiply/vs_glm");
BENCHMARK(Pair<OursTransformPoint, GlmTransformPoint>)->Name("TransformPoint/vs_glm");
BENCHMARK(SlerpPair)->Name("TableSlerp/vs_glm_exact_slerp");
BENCHMARK(Pair<OursObbObb, PeerObbObb>)->Name("ObbAgainstObb/vs_peer_written_in_this_benchmark");
BENCHMARK(Pair<OursSegmentObb, PeerSegmentObb>)->Name("SegmentAgainstObb/vs_peer_written_in_this_benchmark");

BENCHMARK_MAIN();
