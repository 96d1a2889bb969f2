// 2D sprites and their renderer, and the panel layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backend/2dsprite.h"
#include "backend/textureanim.h"
#include "backend/baseobj.h"
#include "backend/camera.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/panel.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "backend/view.h"
#include "platform/hw/Gs.h"
#include "tests/backend/packet_words.h"

namespace hw = platform::hw;
using testpacket::Q64;

namespace {

std::uint32_t W32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// One DMA packet of the stream: the two VIF codes from the upper half of its tag and the payload
// behind it. The data pointer refers to the stream itself, so it is good only until that memory is
// written again.
struct Packet {
    std::uint32_t vif1, vif2;
    const std::uint8_t* data;
    std::uint32_t qwc;
};
// Steps over one quadword of tag and qwc quadwords of payload at a time: a qwc of 6 moves 112
// bytes. The start must be a tag and the end must lie behind a closed packet, or payload would be
// read as tags.
std::vector<Packet> Packets(const std::uint8_t* from, const std::uint8_t* to) {
    std::vector<Packet> out;
    while (from < to) {
        const std::uint64_t tag = Q64(from);
        const std::uint32_t qwc = std::uint32_t(tag & 0xFFFF);
        out.push_back({W32(from + 8), W32(from + 12), from + 16, qwc});
        from += 16 + 16 * qwc;
    }
    return out;
}

// A texture of w x h texels whose select counts itself and points TEX0 at
// an 8 x 8 white image at block 9000.
class CountingTexture : public TTextureBase {
public:
    CountingTexture(unsigned w, unsigned h, bool flipped = false) : mW(w), mH(h), mFlipped(flipped) {}
    void Select(TRenderer* r) override {
        ++selects;
        DmaStream& s = r->mStream;
        s.Reserve(16 * 4);
        s.OpenGsPacket(2, r->mAPlusDTag);
        // The two exponents of 3 give 8 texels a side whatever size the object reports, so mW and
        // mH affect only the sprite's geometry.
        s.AD(gs::TEX0_1, gs::Tex0(9000, 1, gs::PSMCT32, 3, 3, 1, gs::MODULATE));
        s.AD(gs::TEX1_1, 0);
        s.ClosePacket();
    }
    void GetWidthHeight(unsigned* w, unsigned* h) override {
        *w = mW;
        *h = mH;
    }
    void GetWidthHeightRaw(unsigned& w, unsigned& h) override {
        w = mW;
        h = mH;
    }
    bool Flipped() override { return mFlipped; }
    unsigned mW, mH;
    bool mFlipped;
    int selects = 0;
};

// Gives each test a reset GS, a renderer, a view and a gamedata of its own behind the global
// pointers. The view is created on the renderer's display, so the renderer has to exist first;
// teardown puts the globals back before it deletes the renderer.
struct SpriteFixture : ::testing::Test {
    void SetUp() override {
        hw::gs::Reset();
        Display.Init(false, true, false, 16384);
        r = new TRenderer(32768, 16384, 4, 65536);
        r->Init(false);
        saved = GameData;
        savedWhite = gWhiteTexture;
        view.Create(r->mDisplay, &camera);
        r->mView = view;
        g.mRenderer = r;
        g.mCamera = &camera;
        g.mView = &view;
        GameData = &g;
        // The frame's target, as the screen's select leaves it.
        hw::gs::WriteReg(gs::FRAME_1, gs::Frame(0, 10, gs::PSMCT32));
    }
    void TearDown() override {
        GameData = saved;
        gWhiteTexture = savedWhite;
        delete[] view.mBuckets;
        delete r;
        hw::gs::Reset();
    }
    // Sends what has been built and waits for it, which is needed before pixels are read back.
    void Flush() {
        r->mStream.Kick();
        r->mStream.BlockUntilIdle();
    }
    // Returns just the packets this call adds, by noting the cursor before and after; nothing is
    // kicked here, so they can be inspected first.
    std::vector<Packet> Render(T2dSpriteRenderer& sr) {
        const std::uint8_t* from = r->mStream.Cursor();
        sr.Render(r);
        return Packets(from, r->mStream.Cursor());
    }
    TRenderer* r = nullptr;
    TCamera camera;
    TView view;
    gamedata g;
    gamedata* saved = nullptr;
    TTexture* savedWhite = nullptr;
};

// XYZ word of a vertex in a single-colour packet.
std::uint32_t Xy(const T2dSprite& s, int v) { return W32(s.Packet() + 32 + 16 * v); }

// A base object that notes where in the stream it was drawn.
class MarkerObject : public baseobj {
public:
    explicit MarkerObject(baseobjrootnode* parent) : baseobj(parent) {}
    // The noted cursor splits the stream into what was written before this object's draw and what
    // follows.
    void Draw(TRenderer* renderer, MathLib::Matrix const&) override { drawnAt.push_back(renderer->mStream.Cursor()); }
    std::vector<const std::uint8_t*> drawnAt;
};

} // namespace

TEST_F(SpriteFixture, CornersAndPositionClamps) {
    T2dSpriteRenderer sr;
    CountingTexture tex(64, 32);
    T2dSprite s(10, 20, &tex, &sr, false);
    EXPECT_EQ(64u, s.getWidth());
    EXPECT_EQ(32u, s.getHeight());
    // Positions are in sixteenths, x in the low half and y in the high half. The left and top
    // edges are 10 * 16 = 160 and 20 * 16 = 320; the right and bottom are 74 * 16 = 1184 and 52 *
    // 16 = 832. The vertices run top-left, top-right, bottom-left, bottom-right.
    const std::uint32_t want[4] = {160u | 320u << 16, 1184u | 320u << 16, 160u | 832u << 16, 1184u | 832u << 16};
    for (int v = 0; v < 4; ++v) EXPECT_EQ(want[v], Xy(s, v)) << v;
    // The word after XY is the depth a new sprite starts with.
    for (int v = 0; v < 4; ++v) EXPECT_EQ(0xFFFDu, W32(s.Packet() + 36 + 16 * v)) << v;
    struct Case { float x, y; std::uint32_t word; };
    // Coordinates are held to 0..4095 before scaling and NaN becomes 0, while fractions inside the
    // range survive: 1.5 gives 24. For 4095.9 the limit gives 65520, not the 65534 that scaling
    // alone would.
    for (Case c : {Case{-5, 5000, 4095u * 16 << 16}, Case{5000, -5, 4095u * 16}, Case{std::nanf(""), 1.5f, 24u << 16},
                   Case{4095.9f, 0, 4095u * 16}}) {
        s.SetVertexPosition(1, c.x, c.y);
        EXPECT_EQ(c.word, Xy(s, 1)) << c.x << "," << c.y;
    }
    s.SetVertexPosition(4, 1, 1); // not a vertex: ignored
    s.SetVertexPosition(-1, 1, 1);
    EXPECT_EQ(want[0], Xy(s, 0));
    // Texture coordinates: S and T exchanged for a flipped texture.
    CountingTexture flipped(8, 16, true);
    // Vertex 1 is the top-right corner, which would have S = 1 and T = 0 without the exchange.
    T2dSprite f(0, 0, &flipped, &sr, false);
    float st[2];
    std::memcpy(st, f.Packet() + 24 + 16 * 1, 8);
    EXPECT_EQ(0.0f, st[0]);
    EXPECT_EQ(1.0f, st[1]);
}

TEST_F(SpriteFixture, TextureRunsSelectOnce) {
    struct Case { const char* order; bool disableMiddle; int selectsA, selectsB; };
    // A select is due when the texture differs from that of the previous enabled sprite. ABA
    // selects A twice and B once; with the middle sprite disabled the two As become neighbours, so
    // A is selected once and B not at all.
    for (Case c : {Case{"AA", false, 1, 0}, Case{"ABA", false, 2, 1}, Case{"ABA", true, 1, 0}, Case{"AAB", false, 1, 1}}) {
        T2dSpriteRenderer sr;
        CountingTexture a(8, 8), b(8, 8);
        std::vector<T2dSprite*> sprites;
        for (const char* p = c.order; *p; ++p) sprites.push_back(new T2dSprite(0, 0, *p == 'A' ? &a : &b, &sr, false));
        if (c.disableMiddle) sprites[1]->mEnabled = false;
        const std::vector<Packet> ps = Render(sr);
        EXPECT_EQ(c.selectsA, a.selects) << c.order << c.disableMiddle;
        EXPECT_EQ(c.selectsB, b.selects) << c.order << c.disableMiddle;
        int spritePackets = 0;
        // A single-colour sprite sends six quadwords after a NOP code, and this pair of codes
        // tells it from the state packets.
        for (const Packet& p : ps)
            if (p.vif2 == dma::kVifDirect + 6 && p.vif1 == dma::kVifNop) ++spritePackets;
        EXPECT_EQ(int(sprites.size()) - (c.disableMiddle ? 1 : 0), spritePackets) << c.order;
        // Deleting a sprite takes it off the renderer's list, so both ends must be null once the
        // last has gone.
        for (T2dSprite* s : sprites) delete s;
        EXPECT_EQ(nullptr, sr.mHead);
        EXPECT_EQ(nullptr, sr.mTail);
        Flush();
    }
}

TEST_F(SpriteFixture, ColoursOfBothPacketKinds) {
    T2dSpriteRenderer sr;
    CountingTexture tex(8, 8);
    T2dSprite one(0, 0, &tex, &sr, false);
    EXPECT_EQ(0x80808080u, W32(one.Packet() + 16));
    one.SetColour(2, 1, 2, 3, 4); // single colour: ignored
    EXPECT_EQ(0x80808080u, W32(one.Packet() + 16));
    one.Tint(1, 2, 3, 4);
    // Red is the lowest byte and alpha the highest, so 1, 2, 3, 4 reads back as 0x04030201.
    EXPECT_EQ(0x04030201u, W32(one.Packet() + 16));
    T2dSprite four(0, 0, &tex, &sr, true);
    // A 16-byte GIF tag and four vertices of 24 bytes, each with colour, ST and XYZ, make 112
    // bytes, or 7 quadwords.
    EXPECT_EQ(7u, four.PacketQwords());
    for (int v = 0; v < 4; ++v) EXPECT_EQ(0x80808080u, W32(four.Packet() + 16 + 24 * v));
    four.SetColour(2, 0x11, 0x22, 0x33, 0x44); // corner 2: bottom-right, vertex 3
    EXPECT_EQ(0x44332211u, W32(four.Packet() + 16 + 24 * 3));
    EXPECT_EQ(0x80808080u, W32(four.Packet() + 16 + 24 * 2));
    four.SetZ(7);
    // Depth follows 8 bytes of colour, 8 of ST and 4 of XY, hence offset 20 within a vertex.
    for (int v = 0; v < 4; ++v) EXPECT_EQ(7u, W32(four.Packet() + 16 + 24 * v + 20));
}

TEST_F(SpriteFixture, EmptyListStillSetsAndRestoresState) {
    struct Case { unsigned height; unsigned y1, restoreY0, restoreY1; };
    for (Case c : {Case{224, 207, 208, 415}, Case{480, 447, 448, 895}, Case{10, 0, 0, 0}}) {
        TDisplay screen(640, c.height, 0, 58);
        view.mBufferSet = &screen;
        T2dSpriteRenderer sr;
        const std::vector<Packet> ps = Render(sr);
        // With no sprites just the setup and the restoring packet remain.
        ASSERT_EQ(2u, ps.size()) << c.height;
        EXPECT_EQ(dma::kVifDirect + 8, ps[0].vif2);
        // Payload quadword 0 is the GIF tag, so quadword 5 is the fifth register write, with its
        // value in the low eight bytes.
        EXPECT_EQ(gs::Scissor(0, 639, 0, c.y1), Q64(ps[0].data + 16 * 5)) << c.height;
        EXPECT_EQ(0x3A000000u, Q64(ps[0].data + 16 * 6) & 0x3F000000u);
        EXPECT_EQ(0x517FBu, Q64(ps[0].data + 16 * 7));
        EXPECT_EQ(dma::kVifDirect + 3, ps[1].vif2);
        EXPECT_EQ(gs::Scissor(0, 639, c.restoreY0, c.restoreY1), Q64(ps[1].data + 16 * 2)) << c.height;
        Flush();
    }
    // The view still points at the last case's display, which has gone out of scope.
    view.mBufferSet = r->mDisplay;
}

TEST_F(SpriteFixture, MissingTexturesDrawWhite) {
    T2dSpriteRenderer sr;
    auto* white = new TTexture;
    gWhiteTexture = white;
    T2dSprite none(0, 0, nullptr, &sr, false);
    EXPECT_EQ(white, none.Texture());
    // A texture of a package layer: once the layer goes, the sprite draws
    // with the white texture.
    auto* layered = new TTexture;
    // The object is registered as a TTextureBase pointer, so the deleter must cast the void
    // pointer back to that type before going down to TTexture.
    const std::uint32_t handle =
        QibRegisterObject(static_cast<TTextureBase*>(layered), QibFamily::Texture, 77,
                          [](void* p) { delete static_cast<TTexture*>(static_cast<TTextureBase*>(p)); });
    // The sprite below is made once the texture carries its handle in word 0.
    layered->SetU32(0, handle);
    T2dSprite s(0, 0, layered, &sr, false);
    EXPECT_EQ(layered, s.Texture());
    // The layer owns the texture, so the pointer layered must not be used after this.
    QibReleaseLayer(77, r);
    EXPECT_EQ(white, s.Texture());
    // So does a sprite over an animation or a composition of the layer.
    TTextureBase* kinds[2] = {new TTextureAnimationInstance(0), new TTextureComposition(0)};
    for (TTextureBase* t : kinds) {
        QibRegisterObject(t, QibFamily::Texture, 78, [](void* p) { delete static_cast<TTextureBase*>(p); });
        T2dSprite over(0, 0, t, &sr, false);
        EXPECT_EQ(t, over.Texture());
        QibReleaseLayer(78, r);
        EXPECT_EQ(white, over.Texture());
    }
    // Cleared first, so the global never points at a deleted texture.
    gWhiteTexture = nullptr;
    delete white;
}

TEST_F(SpriteFixture, HudSpritesDrawInCreationOrder) {
    // White texels let the tint alone decide the colour: under modulation 0x80 counts as one, so
    // 0xFF stays 0xFF.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) hw::gs::WritePixel(gs::PSMCT32, 9000, 1, x, y, 0x80FFFFFFu);
    T2dSpriteRenderer sr;
    CountingTexture tex(8, 8);
    // Screen (10, 10) and (14, 14): the sprite space starts at 1728, 1824.
    T2dSprite first(1738, 1834, &tex, &sr, false);
    T2dSprite second(1742, 1838, &tex, &sr, false);
    first.Tint(0x80, 0, 0, 0x80);
    second.Tint(0, 0x80, 0, 0x80);
    sr.Render(r);
    Flush();
    // Reads the target set up by the fixture, at base 0 and width 10, and drops alpha.
    auto px = [](int x, int y) { return hw::gs::ReadPixel(gs::PSMCT32, 0, 10, x, y) & 0xFFFFFF; };
    // The sprites cover pixels 10 to 17 and 14 to 21 on both axes. So 11 lies in the first alone,
    // 15 in both, 20 in the second alone and 30 in neither.
    EXPECT_EQ(0x0000FFu, px(11, 11));
    EXPECT_EQ(0x00FF00u, px(15, 15)); // the later sprite covers the earlier
    EXPECT_EQ(0x00FF00u, px(20, 20));
    EXPECT_EQ(0u, px(30, 30));
}

TEST_F(SpriteFixture, PanelClearsDepthAndDrawsItsObjectsAfter) {
    CPanel panel;
    ASSERT_NE(nullptr, panel.mPanelCamera);
    EXPECT_EQ(1.0f, panel.mPanelCamera->mUseOrthographic);
    EXPECT_EQ(-10.0f, panel.mPanelCamera->mCameraMatrix.row[3].z);
    EXPECT_EQ(r->mDisplay, panel.mPanelView->mBufferSet);
    // An empty panel: the Z clear's twenty columns and the TEST and ZBUF.
    const std::uint8_t* from = r->mStream.Cursor();
    panel.Draw(r);
    std::vector<Packet> ps = Packets(from, r->mStream.Cursor());
    int columns = 0;
    bool state = false;
    for (const Packet& p : ps) {
        if (p.vif2 == dma::kVifDirect + 31) ++columns;
        // A register write holds its value in the low eight bytes and the register number in the
        // high eight, so data + 24 names the register of the value at data + 16. The second
        // write's value starts at data + 32, and its bits 24 to 27 must match the display's depth
        // format.
        if (p.vif2 == dma::kVifDirect + 3 && Q64(p.data + 16) == 0x50802 && Q64(p.data + 24) == gs::TEST_1) {
            state = true;
            EXPECT_EQ(std::uint64_t(Display.mZFormat & 0xF), (Q64(p.data + 32) >> 24) & 0xF);
        }
    }
    EXPECT_EQ(20, columns);
    EXPECT_TRUE(state);
    Flush();
    // An object moved from the world onto the panel is drawn by the panel,
    // after its depth clear, and no longer by the world.
    baseobjrootnode world;
    auto* object = new MarkerObject(&world);
    ASSERT_TRUE(object->Relink(panel.mPanelRoot));
    world.Draw(r, gIdentMatrix);
    EXPECT_TRUE(object->drawnAt.empty());
    // Taken afresh so that the columns of the first, empty draw are not counted again.
    from = r->mStream.Cursor();
    panel.Draw(r);
    ASSERT_EQ(1u, object->drawnAt.size());
    // Cutting the stream at the cursor the object noted shows that all twenty clear columns come
    // before its draw.
    ps = Packets(from, object->drawnAt[0]);
    int before = 0;
    for (const Packet& p : ps)
        if (p.vif2 == dma::kVifDirect + 31) ++before;
    EXPECT_EQ(20, before);
    Flush();
    // The panel destroys what is still linked to it.
}
