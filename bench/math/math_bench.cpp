// The maths library against glm on the same data: matrix product, point
// transform, quaternion interpolation, box-box and segment-box tests. Each
// operation runs as an "Ours/..." and a "Glm/..." benchmark; after the run
// the ratio ours / glm of the time per iteration is printed per operation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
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

// ---- benchmarks ----

void Ours_MatrixMultiply(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            Matrix c = d.mats[i] * d.mats[(i + 1) % kCount];
            benchmark::DoNotOptimize(c);
        }
}
// Our row-major A·B is glm's column-major B·A on the same memory.
void Glm_MatrixMultiply(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            glm::mat4 c = d.gmats[(i + 1) % kCount] * d.gmats[i];
            benchmark::DoNotOptimize(c);
        }
}

void Ours_TransformPoint(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            Vec4f p = d.mats[i].TransformPoint(d.points[i]);
            benchmark::DoNotOptimize(p);
        }
}
void Glm_TransformPoint(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            glm::vec4 p = d.gmats[i] * d.gpoints[i];
            benchmark::DoNotOptimize(p);
        }
}

void Ours_Slerp(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            Quat q = d.quats[i].Slerp(d.quats[(i + 1) % kCount], static_cast<float>(i) / kCount);
            benchmark::DoNotOptimize(q);
        }
}
void Glm_Slerp(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            glm::quat q = glm::slerp(d.gquats[i], d.gquats[(i + 1) % kCount], static_cast<float>(i) / kCount);
            benchmark::DoNotOptimize(q);
        }
}

void Ours_ObbObb(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            bool hit = d.boxes[i].Intersects(d.boxes[(i + 1) % kCount]);
            benchmark::DoNotOptimize(hit);
        }
}
void Glm_ObbObb(benchmark::State& s) {
    const Data& d = D();
    std::vector<GlmBox> boxes;
    for (const OBBox& b : d.boxes) boxes.push_back(ToGlm(b));
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            bool hit = GlmIntersects(boxes[i], boxes[(i + 1) % kCount]);
            benchmark::DoNotOptimize(hit);
        }
}

void Ours_SegmentObb(benchmark::State& s) {
    const Data& d = D();
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            bool hit = d.boxes[i].RayIntersects(d.points[i], d.points[(i + 7) % kCount]);
            benchmark::DoNotOptimize(hit);
        }
}
void Glm_SegmentObb(benchmark::State& s) {
    const Data& d = D();
    std::vector<GlmBox> boxes;
    for (const OBBox& b : d.boxes) boxes.push_back(ToGlm(b));
    for (auto _ : s)
        for (int i = 0; i < kCount; ++i) {
            const glm::vec4 &p = d.gpoints[i], &q = d.gpoints[(i + 7) % kCount];
            bool hit = GlmSegment(boxes[i], glm::vec3(p), glm::vec3(q));
            benchmark::DoNotOptimize(hit);
        }
}

// Prints the usual table, then ours / glm per operation.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions only the median counts.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string name = r.run_name.function_name;
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            times_[name.substr(slash + 1)][name.substr(0, slash)] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nours / glm (time per iteration; below 1 means ours is faster)\n");
        for (const auto& [op, sides] : times_) {
            const auto ours = sides.find("Ours"), glm = sides.find("Glm");
            if (ours == sides.end() || glm == sides.end() || glm->second <= 0) continue;
            std::printf("  %-16s %.2f\n", op.c_str(), ours->second / glm->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

BENCHMARK(Ours_MatrixMultiply)->Name("Ours/MatrixMultiply");
BENCHMARK(Glm_MatrixMultiply)->Name("Glm/MatrixMultiply");
BENCHMARK(Ours_TransformPoint)->Name("Ours/TransformPoint");
BENCHMARK(Glm_TransformPoint)->Name("Glm/TransformPoint");
BENCHMARK(Ours_Slerp)->Name("Ours/Slerp");
BENCHMARK(Glm_Slerp)->Name("Glm/Slerp");
BENCHMARK(Ours_ObbObb)->Name("Ours/ObbAgainstObb");
BENCHMARK(Glm_ObbObb)->Name("Glm/ObbAgainstObb");
BENCHMARK(Ours_SegmentObb)->Name("Ours/SegmentAgainstObb");
BENCHMARK(Glm_SegmentObb)->Name("Glm/SegmentAgainstObb");

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
