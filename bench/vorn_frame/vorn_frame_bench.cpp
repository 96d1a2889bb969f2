// The per-view work of the engine's Render against glm doing the same: the
// transform manager's four matrices and their product, the perspective
// matrix mapped to the back end's drawing space, and 10,000 seeded boxes
// carried through the total matrix by the centre-and-extents method (each
// result with its minimum, maximum, centre and half extents). Both
// sides run on the same input in alternating rounds; their results are
// compared (within 1e-5 of the data's magnitude) before timing, and the counter
// "ratio" is ours / peer time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <glm/glm.hpp>

#include "Components/MathLib/MathLib"
#include "Vorn/Transform.h"
#include "Vorn/PS2/QIBFrame.h"

using namespace MathLib;

namespace {

constexpr int kBoxes = 10000;

glm::mat4 ToGlm(const Matrix& m) {
    glm::mat4 g;
    for (int r = 0; r < 4; ++r) g[r] = glm::vec4(m.row[r].x, m.row[r].y, m.row[r].z, m.row[r].w);
    return g;
}

struct Input {
    Matrix camera, view, projection;
    std::vector<BBox3> boxes;
    glm::mat4 gview, gprojection;
    std::vector<glm::vec3> gmin, gmax;

    Input() {
        RandKnuth rng(1234, 4000000.0f);
        auto rot = [&](float scale) {
            Vec4f axis = rng.RandSigned();
            axis.w = 0;
            const float len = Length4(axis);
            axis = len > 0 ? axis * (1.0f / len) : Vec4f{0, 1, 0, 0};
            Vec4f t = rng.RandSigned() * scale;
            t.w = 1;
            return Matrix(axis, rng.RandUnit().x * 6.0f, t);
        };
        camera = rot(100.0f);
        view = rot(100.0f);
        projection = Matrix::_identity;
        projection.row[0].x = 1.07f;
        projection.row[1].y = 1.43f;
        projection.row[2] = Vec4f{0, 0, 1.0005f, 1.0f};
        projection.row[3] = Vec4f{0, 0, -25.0125f, 0.0f};
        gview = ToGlm(view);
        gprojection = ToGlm(projection);
        for (int i = 0; i < kBoxes; ++i) {
            const Vec4f a = rng.RandSigned() * 500.0f, b = rng.RandSigned() * 20.0f;
            const Vec3f lo{a.x, a.y, a.z}, hi{a.x + std::fabs(b.x), a.y + std::fabs(b.y), a.z + std::fabs(b.z)};
            boxes.emplace_back(lo, hi);
            gmin.emplace_back(lo.x, lo.y, lo.z);
            gmax.emplace_back(hi.x, hi.y, hi.z);
        }
    }
};

const Input& TheInput() {
    static const Input in;
    return in;
}

struct Output {
    Matrix total, perspective;
    std::vector<BBox3> boxes;
};

struct GlmOutput {
    glm::mat4 total, perspective;
    std::vector<glm::vec3> min, max, centre, extents;
};

// Ours: what Render does per view, then the boxes.
void Ours(const Input& in, Vorn::TransformManager& t, Output& out) {
    t.SetWorldMatrix(Matrix::_identity);
    t.SetCameraMatrix(in.camera);
    t.SetViewMatrix(in.view);
    t.SetProjectionMatrix(in.projection);
    t.FlushChanges();
    out.perspective = in.projection;
    TransformPerspectiveMatrix(out.perspective);
    const Matrix& total = t.GetTotalMatrix();
    out.total = total;
    for (int i = 0; i < kBoxes; ++i) out.boxes[std::size_t(i)] = Vorn::RendSupt::TransformBounds(in.boxes[std::size_t(i)], total);
}

// glm: the same product (rows as glm columns, so the order turns round),
// the same element edits and the same box method.
void Peer(const Input& in, GlmOutput& out) {
    const glm::mat4 world(1.0f);
    out.total = in.gprojection * in.gview * world;
    glm::mat4 p = in.gprojection;
    const float w = Vorn::width, h = Vorn::height;
    p[0][0] = p[0][0] * 0.5f * w;
    p[1][1] = p[1][1] * 0.5f * h;
    p[2][0] = p[2][0] * w * 0.5f + 2048.0f;
    p[2][1] = p[2][1] * h * 0.5f + 2048.0f;
    p[2][2] = (p[2][2] - 1.0f) * -65535.0f;
    p[3][2] = p[3][2] * -65535.0f;
    out.perspective = p;
    const glm::mat4& m = out.total;
    for (int i = 0; i < kBoxes; ++i) {
        const glm::vec3 c = (in.gmin[std::size_t(i)] + in.gmax[std::size_t(i)]) * 0.5f;
        const glm::vec3 e = (in.gmax[std::size_t(i)] - in.gmin[std::size_t(i)]) * 0.5f;
        const glm::vec3 cp = glm::vec3(m * glm::vec4(c, 1.0f));
        const glm::vec3 ep = glm::abs(glm::vec3(m[0]) * e.x) + glm::abs(glm::vec3(m[1]) * e.y) +
                             glm::abs(glm::vec3(m[2]) * e.z);
        const glm::vec3 lo = glm::min(cp - ep, cp + ep), hi = glm::max(cp - ep, cp + ep);
        out.min[std::size_t(i)] = lo;
        out.max[std::size_t(i)] = hi;
        out.centre[std::size_t(i)] = (lo + hi) * 0.5f;
        out.extents[std::size_t(i)] = (hi - lo) * 0.5f;
    }
}

// Within 1e-5 of the scale: the larger of 1 and the magnitudes compared
// (for boxes, of the box's largest coordinate: a corner near 0 is the sum of
// terms of that size, and the two sides add them in different orders).
bool Close(float a, float b, float scale = 0.0f) {
    return std::fabs(a - b) <= 1e-5f * std::fmax(std::fmax(1.0f, scale), std::fmax(std::fabs(a), std::fabs(b)));
}

float Largest(const BBox3& b) {
    return std::fmax(std::fmax(std::fmax(std::fabs(b.min.x), std::fabs(b.min.y)), std::fabs(b.min.z)),
                     std::fmax(std::fmax(std::fabs(b.max.x), std::fabs(b.max.y)), std::fabs(b.max.z)));
}

bool Agree(const Output& o, const GlmOutput& g) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float* orow = &o.total.row[r].x;
            const float* prow = &o.perspective.row[r].x;
            if (!Close(orow[c], g.total[r][c]) || !Close(prow[c], g.perspective[r][c])) {
                std::fprintf(stderr, "matrix [%d][%d]: %g %g / %g %g\n", r, c, double(orow[c]), double(g.total[r][c]),
                             double(prow[c]), double(g.perspective[r][c]));
                return false;
            }
        }
    for (int i = 0; i < kBoxes; ++i) {
        const BBox3& b = o.boxes[std::size_t(i)];
        const glm::vec3 &lo = g.min[std::size_t(i)], &hi = g.max[std::size_t(i)];
        const float s = Largest(b);
        if (!Close(b.min.x, lo.x, s) || !Close(b.min.y, lo.y, s) || !Close(b.min.z, lo.z, s) ||
            !Close(b.max.x, hi.x, s) || !Close(b.max.y, hi.y, s) || !Close(b.max.z, hi.z, s)) {
            std::fprintf(stderr, "box %d: %g %g %g / %g %g %g\n", i, double(b.min.x), double(b.min.y), double(b.min.z),
                         double(lo.x), double(lo.y), double(lo.z));
            return false;
        }
    }
    return true;
}

void BM_ViewSetUp(benchmark::State& state) {
    const Input& in = TheInput();
    Vorn::QIBSetViewport(0.0f, 480.0f, 0.0f, 640.0f);
    Vorn::TransformManager t;
    Output out;
    out.boxes.resize(kBoxes);
    GlmOutput peer;
    peer.min.resize(kBoxes);
    peer.max.resize(kBoxes);
    peer.centre.resize(kBoxes);
    peer.extents.resize(kBoxes);
    Ours(in, t, out);
    Peer(in, peer);
    if (!Agree(out, peer)) {
        state.SkipWithError("ours and glm disagree");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        Ours(in, t, out);
        benchmark::DoNotOptimize(out.boxes.data());
        auto t1 = Clock::now();
        Peer(in, peer);
        benchmark::DoNotOptimize(peer.min.data());
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}
BENCHMARK(BM_ViewSetUp)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
