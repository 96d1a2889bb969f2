// The HUD trees' leaves: sprites, variants, strips, fades, tints and texts.
#include "hud/HudSprites.h"

#include <strings.h>

#include <cmath>

#include "FrontEnd/Quads.h"
#include "Vorn/Render.h"
#include "core/DbgPrint.h"
#include "hud/HUDGraphic.h"
#include "hud/UniCode.h"

namespace Hud {

namespace {

// Natural size (from texel 0, 0) and texture size of every HUD image; the
// 23 radio portraits at the end.
const HudImageSize kSizes[] = {
    {"Hud\\autogen\\blend_alpha\\ammo_bg.shader", 29, 59, 32, 64},
    {"Hud\\autogen\\blend_alpha\\ammo_bg_dm.shader", 29, 29, 32, 32},
    {"Hud\\autogen\\blend_alpha\\ammo_numbers.shader", 100, 14, 128, 16},
    {"Hud\\autogen\\blend_alpha\\boolet_ass.shader", 15, 38, 16, 64},
    {"Hud\\autogen\\blend_alpha\\boolet_pis.shader", 14, 23, 16, 32},
    {"Hud\\autogen\\blend_alpha\\brak_t_l.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\brak_t_r.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\brak_b_l.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\brak_b_r.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\cant_operate_cross.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\damage_left.shader", 128, 128, 128, 128},
    {"Hud\\autogen\\blend_alpha\\damage_centre.shader", 128, 128, 128, 128},
    {"Hud\\autogen\\blend_alpha\\health_1.shader", 16, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\health_2.shader", 16, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\health_3.shader", 16, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\health_bg_left.shader", 34, 17, 64, 32},
    {"Hud\\autogen\\blend_alpha\\health_bg_middle.shader", 18, 17, 32, 32},
    {"Hud\\autogen\\blend_alpha\\health_bg_right.shader", 26, 17, 32, 32},
    {"Hud\\autogen\\blend_alpha\\health_s1.shader", 13, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\health_s2.shader", 13, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\health_s3.shader", 13, 9, 16, 16},
    {"Hud\\autogen\\blend_alpha\\icon_bomb.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\icon_cuffs.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\icon_door.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\icon_hack.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\icon_medic.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\icon_operate.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\icon_peek_open.shader", 128, 64, 128, 64},
    {"Hud\\autogen\\blend_alpha\\icon_grenade_open.shader", 128, 64, 128, 64},
    {"Hud\\autogen\\blend_alpha\\nade_frag.shader", 28, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\plain_white.shader", 8, 8, 8, 8},
    {"Hud\\autogen\\blend_alpha\\shad_on.shader", 55, 19, 64, 32},
    {"Hud\\autogen\\blend_alpha\\shad_off.shader", 55, 19, 64, 32},
    {"Hud\\autogen\\blend_alpha\\sniper_top.shader", 92, 100, 128, 128},
    {"Hud\\autogen\\blend_alpha\\tech_snip_bottom.shader", 92, 15, 128, 32},
    {"Hud\\autogen\\blend_alpha\\tech_top.shader", 92, 100, 128, 128},
    {"Hud\\autogen\\blend_alpha\\timer_bg.shader", 112, 25, 128, 32},
    {"Hud\\autogen\\blend_alpha\\timer_numbers_big.shader", 240, 20, 256, 32},
    {"Hud\\autogen\\blend_alpha\\timer_numbers_small.shader", 120, 15, 128, 16},
    {"HUD\\autogen\\blend_add\\TimerBar-Inside.shader", 92, 8, 128, 8},
    {"HUD\\autogen\\blend_add\\TimerBar.shader", 96, 12, 128, 16},
    {"Hud\\autogen\\blend_alpha\\enterclear1.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\enterclear2.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\enterclear3.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\box1.shader", 32, 32, 32, 32},
    {"HUD\\autogen\\blend_alpha\\CCTV1.shader", 32, 32, 32, 32},
    {"HUD\\autogen\\blend_alpha\\CCTV2.shader", 32, 32, 32, 32},
    {"HUD\\autogen\\blend_alpha\\CCTV3.shader", 32, 32, 32, 32},
    {"HUD\\autogen\\blend_alpha\\CCTV4.shader", 32, 32, 32, 32},
    {"HUD\\autogen\\blend_add\\whitelight.shader", 32, 32, 32, 32},
    {"Hud\\autogen\\blend_alpha\\sniper_scope_1-4.shader", 320, 240, 512, 256},
    {"Hud\\autogen\\blend_alpha\\binac_1-4.shader", 320, 240, 512, 256},
    {"Hud\\autogen\\blend_alpha\\Scope_M.shader", 16, 16, 16, 16},
    {"Hud\\autogen\\blend_alpha\\Scope_+.shader", 16, 16, 16, 16},
    {"Hud\\autogen\\blend_alpha\\Scope_-.shader", 16, 16, 16, 16},
    {"Hud\\autogen\\blend_alpha\\cross_pistol.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\cross_ass_rifle.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\cross_shotgun.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\cross_sniper.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\cross_mac_gun.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\aim_dont.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\cross_dot.shader", 64, 64, 64, 64},
    {"Hud\\autogen\\blend_alpha\\hudface_harrow.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_r_garnet.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_brasko.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_oic_durand.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_quill.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_rus_pilot.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_valdor.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_fenwick.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_seals_pilot.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_vexa_pilot.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_hollis.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_tremaine.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_tolvarde.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_host_m.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_host_f.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_street_gang.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_drug_gang.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_winter_gang.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_komando_gang.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_rto1.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_pendry.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_corbin.shader", 92, 115, 128, 128},
    {"Hud\\autogen\\blend_alpha\\hudface_dmitrov.shader", 92, 115, 128, 128},
};

// Halves round upward, also below zero: 2.5 gives 3 and -2.5 gives -2.
float Round(float v) {
    return std::floor(v + 0.5f);
}

MathLib::Vec2f RoundVec(const MathLib::Vec2f& v) {
    return MathLib::Vec2f{Round(v.x), Round(v.y)};
}

// Multiplies component by component, so white with alpha 1 leaves a colour unchanged.
MathLib::Vec4f Times(const MathLib::Vec4f& a, const MathLib::Vec4f& b) {
    return MathLib::Vec4f{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

} // namespace

// Hands out the static table itself, so the caller must not free it.
const HudImageSize* HudImageSizes(int& count) {
    count = static_cast<int>(sizeof kSizes / sizeof kSizes[0]);
    return kSizes;
}

// Searches the table from the top, ignoring case because the rows mix "Hud" and "HUD". Both
// outputs are written on failure too, as zero sizes, so a caller that ignores the result still has
// defined values. A null name matches no row.
bool GetSizes(const char* material, MathLib::Vec2f& natural, MathLib::Vec2f& texture) {
    for (const HudImageSize& row : kSizes)
        if (material && ::strcasecmp(row.material, material) == 0) {
            natural = MathLib::Vec2f{row.width, row.height};
            texture = MathLib::Vec2f{row.textureWidth, row.textureHeight};
            return true;
        }
    natural = MathLib::Vec2f{0.0f, 0.0f};
    texture = MathLib::Vec2f{0.0f, 0.0f};
    DbgPrint("WARNING: HudGlobals::GetSizes: Could not get sizes for shader \"%s\".\n", material ? material : "");
    return false;
}

// ---- sprites --------------------------------------------------------------------------

ColouredSprite::ColouredSprite(IHUDGraphic* graphic, const MathLib::Vec2f& natural, const MathLib::Vec2f& texture)
    : graphic(graphic), naturalSize(natural), textureSize(texture), size(natural) {
    // Corners are kept in texels, in the graphic's vertex order, and become UVs only in PreRender.
    // An image of 29 x 59 in a 32 x 64 texture ends at u 29/32 and v 59/64, which leaves the
    // texture's padding out.
    corners[0] = MathLib::Vec2f{0.0f, 0.0f};
    corners[1] = MathLib::Vec2f{natural.x, 0.0f};
    corners[2] = MathLib::Vec2f{0.0f, natural.y};
    corners[3] = MathLib::Vec2f{natural.x, natural.y};
    // Stays hidden until the first PreRender has given it a position and colour.
    if (graphic) graphic->SetVisibility(false);
}

ColouredSprite::~ColouredSprite() {
    // The sprite owns the graphic passed to its constructor.
    delete graphic;
}

void ColouredSprite::SetSize(const MathLib::Vec2f& s) {
    // Whole pixels keep the right and bottom edges on the same half-pixel offset that PreRender
    // gives the left and top.
    size = RoundVec(s);
}

void ColouredSprite::SetTextureUv(const MathLib::Vec2f& c0, const MathLib::Vec2f& c1, const MathLib::Vec2f& c2,
                                  const MathLib::Vec2f& c3) {
    // The arguments are texels, not 0 to 1 coordinates; rounding would reduce such fractions to 0
    // or 1.
    corners[0] = RoundVec(c0);
    corners[1] = RoundVec(c1);
    corners[2] = RoundVec(c2);
    corners[3] = RoundVec(c3);
}

void ColouredSprite::PreRender(const Box& box) {
    if (!graphic) return;
    // A sprite faded to nothing is not sent: it would change no pixel but
    // the display's dither, and the hidden parts of a HUD are many.
    if (!(box.colour.w > 0.0f)) {
        // The test above is written as "not greater than" so that a NaN alpha hides the sprite as
        // well.
        graphic->SetVisibility(false);
        return;
    }
    graphic->SetColour(box.colour);
    // Only the box's left and top are used; the extent is the sprite's own size, so a wider box
    // does not stretch it. The floor comes before the half-pixel shift: a left of 10.7 becomes
    // 9.5, and a width of 29 then ends at 38.5.
    const float x0 = std::floor(box.left) - 0.5f, y0 = std::floor(box.top) - 0.5f;
    const float x1 = x0 + size.x, y1 = y0 + size.y;
    graphic->SetVertexPosition(0, x0, y0);
    graphic->SetVertexPosition(1, x1, y0);
    graphic->SetVertexPosition(2, x0, y1);
    graphic->SetVertexPosition(3, x1, y1);
    for (int i = 0; i < 4; ++i) {
        // A texture of no size gives UV 0.
        const float u = textureSize.x != 0.0f ? corners[i].x / textureSize.x : 0.0f;
        const float v = textureSize.y != 0.0f ? corners[i].y / textureSize.y : 0.0f;
        graphic->SetVertexUV(i, u, v);
    }
    // The middle of the depth range becomes the priority. A front and back pair sharing 0 to 1
    // thus gets 0.75 and 0.25.
    graphic->SetPriorityOrder((box.depthNear + box.depthFar) / 2.0f);
    // Shown only once position, UVs, colour and priority are all set for this pass.
    graphic->SetVisibility(true);
}

void ColouredSprite::PostRender() {
    // Hiding after each pass means a sprite shows only if PreRender reached it this time. A parent
    // can therefore drop a child simply by not calling its PreRender.
    if (graphic) graphic->SetVisibility(false);
}

// Entry i of the index list names which incoming corner is passed on as the inner sprite's corner
// i. The indices must lie between 0 and 3, as they are used unchecked on a four-entry array.
RemapUvSprite::RemapUvSprite(ISprite* inner, int i0, int i1, int i2, int i3) : inner(inner), index{i0, i1, i2, i3} {
    if (!inner) return;
    // The natural corners once through the indices, so the remapped image
    // shows at once.
    const MathLib::Vec2f n = inner->GetNaturalSize();
    SetTextureUv(MathLib::Vec2f{0.0f, 0.0f}, MathLib::Vec2f{n.x, 0.0f}, MathLib::Vec2f{0.0f, n.y}, n);
}

MathLib::Vec2f RemapUvSprite::GetSize() {
    return inner ? inner->GetSize() : MathLib::Vec2f{0.0f, 0.0f};
}

MathLib::Vec2f RemapUvSprite::GetNaturalSize() {
    return inner ? inner->GetNaturalSize() : MathLib::Vec2f{0.0f, 0.0f};
}

void RemapUvSprite::SetTextureUv(const MathLib::Vec2f& c0, const MathLib::Vec2f& c1, const MathLib::Vec2f& c2,
                                 const MathLib::Vec2f& c3) {
    if (!inner) return;
    const MathLib::Vec2f c[4] = {c0, c1, c2, c3};
    // The reordered corners go through the inner sprite's own SetTextureUv, so wrappers combine:
    // one horizontal flip around another restores the original image.
    inner->SetTextureUv(c[index[0]], c[index[1]], c[index[2]], c[index[3]]);
}

ISprite* ISprite::Create(const char* material) {
    MathLib::Vec2f natural, texture;
    // The result is ignored on purpose of the zero sizes: an unknown material still yields a
    // sprite, 0 x 0 in size, and never a null pointer.
    GetSizes(material, natural, texture);
    return new ColouredSprite(IHUDGraphic::Create(material), natural, texture);
}

ISprite* ISprite::Create(const char* material, const MathLib::Vec2f& size) {
    ISprite* s = Create(material);
    // Changes the drawn size only. The texture corners keep the natural size, so a 32 x 32 image
    // given 64 x 64 is stretched to double.
    s->SetSize(size);
    return s;
}

// With corners numbered top left, top right, bottom left, bottom right, the list 1, 0, 3, 2 swaps
// left and right, and 2, 3, 0, 1 below swaps top and bottom.
ISprite* ISprite::CreateFlipX(ISprite* sprite) { return new RemapUvSprite(sprite, 1, 0, 3, 2); }
ISprite* ISprite::CreateFlipY(ISprite* sprite) { return new RemapUvSprite(sprite, 2, 3, 0, 1); }
// The screen's top left shows the image's bottom left and its top right the image's top left, a
// clockwise quarter turn. The next one turns the other way. Neither swaps width and height, so an
// image that is not square is stretched into its unturned size.
ISprite* ISprite::CreateRotate90(ISprite* sprite) { return new RemapUvSprite(sprite, 2, 0, 3, 1); }
ISprite* ISprite::CreateRotate270(ISprite* sprite) { return new RemapUvSprite(sprite, 1, 3, 0, 2); }

// ---- tints and fades -------------------------------------------------------------------

ITint* ITint::Create(IElement* element, const MathLib::Vec4f& colour) {
    return new Tint(element, colour);
}

void Tint::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    // Tints multiply down the tree: an alpha of 0.5 inside another of 0.5 reaches the leaf as
    // 0.25. Only the copy changes, so siblings keep the parent's colour.
    b.colour = Times(box.colour, colour);
    child->PreRender(b);
}

IFading* IFading::Create(const char* material, float intensity, const MathLib::Vec3f& colour, float speed) {
    return new Fading(ISprite::Create(material), intensity, colour, speed);
}

IFading* IFading::Create(IElement* element, float intensity, const MathLib::Vec3f& colour, float speed) {
    return new Fading(element, intensity, colour, speed);
}

// Target equals intensity at the start, so no fade is pending. The speed goes through SetSpeed so
// that the constructor follows the same rule for bad values.
Fading::Fading(IElement* child, float intensity, const MathLib::Vec3f& colour, float speed)
    : child(child), colour(colour), intensity(intensity), target(intensity), speed(1.0f) {
    SetSpeed(speed);
}

void Fading::SetSpeed(float s) {
    // No speed, a negative one (which never arrives) or not a number: 1.
    speed = std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

void Fading::SetIntensity(float v, Mode m) {
    if (!(v > 0.0f)) v = 0.0f; // NaN too
    if (v > 1.0f) v = 1.0f;
    // Asking again for the current target returns before the mode is touched, so a caller may
    // repeat the request every frame without restarting a flash.
    if (v == target) return;
    target = v;
    mode = m;
    // An immediate change takes effect here, without waiting for the next Update.
    if (mode == FADE_IMMEDIATE) intensity = v;
}

void Fading::Update(float dt) {
    // Speed is a divisor, so a larger value fades more slowly: a dt of 0.25 moves the intensity by
    // 0.5 at speed 1 and by 0.25 at speed 2. SetSpeed keeps it above zero for this division.
    const float step = 2.0f * dt / speed;
    switch (mode) {
    case FADE_IMMEDIATE:
        intensity = target;
        break;
    case FADE_SMOOTH:
        // The exact comparison works because the steps below clamp to the target itself: 0.9 plus
        // a step of 0.2 towards 1 gives exactly 1, and the next Update settles here.
        if (intensity == target) {
            mode = FADE_IMMEDIATE;
        } else if (intensity < target) {
            intensity += step;
            if (intensity > target) intensity = target;
        } else {
            intensity -= step;
            if (intensity < target) intensity = target;
        }
        break;
    // A flash first runs to full intensity whatever the target is, then hands over to the smooth
    // fade. From 0.2 with a target of 0.5 it climbs to 1 and then falls back to 0.5.
    case FADE_FLASH_HIGH:
        intensity += step;
        if (intensity >= 1.0f) {
            intensity = 1.0f;
            mode = FADE_SMOOTH;
        }
        break;
    // The mirror case: down to 0 first, then smoothly up to the target.
    case FADE_FLASH_LOW:
        intensity -= step;
        if (intensity <= 0.0f) {
            intensity = 0.0f;
            mode = FADE_SMOOTH;
        }
        break;
    }
    if (child) child->Update(dt);
}

void Fading::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    // The intensity acts as alpha, so at 0 a sprite below is hidden altogether.
    b.colour = Times(box.colour, MathLib::Vec4f{colour.x, colour.y, colour.z, intensity});
    child->PreRender(b);
}

// ---- variants and strips ---------------------------------------------------------------

IMulti* IMulti::Create(const char** materials, int count) {
    if (count < 0) count = 0;
    // At least one slot is allocated even for a count of 0. The Multi takes over both the array
    // and its elements.
    IElement** variants = new IElement*[count > 0 ? count : 1];
    // A null name gets a NullSprite in its slot, so the later variants keep their index.
    for (int i = 0; i < count; ++i)
        variants[i] = materials && materials[i] ? static_cast<IElement*>(ISprite::Create(materials[i]))
                                                : static_cast<IElement*>(new NullSprite);
    return new Multi(variants, count);
}

Multi::~Multi() {
    for (int i = 0; i < count; ++i) delete variants[i];
    delete[] variants;
}

void Multi::Update(float dt) {
    // Every variant is updated, not just the selected one, so a fade in an unselected variant
    // keeps running.
    for (int i = 0; i < count; ++i)
        if (variants[i]) variants[i]->Update(dt);
}

void Multi::PreRender(const Box& box) {
    // An index at or beyond the count draws nothing.
    if (current < count && variants[current]) variants[current]->PreRender(box);
}

void Multi::PostRender() {
    // Goes to the variant selected now, so the selection must not change between PreRender and
    // PostRender; otherwise the variant that was shown would not be hidden.
    if (current < count && variants[current]) variants[current]->PostRender();
}

IFrame* Multi::GetFrameInterface() {
    // The answer follows the selection, so a pointer fetched before a switch still belongs to the
    // earlier variant. The same holds for the fading side below.
    return current < count && variants[current] ? variants[current]->GetFrameInterface() : nullptr;
}

IFading* Multi::GetFadingInterface() {
    return current < count && variants[current] ? variants[current]->GetFadingInterface() : nullptr;
}

IMulti* IMulti::CreateHorizontalSegmented(const char* material, int count, float segmentWidth) {
    return new HorizontalSegmentedMulti(ISprite::Create(material), count, segmentWidth);
}

IMulti* IMulti::CreateHorizontalSegmented(IElement* element, int count, float segmentWidth) {
    return new HorizontalSegmentedMulti(element, count, segmentWidth);
}

// Selects one cell of a horizontal strip by moving the sprite's texture corners: variant 3 at a
// segment width of 10 covers texels 30 to 40. This happens here and not in PreRender, so a new
// variant shows only after the next Update.
void HorizontalSegmentedMulti::Update(float dt) {
    ISprite* sprite = element ? element->GetSpriteInterface() : nullptr;
    if (sprite) {
        const float w = segmentWidth, h = sprite->GetNaturalSize().y;
        const float x = w * static_cast<float>(variant);
        sprite->SetTextureUv(MathLib::Vec2f{x, 0.0f}, MathLib::Vec2f{x + w, 0.0f}, MathLib::Vec2f{x, h},
                             MathLib::Vec2f{x + w, h});
        // Width becomes one segment while the height is read back from the sprite, so a height set
        // on it earlier is kept.
        sprite->SetSize(GetSize());
    }
    if (element) element->Update(dt);
}

MathLib::Vec2f HorizontalSegmentedMulti::GetSize() {
    // An element without a sprite side still reports the segment width, with height 0.
    ISprite* sprite = element ? element->GetSpriteInterface() : nullptr;
    return MathLib::Vec2f{segmentWidth, sprite ? sprite->GetSize().y : 0.0f};
}

// ---- texts -----------------------------------------------------------------------------

namespace {

// Sets up the text manager as every HUD text prints; false when the
// rectangle is (almost) transparent.
bool PrepareText(const IElement::Box& box) {
    if (!pUniCode || box.colour.w < 0.01f) return false;
    // The text manager and Quad_Z are shared, so the settings are made before each print and not
    // assumed to have lasted from the previous one.
    Quad_Z = 0.0f;
    pUniCode->SetMargin(0.0f, 640.0f, 0.0f, 480.0f);
    pUniCode->SetFont(2);
    pUniCode->SetColours(Vorn::Colour(box.colour).Word());
    return true;
}

} // namespace

IText* IText::Create(const char* text) {
    return new UnicodeText(text);
}

void UnicodeText::PreRender(const Box& box) {
    // The text is printed right here at the box's top left corner. Right and bottom are not read,
    // so the box itself neither wraps nor clips it.
    if (text && PrepareText(box)) pUniCode->Print(text, box.left, box.top, 0u, 0.0f);
}

MathLib::Vec2f UnicodeText::GetSize() {
    // The width is measured on each call, while the height is a fixed 12. Without a text manager
    // or a text the width is 0.
    return MathLib::Vec2f{pUniCode && text ? pUniCode->StringWidth(text, 1.0f) : 0.0f, 12.0f};
}

void UnicodeIndex::PreRender(const Box& box) {
    if (PrepareText(box)) pUniCode->Print(static_cast<TextId>(id), box.left, box.top, 0u, 0.0f);
}

} // namespace Hud

Hud::IElement* Hud::IElement::CreateUnicode(unsigned int id) {
    // Measured once and stored, so the text manager must already exist here for the element to
    // have a real width to align by.
    const float width = pUniCode ? pUniCode->StringWidth(static_cast<TextId>(id), 1.0f) : -1.0f;
    return new UnicodeIndex(id, MathLib::Vec2f{width * 1.0f, 12.0f});
}
