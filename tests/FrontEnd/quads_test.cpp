// Screen-space quads: vertex order, texture corners and colours of the three
// DrawQuad forms, DrawQuadShape and DrawQuadROT, over a recording renderer.
#include <gtest/gtest.h>

#include <vector>

#include "FrontEnd/Quads.h"
#include "Vorn/Render.h"

namespace {

// Records each strip the quad functions send, so the test can check vertices, colours and depth
// without drawing. A strip opens at BeginTriangleStrip, and later vertices and End go to the
// newest one, so a Begin must come first. The test makes all its calls into one recorder, then
// compares the strips by index in call order.
struct Recorder : Vorn::ITriangleRenderer {
    struct Strip {
        unsigned material;
        bool screen;
        std::vector<Vorn::TriangleVertex> v;
        bool ended = false;
    };
    std::vector<Strip> strips;
    int FindMaterial(const RsrcManager::ResourceHandle&) override { return -1; }
    void BeginTriangleList(unsigned, bool) override { ADD_FAILURE() << "quads are strips"; }
    void BeginTriangleStrip(unsigned m, bool s) override { strips.push_back({m, s, {}}); }
    void RegisterVertex(const Vorn::TriangleVertex& v) override { strips.back().v.push_back(v); }
    void End() override { strips.back().ended = true; }
    void Reset() override {}
    Vorn::IMaterial* GetMaterial(int) override { return nullptr; }
    void DrawScreenQuad(const Vorn::ScreenQuad&) override {}
};

struct V {
    float x, y, u, v;
    unsigned c;
};

void Expect(const Recorder::Strip& s, const V (&want)[4], float z) {
    // Stops this helper before the loop indexes a short strip; the calling test still goes on to
    // its next strip.
    ASSERT_EQ(4u, s.v.size());
    EXPECT_TRUE(s.screen);
    EXPECT_TRUE(s.ended);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].x, s.v[i].position.x);
        EXPECT_EQ(want[i].y, s.v[i].position.y);
        EXPECT_EQ(z, s.v[i].position.z);
        EXPECT_EQ(want[i].u, s.v[i].u);
        EXPECT_EQ(want[i].v, s.v[i].v);
        EXPECT_EQ(want[i].c, s.v[i].colour.Word());
    }
}

// Quad_Z is a global, so the destructor puts it back even when a failed ASSERT leaves the test
// early.
struct KeepQuadZ {
    float saved = Quad_Z;
    ~KeepQuadZ() { Quad_Z = saved; }
};

TEST(Quads, FormsSendFourStripVertices) {
    KeepQuadZ keep;
    Quad_Z = 0.99f;
    Recorder r;
    DrawQuad(&r, 7, 10, 20, 30, 40, 0.25f, 0.5f, 0.125f, 0.25f, 1u, 2u, 3u, 4u);
    DrawQuad(&r, 7, 10, 20, 30, 40, 0.25f, 0.5f, 0.125f, 0.25f, 5u, 6u);
    DrawQuad(&r, 7, 10, 20, 30, 40, 0.25f, 0.5f, 0.125f, 0.25f, 9u);
    DrawQuad(&r, 7, 10, 20, 0, 0, 0, 0, 1, 1, 9u); // empty: still four vertices
    DrawQuadShape(&r, 3, 1, 2, 3, 4, 5, 6, 7, 8, 1u, 2u, 3u, 4u);
    DrawQuadROT(&r, 3, 10, 20, 30, 40, 0.25f, 0.5f, 0.125f, 0.25f, 1u, 2u, 3u, 4u);
    // A null renderer must be tolerated and record nothing: seven calls, six strips.
    DrawQuad(nullptr, 7, 0, 0, 1, 1, 0, 0, 1, 1, 9u);
    ASSERT_EQ(6u, r.strips.size());
    // Colours are passed top left, top right, bottom left, bottom right, but vertices go down the
    // left edge and then the right, hence 1, 3, 2, 4. The far corner is 10 + 30, 20 + 40.
    EXPECT_EQ(7u, r.strips[0].material);
    Expect(r.strips[0], {{10, 20, 0.25f, 0.5f, 1}, {10, 60, 0.25f, 0.75f, 3}, {40, 20, 0.375f, 0.5f, 2}, {40, 60, 0.375f, 0.75f, 4}},
           0.99f);
    // The first of two colours takes the left edge, the second the right.
    Expect(r.strips[1], {{10, 20, 0.25f, 0.5f, 5}, {10, 60, 0.25f, 0.75f, 5}, {40, 20, 0.375f, 0.5f, 6}, {40, 60, 0.375f, 0.75f, 6}},
           0.99f);
    Expect(r.strips[2], {{10, 20, 0.25f, 0.5f, 9}, {10, 60, 0.25f, 0.75f, 9}, {40, 20, 0.375f, 0.5f, 9}, {40, 60, 0.375f, 0.75f, 9}},
           0.99f);
    Expect(r.strips[3], {{10, 20, 0, 0, 9}, {10, 20, 0, 1, 9}, {10, 20, 1, 0, 9}, {10, 20, 1, 1, 9}}, 0.99f);
    Expect(r.strips[4], {{1, 2, 0, 0, 1}, {5, 6, 0, 1, 3}, {3, 4, 1, 0, 2}, {7, 8, 1, 1, 4}}, 0.99f);
    // The texture is turned a quarter: u grows from y 60 to y 20, v from x 10 to x 40.
    Expect(r.strips[5], {{10, 60, 0.25f, 0.5f, 1}, {40, 60, 0.25f, 0.75f, 3}, {10, 20, 0.375f, 0.5f, 2}, {40, 20, 0.375f, 0.75f, 4}},
           0.99f);
}

} // namespace
