// The HUD layout toolkit's rectangle rules and sizes, and its leaves:
// sprites (vertices, UVs, remaps), variants, strips, fades, tints, texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hud/HUDGraphic.h"
#include "hud/HudLayout.h"
#include "hud/HudSprites.h"
#include "tests/hud/HudTestSupport.h"

namespace {

using Box = Hud::IElement::Box;

// The depth range defaults to the whole 0 to 1, which the front-and-back test splits. Colour keeps
// the default of Box, so a test that cares about it sets it afterwards.
Box MakeBox(float l, float t, float r, float b, float dn = 0, float df = 1) {
    Box box;
    box.left = l, box.top = t, box.right = r, box.bottom = b, box.depthNear = dn, box.depthFar = df;
    return box;
}

// A frame of a fixed size that records every rectangle it is given.
struct Probe : Hud::IFrame {
    // The default size of 0 × 0 suits tests that look only at the rectangle or depth range handed
    // down.
    explicit Probe(float w = 0, float h = 0) : size{w, h} {}
    void Update(float dt) override { updated += dt; }
    void PreRender(const Box& b) override { boxes.push_back(b); }
    void PostRender() override { ++posts; }
    MathLib::Vec2f GetSize() override { return size; }
    MathLib::Vec2f size;
    std::vector<Box> boxes;
    float updated = 0;
    int posts = 0;
};

// A plain element (no frame).
struct Plain : Hud::IElement {
    // Deriving from IElement and not IFrame is the point here: wrappers that ask their child for a
    // size find none, which the marginer and snapper cases below rely on.
    void Update(float) override {}
    void PreRender(const Box& b) override { boxes.push_back(b); }
    void PostRender() override {}
    std::vector<Box> boxes;
};

// Compares the four edges only; depth and colour are checked separately where they matter. The
// checks are non-fatal, so one run reports each edge that is off.
void ExpectRect(const Box& b, float l, float t, float r, float bottom) {
    EXPECT_FLOAT_EQ(l, b.left);
    EXPECT_FLOAT_EQ(t, b.top);
    EXPECT_FLOAT_EQ(r, b.right);
    EXPECT_FLOAT_EQ(bottom, b.bottom);
}

TEST(HudLayout, RectangleRules) {
    // The expected edges follow from a probe of 30 × 20. Snapped right in 100 to 300 it starts at
    // 300 − 30 = 270; centred it lies 15 either side of 200, from 185 to 215. The safe margins are
    // 7.5% of 640 × 480, so 48 and 36. A 40 wide box with a minimum of 100 grows about its centre
    // 20, from −30 to 70, while a minimum of 0 leaves the height alone. An offset moves the left
    // and top edges and leaves right and bottom where they were.
    struct Case {
        const char* name;
        std::function<Hud::IElement*(Probe*)> make;
        Box given;
        float l, t, r, b;
    } cases[] = {
        {"snap right", [](Probe* p) { return Hud::IFrame::CreateSnapRight(p); }, MakeBox(100, 100, 300, 200), 270, 100, 300, 200},
        {"snap bottom", [](Probe* p) { return Hud::IFrame::CreateSnapBottom(p); }, MakeBox(100, 100, 300, 200), 100, 180, 300, 200},
        {"centre horizontally", [](Probe* p) { return Hud::IFrame::CreateCenterHorizontal(p); }, MakeBox(100, 100, 300, 200), 185, 100, 215, 200},
        {"centre vertically", [](Probe* p) { return Hud::IFrame::CreateCenterVertical(p); }, MakeBox(100, 100, 300, 200), 100, 140, 300, 160},
        {"safe margins", [](Probe* p) { return Hud::IMarginer::Create(p, Hud::IMarginer::GetSafeMargins()); }, MakeBox(0, 0, 640, 480), 48, 36, 592, 444},
        {"minimum size, narrow", [](Probe* p) { return Hud::IElement::CreateMinimumSize(p, MathLib::Vec2f{100, 0}); }, MakeBox(0, 0, 40, 10), -30, 0, 70, 10},
        {"minimum size, wide", [](Probe* p) { return Hud::IElement::CreateMinimumSize(p, MathLib::Vec2f{100, 0}); }, MakeBox(0, 0, 120, 10), 0, 0, 120, 10},
        {"scale", [](Probe* p) { return Hud::IElement::CreateScale(0.5f, p); }, MakeBox(0, 0, 100, 100), 25, 25, 75, 75},
        {"offset", [](Probe* p) { return Hud::IOffset::Create(p, MathLib::Vec2f{10, 5}); }, MakeBox(0, 0, 100, 100), 10, 5, 100, 100},
        {"outside top", [](Probe* p) { return Hud::IFrame::CreateOutsideTop(p); }, MakeBox(100, 100, 300, 200), 100, 80, 300, 100},
        {"fixed size", [](Probe* p) { return Hud::IFrame::Create(p, MathLib::Vec2f{64, 32}); }, MakeBox(10, 10, 300, 200), 10, 10, 74, 42},
        {"positions far, centre", [](Probe* p) { return Hud::IFrame::Create(p, Hud::IFrame::POSITION_FAR, Hud::IFrame::POSITION_CENTRE); }, MakeBox(100, 100, 300, 200), 270, 140, 300, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width and height differ so that a rule applied to the wrong axis gives wrong numbers.
        Probe* probe = new Probe(30, 20);
        Hud::IElement* e = c.make(probe);
        e->PreRender(c.given);
        // Fatal, because the next line indexes boxes[0]; it also shows that the wrapper drew its
        // child exactly once.
        ASSERT_EQ(1u, probe->boxes.size());
        ExpectRect(probe->boxes[0], c.l, c.t, c.r, c.b);
        // A wrapper has to pass on all three calls, not just PreRender: the time step must arrive
        // unchanged and PostRender once, or a wrapped sprite would not be hidden again after the
        // frame.
        e->Update(0.5f);
        e->PostRender();
        EXPECT_EQ(0.5f, probe->updated);
        EXPECT_EQ(1, probe->posts);
        // The probe was handed to the wrapper and is not deleted here, so its records have to be
        // read before this line.
        delete e;
    }
}

TEST(HudLayout, PairsDepthsSizesAndQueries) {
    Probe *a = new Probe(30, 20), *b = new Probe(50, 10);
    Hud::IFrame* lr = Hud::IFrame::CreateLeftRight(a, b, 4);
    // Along the pair's axis the sizes and the gap add up, 30 + 4 + 50 = 84; across it the larger
    // one counts, 20 rather than 10.
    EXPECT_FLOAT_EQ(84, lr->GetSize().x);
    EXPECT_FLOAT_EQ(20, lr->GetSize().y);
    // The left element gets its own width, 0 to 30. The right one starts after the gap at 34 and
    // takes all that remains up to 200, not just its own 50. Both get the full height.
    lr->PreRender(MakeBox(0, 0, 200, 100));
    ExpectRect(a->boxes[0], 0, 0, 30, 100);
    ExpectRect(b->boxes[0], 34, 0, 200, 100);
    delete lr;
    Probe *c = new Probe(30, 20), *d = new Probe(50, 10);
    Hud::IFrame* tb = Hud::IFrame::CreateTopBottom(c, d, 4);
    // The same rule turned on its side: the width is the larger of 30 and 50, the height 20 + 4 +
    // 10 = 34.
    EXPECT_FLOAT_EQ(50, tb->GetSize().x);
    EXPECT_FLOAT_EQ(34, tb->GetSize().y);
    delete tb;
    // Front and back halves of the depth range, nested once more.
    Probe *ff = new Probe, *fb = new Probe, *back = new Probe;
    Hud::IElement* fbe = Hud::IElement::CreateFrontBack(Hud::IElement::CreateFrontBack(ff, fb), back);
    // A larger depth lies further in front. The outer pair gives its front half 0.5 to 1 and its
    // back half 0 to 0.5; the inner pair splits the front half again, so ff gets 0.75 to 1 and fb
    // starts at 0.5.
    fbe->PreRender(MakeBox(0, 0, 1, 1, 0, 1));
    EXPECT_FLOAT_EQ(0.75f, ff->boxes[0].depthNear);
    EXPECT_FLOAT_EQ(1.0f, ff->boxes[0].depthFar);
    EXPECT_FLOAT_EQ(0.5f, fb->boxes[0].depthNear);
    EXPECT_FLOAT_EQ(0.0f, back->boxes[0].depthNear);
    EXPECT_FLOAT_EQ(0.5f, back->boxes[0].depthFar);
    // The pair made through IElement reports no frame even though its children are frames, unlike
    // the left/right and top/bottom pairs, which have a size.
    EXPECT_EQ(nullptr, fbe->GetFrameInterface());
    delete fbe;
    // (0, 0) positions return the element itself.
    Probe* same = new Probe;
    // Near on both axes needs no wrapper, so there is no second object to delete; the same probe
    // goes on to be the marginer's child.
    EXPECT_EQ(static_cast<Hud::IElement*>(same), Hud::IFrame::Create(same, Hud::IFrame::POSITION_NEAR, Hud::IFrame::POSITION_NEAR));
    // A marginer is a frame only around a frame; its size adds the margins.
    Hud::IMarginer* m = Hud::IMarginer::Create(same, 1, 2, 3, 4);
    ASSERT_NE(nullptr, m->GetFrameInterface());
    // The size is set after the marginer was made, so the marginer must ask its child each time
    // and not keep an old size. The sums also show the argument order: the first two margins are
    // horizontal, 10 + 1 + 2 = 13, the last two vertical, 10 + 3 + 4 = 17.
    same->size = MathLib::Vec2f{10, 10};
    EXPECT_FLOAT_EQ(13, m->GetFrameInterface()->GetSize().x);
    EXPECT_FLOAT_EQ(17, m->GetFrameInterface()->GetSize().y);
    delete m;
    Hud::IMarginer* plain = Hud::IMarginer::Create(new Plain, 1, 2, 3, 4);
    EXPECT_EQ(nullptr, plain->GetFrameInterface());
    delete plain;
    // A snapper around a non-frame places it at the near edge with size 0.
    Plain* p = new Plain;
    Hud::IFrame* snap = Hud::IFrame::CreateSnapRight(p);
    snap->PreRender(MakeBox(0, 0, 100, 100));
    // With a width of 0 the left edge lands on the right one, 100 − 0 = 100, and the child gets an
    // empty rectangle.
    ExpectRect(p->boxes[0], 100, 0, 100, 100);
    delete snap;
    // Composites pass the same rectangle to every child and skip null.
    Probe *x = new Probe, *y = new Probe;
    Hud::IComposite* comp = Hud::IComposite::Create(x, nullptr, y);
    // The null between x and y must not end the walk over the children, or y would get no
    // rectangle and the index below would be out of range.
    comp->PreRender(MakeBox(1, 2, 3, 4));
    ExpectRect(x->boxes[0], 1, 2, 3, 4);
    ExpectRect(y->boxes[0], 1, 2, 3, 4);
    EXPECT_EQ(nullptr, comp->GetFrameInterface());
    delete comp;
}

struct RecordingGraphic : IHUDGraphic {
    float x[4] = {}, y[4] = {}, u[4] = {}, v[4] = {};
    MathLib::Vec4f colour{};
    // Starts as true, so that finding false later proves that the sprite itself hid its graphic.
    bool visible = true;
    float priority = -1;
    void SetVertexPosition(int i, float px, float py) override { x[i] = px, y[i] = py; }
    // Not recorded: the sprite tests read the quad from the single vertices.
    void SetQuad(float, float, float, float) override {}
    void SetVertexUV(int i, float pu, float pv) override { u[i] = pu, v[i] = pv; }
    void SetColour(const MathLib::Vec4f& c) override { colour = c; }
    void SetVisibility(bool on) override { visible = on; }
    void SetPriorityOrder(float p) override { priority = p; }
};

TEST(HudSprites, SpritePlacesItsQuad) {
    MathLib::Vec2f natural, texture;
    // The folders are in capitals here and in mixed case further down, yet both spellings find the
    // image, so the lookup must not depend on case.
    ASSERT_TRUE(Hud::GetSizes("HUD\\AUTOGEN\\blend_alpha\\ammo_bg.shader", natural, texture));
    EXPECT_EQ(29.0f, natural.x);
    EXPECT_EQ(64.0f, texture.y);
    int rows = 0;
    Hud::HudImageSizes(rows);
    // Pins the number of rows in the size table; adding or removing an image means changing this
    // number too.
    EXPECT_EQ(85, rows);
    EXPECT_TRUE(Hud::GetSizes("Hud\\autogen\\blend_alpha\\hudface_dmitrov.shader", natural, texture));
    auto* graphic = new RecordingGraphic;
    // The lookup of the other image has overwritten both sizes, so those of ammo_bg are fetched
    // again before the sprite is built from them.
    Hud::GetSizes("Hud\\autogen\\blend_alpha\\ammo_bg.shader", natural, texture);
    Hud::ColouredSprite sprite(graphic, natural, texture);
    EXPECT_FALSE(graphic->visible); // made hidden
    // The fractions test the snapping to pixels: 100.7 drops to 100 and moves back half a pixel to
    // 99.5, and 50.2 becomes 49.5 in the same way. The far edges at 400 must not stretch the
    // sprite, which keeps its natural 29 × 59.
    Box b = MakeBox(100.7f, 50.2f, 400, 400, 0.2f, 0.6f);
    b.colour = MathLib::Vec4f{1, 0.5f, 0.25f, 1};
    sprite.PreRender(b);
    // Vertices run top left, top right, bottom left, bottom right. The right edge is 99.5 + 29 =
    // 128.5, the bottom one 49.5 + 59 = 108.5.
    const float xs[4] = {99.5f, 128.5f, 99.5f, 128.5f}, ys[4] = {49.5f, 49.5f, 108.5f, 108.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(xs[i], graphic->x[i]) << i;
        EXPECT_EQ(ys[i], graphic->y[i]) << i;
    }
    // The image fills only part of its 32 × 64 texture, so the far UVs stop at 29/32 and 59/64;
    // going on to 1 would show the unused border.
    EXPECT_FLOAT_EQ(29.0f / 32.0f, graphic->u[3]);
    EXPECT_FLOAT_EQ(59.0f / 64.0f, graphic->v[3]);
    EXPECT_FLOAT_EQ(0.4f, graphic->priority);
    EXPECT_EQ(0.5f, graphic->colour.y);
    EXPECT_TRUE(graphic->visible);
    sprite.PostRender();
    EXPECT_FALSE(graphic->visible);
    // Sizes are rounded to whole pixels with a half going up: 10.4 becomes 10 and 10.5 becomes 11.
    sprite.SetSize(MathLib::Vec2f{10.4f, 10.5f});
    EXPECT_EQ(10.0f, sprite.GetSize().x);
    EXPECT_EQ(11.0f, sprite.GetSize().y);
    // A texture of no size gives UV 0.
    auto* flat = new RecordingGraphic;
    // Dividing the natural 8 by a texture size of 0 would give infinity, so this case needs its
    // own branch.
    Hud::ColouredSprite none(flat, MathLib::Vec2f{8, 8}, MathLib::Vec2f{0, 0});
    none.PreRender(b);
    EXPECT_EQ(0.0f, flat->u[3]);
}

TEST(HudSprites, RemapsStripsVariantsFadesAndTints) {
    // Remaps take the inner sprite's natural corners through their indices.
    struct Remap {
        Hud::ISprite* (*make)(Hud::ISprite*);
        float u0, v0; // texel corner of vertex 0
    } remaps[] = {{Hud::ISprite::CreateFlipX, 29, 0}, {Hud::ISprite::CreateFlipY, 0, 59},
                  {Hud::ISprite::CreateRotate90, 0, 59}, {Hud::ISprite::CreateRotate270, 29, 0}};
    for (const Remap& r : remaps) {
        auto* inner = new Hud::ColouredSprite(new RecordingGraphic, MathLib::Vec2f{29, 59}, MathLib::Vec2f{32, 64});
        Hud::ISprite* s = r.make(inner);
        // The corners are read from the inner sprite without drawing anything: the wrapper
        // rewrites them when it is made. An untouched sprite would have (0, 0) at vertex 0.
        EXPECT_EQ(r.u0, inner->corners[0].x);
        EXPECT_EQ(r.v0, inner->corners[0].y);
        delete s;
    }
    // Slice 3 of a strip of ten 10-texel segments.
    Hud::IMulti* strip = Hud::IMulti::CreateHorizontalSegmented("Hud\\autogen\\blend_alpha\\ammo_numbers.shader", 10, 10);
    strip->SetVariant(3);
    // A step of 0 s is enough: choosing the slice takes no time, but the corners are read only
    // after an Update.
    strip->Update(0);
    // The casts are unchecked and hold only while a strip made from a material name is a
    // HorizontalSegmentedMulti around a ColouredSprite. Change that and this line has to change
    // with it.
    auto* sprite = static_cast<Hud::ColouredSprite*>(static_cast<Hud::HorizontalSegmentedMulti*>(strip)->element);
    // Slice 3 starts at 3 × 10 = 30 and ends at 40; it takes the full height of the image, 14.
    EXPECT_EQ(30.0f, sprite->corners[0].x);
    EXPECT_EQ(40.0f, sprite->corners[3].x);
    EXPECT_EQ(14.0f, sprite->corners[3].y);
    ASSERT_NE(nullptr, strip->GetFrameInterface());
    EXPECT_EQ(10.0f, strip->GetFrameInterface()->GetSize().x);
    EXPECT_EQ(14.0f, strip->GetFrameInterface()->GetSize().y);
    strip->SetVariant(10); // outside: variant 0
    strip->Update(0);
    // The earlier pointer is still good because the strip moves the corners of one sprite and does
    // not make a new one for each variant.
    EXPECT_EQ(0.0f, sprite->corners[0].x);
    delete strip;
    // Over an element without a sprite a strip sets nothing.
    Hud::IMulti* bare = Hud::IMulti::CreateHorizontalSegmented(new Probe, 4, 8);
    bare->Update(0.1f);
    delete bare;
    // A multi of a material and a null name: variant 1 is the empty sprite.
    const char* names[] = {"Hud\\autogen\\blend_alpha\\ammo_bg.shader", nullptr};
    Hud::IMulti* multi = Hud::IMulti::Create(names, 2);
    // Variant 0 is current before any SetVariant, hence the width of ammo_bg.
    EXPECT_EQ(29.0f, multi->GetFrameInterface()->GetSize().x);
    multi->SetVariant(1);
    EXPECT_EQ(0.0f, multi->GetFrameInterface()->GetSize().x);
    multi->PreRender(MakeBox(0, 0, 10, 10));
    delete multi;
    Hud::IMulti* empty = Hud::IMulti::Create(nullptr, 0);
    // With no variants there is no current element, so each call has to cope with that by itself.
    empty->Update(0.1f);
    empty->PreRender(MakeBox(0, 0, 1, 1));
    EXPECT_EQ(nullptr, empty->GetFrameInterface());
    delete empty;

    // Fades: smooth from 1 to 0 at speed 0.5 in steps of 0.1 s.
    Probe* inside = new Probe(5, 5);
    Hud::IFading* fade = Hud::IFading::Create(inside, 1.0f, MathLib::Vec3f{1, 1, 1}, 0.5f);
    fade->SetIntensity(0.0f, Hud::IFading::FADE_SMOOTH);
    // Each step of 0.1 s moves the intensity by 0.4. The third would go from 0.2 to −0.2 and stops
    // at the target instead.
    const float want[] = {0.6f, 0.2f, 0.0f};
    for (float w : want) {
        fade->Update(0.1f);
        EXPECT_NEAR(w, fade->GetIntensity(), 1e-6f);
    }
    // The step that arrives leaves the mode alone; the next Update finds the target reached and
    // switches to immediate.
    EXPECT_EQ(Hud::IFading::FADE_SMOOTH, static_cast<Hud::Fading*>(fade)->mode);
    fade->Update(0.1f);
    EXPECT_EQ(Hud::IFading::FADE_IMMEDIATE, static_cast<Hud::Fading*>(fade)->mode);
    // A flash high from 0.5 (target 1) towards 0.5: up to 1, back to 0.5.
    fade->SetIntensity(1.0f, Hud::IFading::FADE_IMMEDIATE);
    // Written straight into the field so that the target stays at 1. Going through SetIntensity
    // would make 0.5 the target, and the flash towards 0.5 would then be ignored as a repeat.
    static_cast<Hud::Fading*>(fade)->intensity = 0.5f;
    fade->SetIntensity(0.5f, Hud::IFading::FADE_FLASH_HIGH);
    float highest = 0;
    for (int i = 0; i < 20; ++i) {
        fade->Update(0.05f);
        // The end value alone would look the same without a flash, so the peak is kept as well.
        highest = std::max(highest, fade->GetIntensity());
    }
    EXPECT_EQ(1.0f, highest);
    EXPECT_FLOAT_EQ(0.5f, fade->GetIntensity());
    // The same target again changes nothing, not even the mode.
    fade->SetIntensity(0.5f, Hud::IFading::FADE_FLASH_LOW);
    EXPECT_NE(Hud::IFading::FADE_FLASH_LOW, static_cast<Hud::Fading*>(fade)->mode);
    // Speeds that never arrive become 1; NaN intensity is 0.
    for (float s : {0.0f, -2.0f, std::numeric_limits<float>::infinity()}) {
        fade->SetSpeed(s);
        EXPECT_EQ(1.0f, fade->GetSpeed());
    }
    fade->SetIntensity(std::numeric_limits<float>::quiet_NaN(), Hud::IFading::FADE_IMMEDIATE);
    EXPECT_EQ(0.0f, fade->GetIntensity());
    // The fade multiplies the colour's alpha; its frame is the child's.
    fade->SetIntensity(0.5f, Hud::IFading::FADE_IMMEDIATE);
    Hud::ITint* tint = Hud::ITint::Create(fade, MathLib::Vec4f{0.5f, 1, 1, 1});
    tint->PreRender(MakeBox(0, 0, 10, 10));
    // The tint's red of 0.5 and the fade's alpha of 0.5 reach the probe together, each leaving the
    // other's channel alone.
    EXPECT_FLOAT_EQ(0.5f, inside->boxes.back().colour.x);
    EXPECT_FLOAT_EQ(0.5f, inside->boxes.back().colour.w);
    // Queries pass through the chain to whoever can answer: the probe for the frame, the fade for
    // the fading interface.
    EXPECT_EQ(inside, tint->GetFrameInterface());
    EXPECT_EQ(fade, tint->GetFadingInterface());
    delete tint;
}

using HudTextFixture = hudtest::TextFixture;

TEST_F(HudTextFixture, HudTextsPrintThroughTheTextManager) {
    // Set before the first text is made, since texts measure and print through this global.
    pUniCode = text.get();
    Hud::IText* t = Hud::IText::Create("Hi");
    EXPECT_FLOAT_EQ(20.0f, t->GetFrameInterface()->GetSize().x);
    Box b = MakeBox(30, 40, 100, 100);
    b.colour = MathLib::Vec4f{1, 1, 1, 0.005f};
    t->PreRender(b); // too faint: nothing
    EXPECT_TRUE(triangles.quads.empty());
    b.colour = MathLib::Vec4f{1, 0, 0, 1};
    t->PreRender(b);
    // One quad for each letter of "Hi".
    ASSERT_EQ(2u, triangles.quads.size());
    // The box starts at 30, left of the bound, so the text is pushed right to 48; the top at 40 is
    // kept. The colour word below has alpha in its top byte, then red.
    EXPECT_EQ(48.0f, triangles.quads[0].X()); // the default left bound
    EXPECT_EQ(40.0f, triangles.quads[0].Y());
    EXPECT_EQ(0xFFFF0000u, triangles.quads[0].Colour());
    EXPECT_EQ(2, text->GetFont());
    delete t;
    Hud::IElement* id = Hud::IElement::CreateUnicode(hudtest::kGlobalOnly);
    EXPECT_FLOAT_EQ(60.0f, id->GetFrameInterface()->GetSize().x);
    delete id;
    Hud::IElement* unknown = Hud::IElement::CreateUnicode(0xDEAD);
    // An unknown id still gives an element with a frame, but its width is −1 and not 0.
    EXPECT_FLOAT_EQ(-1.0f, unknown->GetFrameInterface()->GetSize().x);
    delete unknown;
}

} // namespace
