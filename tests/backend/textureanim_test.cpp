// Animated textures (frame choice and time) and compositions (drawing once
// per frame, blends, alpha, scrolling, state left behind).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "backend/gamedata.h"
#include "backend/qibobjects.h"
#include "backend/textureanim.h"
#include "tests/backend/draw_fixture.h"

using drawtest::Addr;
using drawtest::Pkt;

namespace {

// Counts how often it is selected and sends nothing, so the packets a test sees come from the
// animation or composition around it. Flipped lets a test choose the orientation reported to a
// composition.
struct FrameTexture : TTextureNone {
    explicit FrameTexture(bool flipped = false) : flipped(flipped) {}
    void Select(TRenderer*) override { ++selects; }
    bool Flipped() override { return flipped; }
    bool flipped;
    int selects = 0;
};

struct TextureFixture : drawtest::DrawFixture {
    // The base fixture goes first because it provides the renderer and the memory block used here.
    // Each test starts in frame 1 with half a second per frame.
    void SetUp() override {
        DrawFixture::SetUp();
        saved = GameData;
        GameData = &g;
        g.mFrameCount = 1;
        g.mFrameTime = 0.5f;
    }
    // Handles are unregistered before the objects are deleted, so no registered handle is left
    // pointing at freed memory. GameData is restored before the base fixture takes down the
    // renderer.
    void TearDown() override {
        for (std::uint32_t h : handles) QibUnregisterObject(h);
        for (TTextureBase* t : owned) delete t;
        GameData = saved;
        DrawFixture::TearDown();
    }
    // A 16-byte record in the block whose first word is the object's handle.
    std::uint32_t Record(TTextureBase* t, std::uint32_t bytes = 16) {
        std::uint8_t* rec = Take(bytes);
        const std::uint32_t h = QibRegisterObject(t, QibFamily::Texture, 0, nullptr);
        handles.push_back(h);
        owned.push_back(t);
        std::memcpy(rec, &h, 4);
        return Addr(rec);
    }
    // Records hold bus addresses, so each access is first turned into a host pointer.
    void Put32(std::uint32_t at, std::uint32_t v) { std::memcpy(platform::hw::BusPointer(at, 4), &v, 4); }
    void PutF(std::uint32_t at, float v) { std::memcpy(platform::hw::BusPointer(at, 4), &v, 4); }
    float GetF(std::uint32_t at) {
        float v;
        std::memcpy(&v, platform::hw::BusPointer(at, 4), 4);
        return v;
    }

    // An animation instance over the given frame records.
    TTextureAnimationInstance* Animation(std::vector<std::uint32_t> frames, std::uint32_t* record = nullptr) {
        std::uint8_t* anim = Take(8);
        std::uint8_t* list = Take(4 * std::uint32_t(frames.size() ? frames.size() : 1));
        const std::uint32_t n = std::uint32_t(frames.size()), l = Addr(list);
        std::memcpy(anim, &n, 4);
        std::memcpy(anim + 4, &l, 4);
        for (std::size_t i = 0; i < frames.size(); ++i) std::memcpy(list + 4 * i, &frames[i], 4);
        std::uint8_t* rec = Take(16);
        auto* t = new TTextureAnimationInstance(Addr(rec));
        const std::uint32_t a = Addr(anim);
        std::memcpy(rec + 12, &a, 4);
        const std::uint32_t h = QibRegisterObject(t, QibFamily::Texture, 0, nullptr);
        handles.push_back(h);
        owned.push_back(t);
        std::memcpy(rec, &h, 4);
        if (record) *record = Addr(rec);
        return t;
    }

    // Mirrors the 24-byte layer record written below: texture address, two scroll speeds, spin,
    // colour and blend mode, four bytes each and in this order.
    struct Layer {
        std::uint32_t texture;
        float scrollU, scrollV, spin;
        std::uint32_t colour;
        std::int32_t blend;
    };
    // The record holds the handle at 0, the layer count at 4, the list address at 8 and the
    // running time at 24. Tests read or preset the time there through the record address handed
    // back.
    TTextureComposition* Composition(std::vector<Layer> layers, std::uint32_t* record = nullptr) {
        std::uint8_t* list = Take(24 * std::uint32_t(layers.size() ? layers.size() : 1));
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const Layer& L = layers[i];
            const std::uint32_t at = Addr(list) + 24 * std::uint32_t(i);
            Put32(at, L.texture);
            PutF(at + 4, L.scrollU);
            PutF(at + 8, L.scrollV);
            PutF(at + 12, L.spin);
            Put32(at + 16, L.colour);
            Put32(at + 20, std::uint32_t(L.blend));
        }
        std::uint8_t* rec = Take(28);
        auto* t = new TTextureComposition(Addr(rec));
        const std::uint32_t h = QibRegisterObject(t, QibFamily::Texture, 0, nullptr);
        handles.push_back(h);
        owned.push_back(t);
        std::memcpy(rec, &h, 4);
        Put32(Addr(rec) + 4, std::uint32_t(layers.size()));
        Put32(Addr(rec) + 8, Addr(list));
        Put32(Addr(rec) + 12, 128);
        Put32(Addr(rec) + 16, 128);
        if (record) *record = Addr(rec);
        return t;
    }
    // A composition clears its buffer once each time it is drawn, so this count tells how often
    // drawing really took place.
    static int Clears(const std::vector<Pkt>& pkts) {
        int n = 0;
        for (const Pkt& p : pkts) n += p.vif1 == 0 && p.vif2 == 0x50000004u; // NOP, DIRECT 4: the clear sprite
        return n;
    }
    // Picks out the layer strips by their DIRECT 10 code. The result points into the vector passed
    // in, so that vector must outlive it; a temporary would leave dangling pointers.
    static std::vector<const Pkt*> Strips(const std::vector<Pkt>& pkts) {
        std::vector<const Pkt*> v;
        for (const Pkt& p : pkts)
            if (p.vif2 == 0x5000000Au) v.push_back(&p);
        return v;
    }

    gamedata g;
    gamedata* saved = nullptr;
    std::vector<std::uint32_t> handles;
    std::vector<TTextureBase*> owned;
};

} // namespace

TEST_F(TextureFixture, AnimationFrameAtTwelvePerSecond) {
    std::vector<FrameTexture*> frames;
    std::vector<std::uint32_t> records;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(new FrameTexture);
        records.push_back(Record(frames.back()));
    }
    std::uint32_t rec = 0;
    TTextureAnimationInstance* a = Animation(records, &rec);
    struct Step {
        std::uint32_t frameCount;
        int selects; // how many selects in that frame
        float time;
        int shown;
    } steps[] = {{1, 1, 0.5f, 2}, {2, 3, 1.0f, 0}, {3, 1, 1.5f, 2}, {3, 1, 1.5f, 2}};
    for (const Step& s : steps) {
        g.mFrameCount = s.frameCount;
        // Counters are reset for each step, so the count checked below belongs to this step alone.
        for (FrameTexture* f : frames) f->selects = 0;
        for (int i = 0; i < s.selects; ++i) a->Select(r);
        EXPECT_EQ(s.time, GetF(rec + 4)) << s.frameCount;
        EXPECT_EQ(s.selects, frames[std::size_t(s.shown)]->selects) << s.frameCount;
    }
}

TEST_F(TextureFixture, AnimationsThatCannotShowAFrame) {
    FrameTexture* f = new FrameTexture;
    const std::uint32_t frame = Record(f);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> frames;
    } cases[] = {{"no frames", {}}, {"a null frame", {0}}, {"a time past any int", {frame}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t rec = 0;
        TTextureAnimationInstance* a = Animation(c.frames, &rec);
        // Twelve times this value is far beyond the range of an int. It is preset in all three
        // cases, but only the last has a frame to show.
        PutF(rec + 4, 3e38f);
        a->Select(r); // no division by zero, no out-of-range conversion
    }
    // The huge time must still settle on the single frame, and the two cases before it never refer
    // to this texture.
    EXPECT_EQ(1, f->selects);
    // An animation that is its own frame stops at the nesting limit.
    std::uint32_t rec = 0;
    std::uint8_t* self = Take(4);
    TTextureAnimationInstance* loop = Animation({Addr(self)}, &rec);
    // The frame word is filled in afterwards because the handle exists only once the animation is
    // registered. Copying it makes the frame resolve to the animation itself.
    std::memcpy(self, platform::hw::BusPointer(rec, 4), 4);
    // There is nothing to compare: returning at all shows that the recursion ended.
    loop->Select(r);
}

// Compositions share one drawing buffer. A second select in the same frame can reuse it only if no
// other composition has drawn there in between.
TEST_F(TextureFixture, CompositionDrawnOncePerFrameWhileAlone) {
    const std::uint32_t tex = Record(new FrameTexture);
    std::uint32_t recA = 0;
    TTextureComposition* a = Composition({{tex, 0, 0, 0, 0x80808080u, 2}}, &recA);
    TTextureComposition* b = Composition({{tex, 0, 0, 0, 0x80808080u, 2}});
    const std::uint8_t* p = r->mStream.Cursor();
    a->Select(r);
    a->Select(r);
    EXPECT_EQ(1, Clears(Since(p)));
    p = r->mStream.Cursor();
    b->Select(r);
    a->Select(r);
    // b overwrites the buffer, so a has to be drawn again although its frame has not changed. That
    // redraw must not advance its time a second time.
    EXPECT_EQ(2, Clears(Since(p)));
    EXPECT_EQ(0.5f, GetF(recA + 24)); // its time advanced once
    // Next frame: drawn again.
    g.mFrameCount = 2;
    p = r->mStream.Cursor();
    a->Select(r);
    EXPECT_EQ(1, Clears(Since(p)));
    EXPECT_EQ(1.0f, GetF(recA + 24));
    // The buffer's owner is known by handle: a record that now holds another
    // handle at the same address is drawn afresh.
    std::uint32_t h;
    std::memcpy(&h, platform::hw::BusPointer(recA, 4), 4);
    // The frame count stays at 2, so the changed handle is the only reason left to draw again. The
    // real handle is put back afterwards so the record matches its registration.
    Put32(recA, h + 0x10000);
    p = r->mStream.Cursor();
    a->Select(r);
    EXPECT_EQ(1, Clears(Since(p)));
    Put32(recA, h);
}

TEST_F(TextureFixture, CompositionBlendsAlphaAndState) {
    FrameTexture* plain = new FrameTexture;
    const std::uint32_t tex = Record(plain);
    // The two layers have different colours and blend modes so their effects can be told apart.
    // 0x80402010 holds red 0x10, green 0x20, blue 0x40 and alpha 0x80 from the lowest byte up.
    TTextureComposition* c = Composition({{tex, 0, 0, 0, 0x80402010u, 3}, {tex, 0, 0, 0, 0x80808080u, 5}});
    const std::uint8_t* p = r->mStream.Cursor();
    c->Select(r);
    const auto pkts = Since(p);
    // Layer 1 replaces (A8); layer 2 (mode 5) keeps it; then the view's
    // buffer set and the end each set the usual blend.
    EXPECT_EQ((std::vector<std::uint64_t>{0x80000000A8ull, 0x8000000044ull, 0x8000000044ull}),
              drawtest::RegisterWrites(pkts, gs::ALPHA_1));
    // From the second layer on the alpha channel is masked.
    bool masked = false;
    // The upper half of FRAME is the write mask, where 0xFF000000 blocks just the alpha byte. The
    // first layer's alpha therefore survives the layers drawn over it.
    for (std::uint64_t f : drawtest::RegisterWrites(pkts, gs::FRAME_1)) masked |= (f >> 32) == 0xFF000000u;
    EXPECT_TRUE(masked);
    const auto strips = Strips(pkts);
    ASSERT_EQ(2u, strips.size());
    EXPECT_EQ(0x10u, strips[0]->Word(4));
    EXPECT_EQ(0x20u, strips[0]->Word(5));
    EXPECT_EQ(0x80u, strips[0]->Word(7));
    // The depth test is back to GEQUAL for what follows.
    const auto tests = drawtest::RegisterWrites(pkts, gs::TEST_1);
    ASSERT_FALSE(tests.empty());
    EXPECT_EQ(0x517FBull, tests.back());
    // Drawing redirects output to the composition's buffer, so the view's own buffer set must be
    // back in place or later geometry would go to the wrong target.
    EXPECT_EQ(view.mBufferSet, r->mView.mBufferSet);
    EXPECT_EQ(2, plain->selects);
}

TEST_F(TextureFixture, CompositionScrollingAndFlippedLayers) {
    // A quarter of the width a second for two seconds: the layer has moved
    // half a width; a flipped texture moves along T instead.
    struct Case {
        bool flipped;
        float s0, t0, s1, t1; // vertex (0, 0) and vertex (1, 0)
    } cases[] = {{false, 0.5f, 0.0f, 1.5f, 0.0f}, {true, 0.0f, 0.5f, 0.0f, 1.5f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flipped);
        const std::uint32_t tex = Record(new FrameTexture(k.flipped));
        // Moves to a new frame for each case so that the composition's time advances by the one
        // second set here.
        g.mFrameCount += 1;
        g.mFrameTime = 1.0f;
        std::uint32_t rec = 0;
        TTextureComposition* c = Composition({{tex, 0.25f, 0, 0, 0x80808080u, 2}}, &rec);
        // The select brings the time to 2 s, and 2 x 0.25 = 0.5 is the shift expected at the first
        // vertex. The next vertex, eight words further on, is one full width along: 1.5.
        PutF(rec + 24, 1.0f); // one second already; this frame adds one more
        const std::uint8_t* p = r->mStream.Cursor();
        c->Select(r);
        const std::vector<drawtest::Pkt> sent = Since(p); // kept: the strips point into it
        const auto strips = Strips(sent);
        ASSERT_EQ(1u, strips.size());
        EXPECT_FLOAT_EQ(k.s0, strips[0]->Float(8));
        EXPECT_FLOAT_EQ(k.t0, strips[0]->Float(9));
        EXPECT_EQ(1.0f, strips[0]->Float(10)); // Q
        EXPECT_FLOAT_EQ(k.s1, strips[0]->Float(16));
        EXPECT_FLOAT_EQ(k.t1, strips[0]->Float(17));
    }
}

TEST_F(TextureFixture, CompositionLayerThatIsAComposition) {
    FrameTexture* plain = new FrameTexture;
    const std::uint32_t tex = Record(plain);
    std::uint32_t innerRec = 0;
    // Only the record address is needed, because the outer composition refers to its layers by
    // address.
    Composition({{tex, 0, 0, 0, 0, 2}}, &innerRec);
    TTextureComposition* outer = Composition({{innerRec, 0, 0, 0, 0, 2}, {tex, 0, 0, 0, 0, 2}});
    const std::uint8_t* p = r->mStream.Cursor();
    outer->Select(r);
    const auto pkts = Since(p);
    // Drawing the inner composition would need the buffer that the outer one is using. The nested
    // layer is therefore left out: one clear and one strip, the latter from the plain layer.
    EXPECT_EQ(1, Clears(pkts));
    EXPECT_EQ(1u, Strips(pkts).size());
    EXPECT_EQ(view.mBufferSet, r->mView.mBufferSet);
}
