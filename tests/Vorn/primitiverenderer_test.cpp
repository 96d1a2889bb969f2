// The point-sprite and quad-list renderers: the datum tables and defaults,
// the state flags, the geometry-source protocol and the quads' runs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/PS2/QIBFrame.h"
#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/Vorn.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"

namespace {

using MathLib::Vec3f;

// A source of `available` primitives that answers `min(left, max)` (or all
// it has left, when `overAnswer`), writing each quad in one alpha from
// `alphas` (cycled) or each sprite at x = its number.
struct Source : Vorn::IGeometrySource {
    bool BeginGeometry(Vorn::IPrimitiveRenderer* r, Callback) override {
        renderer = r;
        ++begun;
        return true;
    }
    bool IsGeometryFinished() override { return left == 0; }
    int GetGeometry(int max, int) override {
        asked.push_back(max);
        const int n = overAnswer ? left : std::min(left, max);
        if (quads) {
            auto* v = static_cast<std::uint8_t*>(renderer->GetVertexStreamBuffer(0));
            for (int q = 0; q < std::min(n, max); ++q)
                for (int k = 0; k < 4; ++k) {
                    const float p[3] = {float(k & 1), float(k >> 1), 100.0f}, uv[2] = {0.0f, 0.0f};
                    const std::uint32_t c = std::uint32_t(alphas[std::size_t(written) % alphas.size()]) << 24 | 0xFF0000u;
                    std::uint8_t* at = v + (4 * q + k) * 24;
                    std::memcpy(at, p, 12);
                    std::memcpy(at + 12, &c, 4);
                    std::memcpy(at + 16, uv, 8);
                    if (k == 3) ++written;
                }
        }
        left -= n;
        return n;
    }
    void EndGeometry() override { ++ended; }

    Vorn::IPrimitiveRenderer* renderer = nullptr;
    int left = 0;
    bool overAnswer = false;
    bool quads = true;
    std::vector<int> alphas{0x80};
    int written = 0;
    int begun = 0, ended = 0;
    std::vector<int> asked;
};

// The back end's frame around one render of the post-world pass.
struct BackEnd : ::testing::Test {
    void SetUp() override { Vorn::QIBStartBackEnd(Vorn::PlatformInitBlock(), true); }
    void Draw(Vorn::IQIBRenderable& r, unsigned flags = 8) {
        Vorn::QIBBegin(1.0f, 0.0f);
        r.Render(flags);
        Vorn::QIBEnd();
        GameData->mRenderer->DrawReset();
    }
};

TEST(PrimitiveRenderers, TablesAndDefaults) {
    Vorn::PointSpriteRenderer sprites(4, 0x12345);
    Vorn::QuadListRenderer quads(4, 0x12345);
    EXPECT_EQ(4, sprites.GetPrimitiveType());
    EXPECT_EQ(3, quads.GetPrimitiveType());
    EXPECT_EQ(0x2345, sprites.GetHintFlags());
    EXPECT_EQ(0x12345, quads.GetHintFlags());
    EXPECT_EQ(7, sprites.GetNumVerticesForPrimitives(7));
    EXPECT_EQ(28, quads.GetNumVerticesForPrimitives(7));
    EXPECT_EQ(&Vorn::PointSpriteStream_definition, sprites.GetVertexStreamFormat());
    EXPECT_EQ(3, Vorn::PointSpriteStream_definition.count);
    EXPECT_EQ(16, Vorn::PointSpriteStream_definition.elements[1].stride);
    EXPECT_EQ(24, Vorn::Vertex_definition.stride);
    EXPECT_EQ(16, Vorn::Vertex_definition.elements[2].offset);
    EXPECT_EQ(5, quads.GetStateDataSet()->count);
    EXPECT_EQ(nullptr, quads.GetConstantVertexDataSet());
    EXPECT_FALSE(quads.SetGeometrySource(nullptr));

    const struct {
        Vorn::IPrimitiveRenderer* r;
        int datum;
        bool isInt, isFloat, isVec3;
        float value;
    } cases[] = {
        {&sprites, Vorn::DATUM_POINT_SIZE, false, true, false, 1.0f},
        {&quads, Vorn::DATUM_POINT_SIZE, false, false, false, 0.0f},
        {&sprites, Vorn::DATUM_TEXTURE, true, false, false, -1.0f},
        {&quads, Vorn::DATUM_BLENDING, true, false, false, 0.0f},
        {&sprites, Vorn::DATUM_LIGHTING_MODE, false, false, false, 0.0f},
        {&quads, Vorn::DATUM_LIGHTING_MODE, true, false, false, 0.0f},
        {&quads, Vorn::DATUM_LIGHTING_RADIUS, false, true, false, 1.0f},
        {&quads, Vorn::DATUM_LIGHTING_POSITION, false, false, true, 0.0f},
        {&quads, Vorn::DATUM_POSITION, false, false, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.datum);
        int i = 7;
        float f = 7.0f;
        Vec3f v{7.0f, 7.0f, 7.0f};
        EXPECT_EQ(c.isInt, c.r->GetDatumDefault(c.datum, &i));
        EXPECT_EQ(c.isFloat, c.r->GetDatumDefault(c.datum, &f));
        EXPECT_EQ(c.isVec3, c.r->GetDatumDefault(c.datum, &v));
        if (c.isInt) {
            EXPECT_EQ(int(c.value), i);
        }
        if (c.isFloat) {
            EXPECT_EQ(c.value, f);
        }
        if (c.isVec3) {
            EXPECT_EQ(0.0f, v.x + v.y + v.z);
        }
    }
}

TEST(PrimitiveRenderers, QuadStateFlagAndBounds) {
    Vorn::QuadListRenderer quads(4, 0);
    quads.stateChanged = false;
    EXPECT_TRUE(quads.SetState(Vorn::DATUM_TEXTURE, -1)); // unchanged
    EXPECT_TRUE(quads.SetState(Vorn::DATUM_LIGHTING_RADIUS, 1.0f));
    EXPECT_TRUE(quads.SetState(Vorn::DATUM_LIGHTING_POSITION, Vec3f{0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(quads.stateChanged);
    EXPECT_FALSE(quads.SetState(Vorn::DATUM_POINT_SIZE, 2.0f));
    EXPECT_TRUE(quads.SetState(Vorn::DATUM_LIGHTING_POSITION, Vec3f{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(quads.stateChanged);
    quads.SetState(Vorn::DATUM_LIGHTING_RADIUS, 2.0f);
    EXPECT_EQ(0.0f, quads.GetBounds().max.x); // lighting off: an empty box
    quads.SetState(Vorn::DATUM_LIGHTING_MODE, 1);
    const MathLib::BBox3& b = quads.GetBounds();
    EXPECT_EQ(-1.0f, b.min.x);
    EXPECT_EQ(0.0f, b.min.y);
    EXPECT_EQ(1.0f, b.min.z);
    EXPECT_EQ(3.0f, b.max.x);
    EXPECT_EQ(5.0f, b.max.z);
    // Streams: the vertex buffer only.
    EXPECT_EQ(quads.vertices, quads.GetVertexStreamBuffer(0));
    EXPECT_EQ(nullptr, quads.GetVertexStreamBuffer(1));
    Vorn::PointSpriteRenderer sprites(4, 0);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(sprites.positions) + 12, sprites.GetVertexStreamBuffer(1));
    EXPECT_EQ(sprites.colours, sprites.GetVertexStreamBuffer(2));
    EXPECT_EQ(nullptr, sprites.GetVertexStreamBuffer(3));
}

TEST_F(BackEnd, RenderNeedsTheWorldBitAndASource) {
    Vorn::QuadListRenderer quads(4, 0);
    Vorn::PointSpriteRenderer sprites(4, 0);
    quads.SetState(Vorn::DATUM_TEXTURE, 0);
    for (Vorn::PrimitiveRendererBase* r : {static_cast<Vorn::PrimitiveRendererBase*>(&quads),
                                           static_cast<Vorn::PrimitiveRendererBase*>(&sprites)}) {
        Source s;
        s.left = 3;
        s.quads = r == &quads;
        r->SetGeometrySource(&s);
        Draw(*r, 1 | 2 | 4);
        EXPECT_EQ(0, s.begun);
        EXPECT_TRUE(s.asked.empty());
        Draw(*r, 8);
        EXPECT_EQ(1, s.begun);
        EXPECT_EQ(1, s.ended);
        EXPECT_EQ(0, s.left);
    }
}

// Capacity 10 of 25: ten are drawn and the source is asked for 0; a source
// that answers more than it was asked for counts only the room.
TEST_F(BackEnd, CapacityBoundsEachCall) {
    for (bool over : {false, true}) {
        SCOPED_TRACE(over);
        Vorn::QuadListRenderer quads(10, 0);
        Vorn::PointSpriteRenderer sprites(10, 0);
        quads.SetState(Vorn::DATUM_TEXTURE, 0);
        for (Vorn::PrimitiveRendererBase* r : {static_cast<Vorn::PrimitiveRendererBase*>(&quads),
                                               static_cast<Vorn::PrimitiveRendererBase*>(&sprites)}) {
            Source s;
            s.left = 25;
            s.overAnswer = over;
            s.quads = r == &quads;
            r->SetGeometrySource(&s);
            Draw(*r);
            const int drawn = r == &quads ? quads.drawn : sprites.drawn;
            EXPECT_EQ(10, drawn);
            if (over)
                EXPECT_EQ(std::vector<int>{10}, s.asked);
            else
                EXPECT_EQ((std::vector<int>{10, 0}), s.asked);
            EXPECT_EQ(1, s.ended);
        }
    }
}

// Quads go out in runs of whole quads: at most 72 vertices, and a new run
// where a quad's alpha differs from the run's first.
TEST_F(BackEnd, QuadRunsBreakAtSeventyTwoVerticesAndAtAlphaChanges) {
    const struct {
        int quads;
        std::vector<int> alphas;
        int runs;
    } cases[] = {
        {18, {0x80}, 1},
        {19, {0x80}, 2},
        {4, {0x80, 0x40}, 4},
        {6, {0x80, 0x80, 0x80, 0x40, 0x40, 0x40}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quads);
        Vorn::QuadListRenderer quads(32, 0);
        quads.SetState(Vorn::DATUM_TEXTURE, 0);
        Source s;
        s.left = c.quads;
        s.alphas = c.alphas;
        quads.SetGeometrySource(&s);
        Draw(quads);
        EXPECT_EQ(c.runs, quads.batchCount);
        EXPECT_EQ(c.quads, quads.drawn);
    }
}

// A run's tag carries its first colour's alpha byte halved, the graphics
// chip's scale on which 0x80 is opaque: an alpha of 0x80 or more must not
// come out as a weight above one (0xC0 and up), which turns a translucent
// quad into one that overshoots its own colour.
TEST(PrimitiveRenderers, QuadRunAlphaIsTheAlphaByteHalved) {
    const struct {
        std::uint32_t colour, word;
    } cases[] = {{0x00FF0000u, 0u},    {0x40FF0000u, 0x20u},  {0x7F000000u, 0x3Fu},
                 {0x80FF0000u, 0x40u}, {0xBF000000u, 0x5Fu}, {0xFF123456u, 0x7Fu}};
    for (const auto& c : cases) EXPECT_EQ(c.word, Vorn::QuadRunAlpha(c.colour)) << std::hex << c.colour;
    // Rising alpha never lowers the weight, and full alpha stays below 0x80.
    for (std::uint32_t a = 1; a < 256; ++a) {
        EXPECT_GE(Vorn::QuadRunAlpha(a << 24), Vorn::QuadRunAlpha((a - 1) << 24)) << a;
        EXPECT_LT(Vorn::QuadRunAlpha(a << 24 | 0xFFFFFFu), 0x80u) << a;
    }
}

TEST_F(BackEnd, QuadsWithoutATextureDrawNothing) {
    Vorn::QuadListRenderer quads(4, 0);
    Source s;
    s.left = 2;
    quads.SetGeometrySource(&s);
    testing::internal::CaptureStdout();
    Draw(quads);
    EXPECT_EQ("ERROR: Vorn/PS2/QuadRender: texture was invalid.\n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(s.asked.empty());
    EXPECT_EQ(1, s.ended);
    EXPECT_EQ(0, quads.batchCount);
}

} // namespace
