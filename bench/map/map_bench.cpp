// The static map drawn along one camera path: a map of 200 placed models in
// 16 regions (our writer's scaled map), loaded into a map slot as a level's
// map is (the light colours reset, the package loaded through the stream
// manager), drawn by the back end from each pose: the region walk and
// culling, the DMA packets, the VU1 drawing and light-map programs and the
// GS, with the light buffer's clear and the full-screen multiply. Beside it
// Mesa's llvmpipe (OSMesa, one thread) draws the same visible triangles: the
// eye's region, its visible list, a frustum test per model (the four
// screen-edge planes, the guard band's for a model crossing them, and the
// draw distance), the textured meshes, the light buffer (the ambient and
// the light-map meshes added) multiplied into the picture over the whole
// screen, and the glass blended back to front. Both sides must send the
// same triangles every frame (checked over the whole path before timing);
// reported: milliseconds of this thread's processor time a frame on each
// side and ours / Mesa.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Vorn.h"
#include "backend/camera.h"
#include "backend/gamedata.h"
#include "backend/map.h"
#include "backend/renderer.h"
#include "backend/view.h"
#include "bench/MesaPeer.h"
#include "core/FileSystem.h"
#include "core/IOPModules.h"
#include "GameEntities/HEADERS/Camera.h"
#include "platform/ee/cd.h"
#include "platform/ee/libgraph.h"
#include "platform/ee/sif.h"
#include "platform/host/Settings.h"
#include "platform/hw/Bus.h"
#include "platform/hw/Gs.h"
#include "tools/lib/QibWriterDemo.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

constexpr int kSide = 4, kModels = 200, kPoses = 120;
constexpr int kW = 640, kH = 448;
// This thread's processor time: both sides draw on it (llvmpipe with no
// threads of its own, the GS stand-in with one), and the machine may be busy.
double ThreadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The camera path: a circle round the map's middle at eye height, looking
// along it and a little down.
std::vector<Matrix> Path(const tools::ScaledMap& scene) {
    std::vector<Matrix> poses;
    const float c = 0.5f * scene.size * float(scene.side), radius = 0.3f * scene.size * float(scene.side);
    for (int i = 0; i < kPoses; ++i) {
        const float a = 6.2831853f * float(i) / float(kPoses) + 0.01f;
        const Vec3f eye{c + radius * std::cos(a), 165.0f, c + radius * std::sin(a)};
        const Vec3f along{-std::sin(a), -0.2f, std::cos(a)};
        poses.push_back(CameraLookAt(eye, eye + along * 100.0f, Matrix::_identity));
    }
    return poses;
}

// Triangles in one of our mesh packets (our writer's layout: per batch an
// UNPACK of the GIF tag to TOP, whose NLOOP is the batch's vertices).
int PacketTriangles(std::uint32_t packet) {
    const std::uint8_t* head = platform::hw::BusPointer(packet, 16);
    if (!head) return 0;
    std::uint64_t tag;
    std::memcpy(&tag, head, 8);
    const std::uint32_t words = std::uint32_t(tag & 0xFFFF) * 4;
    const std::uint8_t* p = platform::hw::BusPointer(packet + 16, words * 4);
    if (!p) return 0;
    int vertices = 0;
    for (std::uint32_t i = 0; i + 2 < words; ++i) {
        std::uint32_t w[3];
        std::memcpy(w, p + 4 * i, 12);
        if (w[0] == 0x01000404u && w[1] == 0x6C018000u) vertices += int(w[2] & 0x7FFF);
    }
    return vertices / 3;
}

// Our side: the back end over the package, as a level's map is loaded.
struct Ours {
    bool ok = false;
    std::string why;

    explicit Ours(const tools::Bytes& package) {
        const std::filesystem::path host = std::filesystem::temp_directory_path() / "brondels_bench_map";
        std::error_code ec;
        std::filesystem::remove_all(host, ec);
        std::filesystem::create_directories(host / "Brondels" / "ps2");
        // The IOP modules come from the demo's host folder.
        std::filesystem::create_directory_symlink(std::filesystem::path(BRONDELS_DEMO_DIR) / "host" / "usr", host / "usr", ec);
        if (FILE* f = std::fopen((host / "Brondels" / "ps2" / "mapbench.geo.qib").c_str(), "wb")) {
            std::fwrite(package.data(), 1, package.size(), f);
            std::fclose(f);
        }
        platform::SifResetIop();
        FileSystem::ResetForTest();
        use_cd = big_file = 0;
        platform::GetSettings().hostDir = host.string();
        InitFilesystem("Brondels", nullptr);
        if (LoadModule("CDARB.IRX") < 0) {
            why = "no CDARB.IRX";
            return;
        }
        Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true);
        // A map's load: the light colours reset, then its package.
        Vorn::QIBResetMap();
        Vorn::QIBLoadQIBWad("mapbench.geo.qib", 0xF00);
        if (!GameData || !GameData->mMaps[0]) {
            why = "the scaled map is in no map slot";
            return;
        }
        if (TMap(GameData->mMaps[0]).RegionCount() != std::uint32_t(kSide * kSide)) {
            why = "the map slot holds another map";
            return;
        }
        ok = true;
    }

    void StartFrame() {
        TRenderer* r = GameData->mRenderer;
        r->mStream.BlockUntilIdle();
        sceGsSyncPath(0, 0);
        r->DrawBegin(1.0f);
        platform::hw::gs::Finish();
    }

    // The world part of a frame: the view, both map slots, the light-buffer
    // multiply, the deferred meshes; then everything sent is drawn.
    void Draw(const Matrix& pose) {
        TRenderer* r = GameData->mRenderer;
        TView& view = *GameData->mView;
        GameData->mCamera->mCameraMatrix = pose;
        view.Begin(r, true);
        bool drawn = false;
        for (std::uint32_t map : GameData->mMaps)
            if (map) {
                TMap(map).DrawMap(r, Vorn::qibLightColours, 1.0f);
                drawn = true;
            }
        if (drawn) TMap::MultiplyByLightBuffer(r);
        view.End(r);
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
        sceGsSyncPath(0, 0);
        platform::hw::gs::Finish();
    }

    int Triangles(const Matrix& pose) {
        std::vector<std::uint32_t> sent;
        TMap::RecordSentPackets(&sent);
        StartFrame();
        Draw(pose);
        TMap::RecordSentPackets(nullptr);
        int n = 0;
        for (std::uint32_t p : sent) n += PacketTriangles(p);
        return n;
    }
};

// Mesa's side: the same scene from the writer's description.
struct Peer {
    benchpeer::TexturedContext gl{kW, kH};
    const tools::ScaledMap& scene;
    GLuint textures[2] = {};
    GLuint picture = 0;
    float drawDistance = 800.0f;
    float halfHeight = 224.0f;

    explicit Peer(const tools::ScaledMap& s) : scene(s) {
        if (!gl.ctx) return;
        glGenTextures(2, textures);
        for (int t = 0; t < 2; ++t) {
            const tools::QibImage& img = scene.textures[std::size_t(t)];
            glBindTexture(GL_TEXTURE_2D, textures[t]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(img.width), GLsizei(img.height), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, img.texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        // The picture's copy.
        glGenTextures(1, &picture);
        glBindTexture(GL_TEXTURE_2D, picture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glShadeModel(GL_SMOOTH);
    }

    struct Visible {
        const tools::ScaledMapModel* model;
        float depth;
    };

    // The models to draw from a pose, given its world-to-screen matrix.
    std::vector<Visible> Cull(const Matrix& pose, const Matrix& clip) const {
        std::vector<Visible> out;
        const Vec4f& e = pose.row[3];
        const int gx = int(std::floor(e.x / scene.size)), gz = int(std::floor(e.z / scene.size));
        if (gx < 0 || gz < 0 || gx >= scene.side || gz >= scene.side) return out;
        // The four screen-edge planes of the clip matrix (rows are applied
        // to row vectors: clip = p x M, so a plane is a column sum).
        auto column = [&](int c) {
            auto at = [&](int r) { return (&clip.row[r].x)[c]; };
            return Vec4f{at(0), at(1), at(2), at(3)};
        };
        const Vec4f cx = column(0), cy = column(1), cw = column(3);
        // The screen's edges, and the guard band's (six times as far out)
        // that decides for a model crossing them: what lies behind the eye
        // can straddle the first four and still lie outside the second.
        const Vec4f w6 = cw * 6.0f;
        const Vec4f planes[8] = {cw + cx, cw - cx, cw + cy, cw - cy, w6 + cx, w6 - cx, w6 + cy, w6 - cy};
        float length[8];
        for (int k = 0; k < 8; ++k)
            length[k] = std::sqrt(planes[k].x * planes[k].x + planes[k].y * planes[k].y + planes[k].z * planes[k].z);
        const Vec4f& f = pose.row[2];
        const float fw = -(f.x * e.x + f.y * e.y + f.z * e.z);
        const std::vector<int>& regions = scene.visible[std::size_t(gz * scene.side + gx)];
        for (const tools::ScaledMapModel& m : scene.models) {
            if (std::find(regions.begin(), regions.end(), m.region) == regions.end()) continue;
            const float* s = m.sphere;
            auto test = [&](int first) {
                int result = 2;
                for (int k = first; k < first + 4; ++k) {
                    const float d = (planes[k].x * s[0] + planes[k].y * s[1] + planes[k].z * s[2] + planes[k].w) / length[k];
                    if (d < -s[3]) return 0;
                    if (d < s[3]) result = 1;
                }
                return result;
            };
            int in = test(0);
            if (in == 1) in = test(4);
            if (in == 0) continue;
            const float depth = std::max(0.0f, f.x * s[0] + f.y * s[1] + f.z * s[2] + fw - s[3]);
            if (depth > drawDistance) continue;
            out.push_back({&m, depth});
        }
        return out;
    }

    static int Triangles(const std::vector<Visible>& v) {
        int n = 0;
        for (const Visible& m : v) n += int((m.model->triangles.size() + m.model->lightMap.size()) / 3);
        return n;
    }

    static void Mesh(const std::vector<tools::DemoMeshVertex>& tris, std::uint8_t alpha) {
        glBegin(GL_TRIANGLES);
        for (const tools::DemoMeshVertex& v : tris) {
            glColor4ub(v.r, v.g, v.b, alpha);
            glTexCoord2f(v.s, v.t);
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
    }

    // A frame: returns the triangles drawn.
    int Draw(const Matrix& pose, const Matrix& clip) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(&clip.row[0].x);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_GEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        std::vector<Visible> visible = Cull(pose, clip);
        // The textured meshes.
        glEnable(GL_TEXTURE_2D);
        for (const Visible& m : visible) {
            if (m.model->blended) continue;
            glBindTexture(GL_TEXTURE_2D, textures[std::max(0, m.model->texture)]);
            Mesh(m.model->triangles, 0x80);
        }
        // The light: the picture so far is kept in a texture, the light
        // buffer drawn in its place (the ambient, then the light maps added
        // where they lie in front), and the picture multiplied by it over
        // the whole screen.
        glBindTexture(GL_TEXTURE_2D, picture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kW, kH);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthFunc(GL_GEQUAL);
        glDepthMask(GL_FALSE);
        for (const Visible& m : visible)
            if (!m.model->lightMap.empty()) Mesh(m.model->lightMap, 0xFF);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, kH, 0, -1, 1);
        glColor4ub(255, 255, 255, 255);
        const float u = float(kW) / 1024.0f, v = float(kH) / 512.0f;
        glBegin(GL_QUADS);
        glTexCoord2f(0, v);
        glVertex2f(0, 0);
        glTexCoord2f(u, v);
        glVertex2f(kW, 0);
        glTexCoord2f(u, 0);
        glVertex2f(kW, kH);
        glTexCoord2f(0, 0);
        glVertex2f(0, kH);
        glEnd();
        glLoadMatrixf(&clip.row[0].x);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        // The glass, back to front, blended by its alpha.
        std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) { return a.depth > b.depth; });
        glDepthFunc(GL_GEQUAL);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (const Visible& m : visible)
            if (m.model->blended) Mesh(m.model->triangles, std::uint8_t(std::min<std::uint32_t>(255, m.model->alpha * 2)));
        glDepthMask(GL_TRUE);
        glFinish();
        return Triangles(visible);
    }
};

// The world-to-screen matrix of our camera at a pose, then GS screen space
// to clip space (x and y about 2048 by the picture's half sizes, depth
// 0-65535 to -1..1).
Matrix ClipMatrix(const Matrix& pose, float halfHeight) {
    TCamera& cam = *GameData->mCamera;
    cam.mCameraMatrix = pose;
    cam.Update();
    const Matrix ndc(Vec4f{1.0f / 320.0f, 0.0f, 0.0f, 0.0f}, Vec4f{0.0f, -1.0f / halfHeight, 0.0f, 0.0f},
                     Vec4f{0.0f, 0.0f, 2.0f / 65535.0f, 0.0f}, Vec4f{-6.4f, 2048.0f / halfHeight, -1.0f, 1.0f});
    return cam.mWorldToScreen * ndc;
}

void BM_MapPath(benchmark::State& state) {
    tools::ScaledMap scene;
    const tools::Bytes package = tools::WriteScaledMapPackage(kSide, kModels, 11, scene);
    if (int(scene.models.size()) != kModels) {
        state.SkipWithError("the writer placed another number of models");
        return;
    }
    Ours ours(package);
    if (!ours.ok) {
        state.SkipWithError(ours.why.c_str());
        return;
    }
    Peer peer(scene);
    if (!peer.gl.ctx) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    peer.drawDistance = GameData->mCamera->mDistance;
    if (const TBufferSet* b = GameData->mView->mBufferSet) peer.halfHeight = float(b->mHeight) / 2.0f;
    const std::vector<Matrix> poses = Path(scene);
    std::vector<Matrix> clips;
    for (const Matrix& p : poses) clips.push_back(ClipMatrix(p, peer.halfHeight));
    // Both sides send the same triangles from every pose.
    long long total = 0;
    for (int i = 0; i < kPoses; ++i) {
        const int a = ours.Triangles(poses[std::size_t(i)]);
        const int b = peer.Draw(poses[std::size_t(i)], clips[std::size_t(i)]);
        if (a != b || a == 0) {
            char why[128];
            std::snprintf(why, sizeof why, "pose %d: ours sent %d triangles, Mesa %d", i, a, b);
            state.SkipWithError(why);
            return;
        }
        total += a;
    }
    double oursNs = 0, mesaNs = 0;
    int i = 0;
    for (auto _ : state) {
        const std::size_t k = std::size_t(i++ % kPoses);
        ours.StartFrame();
        const double t0 = ThreadNs();
        ours.Draw(poses[k]);
        const double t1 = ThreadNs();
        peer.Draw(poses[k], clips[k]);
        const double t2 = ThreadNs();
        oursNs += t1 - t0;
        mesaNs += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursNs / n / 1e6;
    state.counters["mesa_ms"] = mesaNs / n / 1e6;
    state.counters["tris_frame"] = double(total) / kPoses;
    state.counters["ratio"] = oursNs / mesaNs;
}

BENCHMARK(BM_MapPath)->Unit(benchmark::kMillisecond)->Iterations(360);

} // namespace

BENCHMARK_MAIN();
