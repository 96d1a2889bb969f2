// The engine's world manager and triangle renderer with what the game asked
// of them kept per frame, for tests that have no back end to draw it.
#pragma once

#include <string>
#include <vector>

#include "Vorn/PS2/QIBTriangles.h"
#include "Vorn/VornInternal.h"
#include "Vorn/WorldManager.h"

namespace worldtest {

struct TextRecord {
    std::string text;
    float x, y;
    Vorn::Colour colour;
};

struct LineRecord {
    MathLib::Vec3f from, to;
    Vorn::Colour colour;
};

// One immediate triangle list or strip as the game drew it.
struct TriangleListRecord {
    std::string material;
    bool strip = false;
    std::vector<MathLib::Vec3f> vertices;
    std::vector<MathLib::Vec2f> uvs;
    std::vector<Vorn::Colour> colours;
};

// The world manager keeps debug text, lines and boxes in `current` until
// EndFrame moves them to `last`; they never reach the bridge's queues, which
// would outlive the test. The portal switches are kept too, for the same
// reason. The world switch is the engine's own.
class RecordingWorldManager : public Vorn::WorldManager {
public:
    static constexpr std::size_t kMaxItems = 4096; // a frame that is never ended stops growing here
    struct Frame {
        std::vector<TextRecord> text;
        std::vector<LineRecord> lines;
    };

    void DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Vorn::Colour& colour) override {
        if (current.lines.size() < kMaxItems) current.lines.push_back({from, to, colour});
    }
    void DebugText(const char* text, float x, float y, const Vorn::Colour& colour) override {
        if (text && current.text.size() < kMaxItems) current.text.push_back({text, x, y, colour});
    }
    // The box's twelve edges carried through the matrix, as the bridge draws them.
    void DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Vorn::Colour& colour) override {
        MathLib::Vec3f c[8];
        for (int i = 0; i < 8; ++i) {
            const MathLib::Vec3f p{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                   (i & 4) ? box.max.z : box.min.z};
            c[i] = MathLib::Vec3f{p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + m.row[3].x,
                                  p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + m.row[3].y,
                                  p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + m.row[3].z};
        }
        for (int i = 0; i < 8; ++i)
            for (int bit = 1; bit < 8; bit <<= 1)
                if (!(i & bit)) DebugLine(c[i], c[i | bit], colour);
    }
    void SetPortalInfo(int count, bool* open) override {
        portalCount = count;
        portalFlags = open;
    }
    void EndFrame() {
        last = std::move(current);
        current = Frame();
    }

    Frame current;
    Frame last;
    int portalCount = 0;
    bool* portalFlags = nullptr;
};

// The bridge's triangle pool as it was before a renderer registered its own;
// built first, so it sees the pool the renderer replaces.
struct SavedTrianglePool {
    Vorn::QIBTriInfo* saved = Vorn::QIBTriRendGetInfo();
};

// The engine's triangle renderer, also keeping each list as it was begun
// and fed. Its pool is the bridge's while it lives; the pool the bridge held
// before is handed back when it goes.
class RecordingTriangleRenderer : private SavedTrianglePool, public Vorn::TriangleRenderer {
public:
    static constexpr std::size_t kMaxItems = 4096;

    RecordingTriangleRenderer() : Vorn::TriangleRenderer(1024) {}
    ~RecordingTriangleRenderer() override { Vorn::QIBTriRendSetInfo(saved); }

    void BeginTriangleList(unsigned int m, bool screen) override {
        Record(m, false);
        Vorn::TriangleRenderer::BeginTriangleList(m, screen);
    }
    void BeginTriangleStrip(unsigned int m, bool screen) override {
        Record(m, true);
        Vorn::TriangleRenderer::BeginTriangleStrip(m, screen);
    }
    void RegisterVertex(const Vorn::TriangleVertex& v) override {
        if (open_ && current.back().vertices.size() < kMaxItems * 16) {
            TriangleListRecord& r = current.back();
            r.vertices.push_back(v.position);
            r.uvs.push_back({v.u, v.v});
            r.colours.push_back(v.colour);
        }
        Vorn::TriangleRenderer::RegisterVertex(v);
    }
    void End() override {
        open_ = false;
        Vorn::TriangleRenderer::End();
    }
    void Reset() override {
        open_ = false;
        current.clear();
        Vorn::TriangleRenderer::Reset();
    }
    void EndFrame() {
        last = std::move(current);
        current.clear();
        Vorn::TriangleRenderer::Reset();
    }

    std::vector<TriangleListRecord> current;
    std::vector<TriangleListRecord> last;

private:
    void Record(unsigned int m, bool strip) {
        open_ = current.size() < kMaxItems;
        if (!open_) return;
        TriangleListRecord r;
        Vorn::IMaterial* material = GetMaterial(static_cast<int>(m));
        r.material = material && m != kNoMaterial ? material->GetName() : "";
        r.strip = strip;
        current.push_back(std::move(r));
    }
    bool open_ = false;
};

} // namespace worldtest
