// The HUD trees' leaves and colour wrappers: textured quads sized from the
// HUD image table, mirrored and turned views of them, an empty placeholder,
// variants, slices of a strip image, fades with flashes, tints and texts.
#pragma once

#include "hud/HudLayout.h"

class IHUDGraphic;

namespace Hud {

// The drawn size and the part of the texture shown are set by separate calls. HudAgentOperateTimer
// changes only the size, while HudAgent changes both together to crop its portrait.
class ISprite : public IFrame {
public:
    // Tint and Fading pass this call on to their child, so code that holds only the outer element
    // still reaches the sprite inside. They answer null when they have no child.
    ISprite* GetSpriteInterface() override { return this; }
    virtual void SetSize(const MathLib::Vec2f& size) = 0;
    // Texel corners: top left, top right, bottom left, bottom right.
    virtual void SetTextureUv(const MathLib::Vec2f& topLeft, const MathLib::Vec2f& topRight,
                              const MathLib::Vec2f& bottomLeft, const MathLib::Vec2f& bottomRight) = 0;
    virtual MathLib::Vec2f GetNaturalSize() = 0;

    static ISprite* Create(const char* material);
    static ISprite* Create(const char* material, const MathLib::Vec2f& size);
    static ISprite* CreateFlipX(ISprite* sprite);
    static ISprite* CreateFlipY(ISprite* sprite);
    static ISprite* CreateRotate90(ISprite* sprite);
    static ISprite* CreateRotate270(ISprite* sprite);
};

class IFading : public IElement {
public:
    // The mode says how to get to the new intensity, and calls are chained: the squad menus first
    // set a start value with FADE_IMMEDIATE, then ask for 0 with FADE_FLASH_HIGH.
    enum Mode { FADE_IMMEDIATE = 0, FADE_SMOOTH = 1, FADE_FLASH_HIGH = 2, FADE_FLASH_LOW = 3 };
    // A fading answers for itself, whereas Tint asks its child. Of two nested fadings, a caller
    // therefore gets the outer one.
    IFading* GetFadingInterface() override { return this; }
    virtual void SetColour(const MathLib::Vec3f& colour) = 0;
    virtual void SetIntensity(float intensity, Mode mode) = 0;
    virtual float GetIntensity() = 0;
    virtual void SetSpeed(float speed) = 0;
    virtual float GetSpeed() = 0;

    static IFading* Create(const char* material, float intensity, const MathLib::Vec3f& colour, float speed);
    static IFading* Create(IElement* element, float intensity, const MathLib::Vec3f& colour, float speed);
};

class IMulti : public IElement {
public:
    // In both implementations below a number outside 0 to count - 1 selects variant 0, so a caller
    // that wants nothing drawn has to skip the drawing itself.
    virtual void SetVariant(int variant) = 0;
    virtual int GetNumVariants() = 0;
    virtual IMulti* GetMultiInterface() { return this; }

    // A sprite per name, an empty slot per null name.
    static IMulti* Create(const char** materials, int count);
    static IMulti* CreateHorizontalSegmented(const char* material, int count, float segmentWidth);
    static IMulti* CreateHorizontalSegmented(IElement* element, int count, float segmentWidth);
};

class ITint : public IElement {
public:
    virtual void SetColour(const MathLib::Vec4f& colour) = 0;
    static ITint* Create(IElement* element, const MathLib::Vec4f& colour);
};

class IText : public IElement {
public:
    // Stores the pointer; the caller keeps the text alive.
    virtual void SetText(const char* text) = 0;
    static IText* Create(const char* text);
};

// The HUD image sizes: natural and texture size of a material (case is
// ignored; the first match). False, with sizes 0, for a name not listed.
struct HudImageSize {
    const char* material;
    float width, height, textureWidth, textureHeight;
};
bool GetSizes(const char* material, MathLib::Vec2f& natural, MathLib::Vec2f& texture);
// The table's rows (85).
const HudImageSize* HudImageSizes(int& count);

// ---- the implementations -----------------------------------------------------------

class ColouredSprite : public ISprite {
public:
    ColouredSprite(IHUDGraphic* graphic, const MathLib::Vec2f& natural, const MathLib::Vec2f& texture);
    ~ColouredSprite() override;
    void Update(float) override {}
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override { return size; }
    void SetSize(const MathLib::Vec2f& s) override;
    void SetTextureUv(const MathLib::Vec2f& c0, const MathLib::Vec2f& c1, const MathLib::Vec2f& c2,
                      const MathLib::Vec2f& c3) override;
    MathLib::Vec2f GetNaturalSize() override { return naturalSize; }

    IHUDGraphic* graphic;
    // Kept apart from size, so a caller can work out a new size from it each frame without earlier
    // changes adding up.
    MathLib::Vec2f naturalSize;
    MathLib::Vec2f textureSize;
    MathLib::Vec2f size;
    // In the order of SetTextureUv: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    // RemapUvSprite takes four indexes for the same four places.
    MathLib::Vec2f corners[4];
};

// Mirrors or turns a sprite by reordering its texture corners: with the indexes 1, 0, 3, 2 the
// left and right corners change places. Drawing goes straight to the inner sprite, so the effect
// rests on the corners passed on earlier. The view deletes its inner sprite, which must therefore
// have no other owner.
class RemapUvSprite : public ISprite {
public:
    RemapUvSprite(ISprite* inner, int i0, int i1, int i2, int i3);
    ~RemapUvSprite() override { delete inner; }
    void Update(float dt) override { if (inner) inner->Update(dt); }
    void PreRender(const Box& box) override { if (inner) inner->PreRender(box); }
    void PostRender() override { if (inner) inner->PostRender(); }
    MathLib::Vec2f GetSize() override;
    void SetSize(const MathLib::Vec2f& s) override { if (inner) inner->SetSize(s); }
    void SetTextureUv(const MathLib::Vec2f& c0, const MathLib::Vec2f& c1, const MathLib::Vec2f& c2,
                      const MathLib::Vec2f& c3) override;
    MathLib::Vec2f GetNaturalSize() override;

    ISprite* inner;
    int index[4];
};

// Takes the sprite calls and does nothing, so it can fill a place in a tree without null tests by
// the caller. Its size stays 0 by 0 whatever SetSize is given.
class NullSprite : public ISprite {
public:
    void Update(float) override {}
    void PreRender(const Box&) override {}
    void PostRender() override {}
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{0.0f, 0.0f}; }
    void SetSize(const MathLib::Vec2f&) override {}
    void SetTextureUv(const MathLib::Vec2f&, const MathLib::Vec2f&, const MathLib::Vec2f&, const MathLib::Vec2f&) override {}
    MathLib::Vec2f GetNaturalSize() override { return MathLib::Vec2f{0.0f, 0.0f}; }
};

// Owns its child and passes the interface queries on to it, so adding a tint does not hide a
// sprite or fading underneath. The child may be null; the queries then answer null too.
class Tint : public ITint {
public:
    Tint(IElement* child, const MathLib::Vec4f& colour) : child(child), colour(colour) {}
    ~Tint() override { delete child; }
    void SetColour(const MathLib::Vec4f& c) override { colour = c; }
    void Update(float dt) override { if (child) child->Update(dt); }
    void PreRender(const Box& box) override;
    void PostRender() override { if (child) child->PostRender(); }
    IFrame* GetFrameInterface() override { return child ? child->GetFrameInterface() : nullptr; }
    ISprite* GetSpriteInterface() override { return child ? child->GetSpriteInterface() : nullptr; }
    IScalable* GetScalableInterface() override { return child ? child->GetScalableInterface() : nullptr; }
    IFading* GetFadingInterface() override { return child ? child->GetFadingInterface() : nullptr; }

    IElement* child;
    MathLib::Vec4f colour;
};

// Owns its child. The current intensity and the target are separate fields, and GetIntensity
// answers the current one, not the value last asked for.
class Fading : public IFading {
public:
    Fading(IElement* child, float intensity, const MathLib::Vec3f& colour, float speed);
    ~Fading() override { delete child; }
    // Leaves intensity, target and mode alone, so a word can be recoloured in the middle of a
    // fade.
    void SetColour(const MathLib::Vec3f& c) override { colour = c; }
    void SetIntensity(float intensity, Mode mode) override;
    float GetIntensity() override { return intensity; }
    void SetSpeed(float s) override;
    float GetSpeed() override { return speed; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override { if (child) child->PostRender(); }
    IFrame* GetFrameInterface() override { return child ? child->GetFrameInterface() : nullptr; }
    ISprite* GetSpriteInterface() override { return child ? child->GetSpriteInterface() : nullptr; }

    IElement* child;
    MathLib::Vec3f colour;
    float intensity;
    float target;
    Mode mode = FADE_IMMEDIATE;
    float speed;
};

class Multi : public IMulti {
public:
    Multi(IElement** variants, int count) : variants(variants), count(count) {}
    ~Multi() override;
    // With a count of 3, variant 2 is kept while 3 and -1 both become 0. The index is therefore
    // valid as long as there is at least one variant.
    void SetVariant(int v) override { current = v >= 0 && v < count ? v : 0; }
    int GetNumVariants() override { return count; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    IFrame* GetFrameInterface() override;
    IFading* GetFadingInterface() override;

    IElement** variants;
    int count;
    int current = 0;
};

// Uses a single element for all variants, where Multi holds one element for each. SetVariant only
// stores the number and PreRender hands the box on unchanged, so the slice has to be in place on
// the element before it is drawn.
class HorizontalSegmentedMulti : public IMulti {
public:
    // The frame only stores the pointer to this object here and does not call through it, so it
    // does not matter that construction is still going on.
    HorizontalSegmentedMulti(IElement* element, int count, float segmentWidth)
        : element(element), count(count), segmentWidth(segmentWidth), frame(this) {}
    ~HorizontalSegmentedMulti() override { delete element; }
    void SetVariant(int v) override { variant = v >= 0 && v < count ? v : 0; }
    int GetNumVariants() override { return count; }
    void Update(float dt) override;
    void PreRender(const Box& box) override { if (element) element->PreRender(box); }
    void PostRender() override { if (element) element->PostRender(); }
    // Points at a member, so it is valid only while this object lives and must not be deleted by
    // the caller.
    IFrame* GetFrameInterface() override { return &frame; }
    MathLib::Vec2f GetSize();

    IElement* element;
    int count;
    float segmentWidth;
    int variant = 0;

private:
    // IMulti is not a frame, so this member stands in as one and sends each call back to its
    // owner. A copied multi would hold a frame that still points at the original.
    struct FrameSide : IFrame {
        explicit FrameSide(HorizontalSegmentedMulti* owner) : owner(owner) {}
        void Update(float dt) override { owner->Update(dt); }
        void PreRender(const Box& box) override { owner->PreRender(box); }
        void PostRender() override { owner->PostRender(); }
        MathLib::Vec2f GetSize() override { return owner->GetSize(); }
        HorizontalSegmentedMulti* owner;
    } frame;
};

class UnicodeText : public IText, public IFrame {
public:
    explicit UnicodeText(const char* text) : text(text) {}
    void SetText(const char* t) override { text = t; }
    void Update(float) override {}
    void PreRender(const Box& box) override;
    void PostRender() override {}
    // IText alone has no size; the second base, IFrame, supplies it.
    IFrame* GetFrameInterface() override { return this; }
    MathLib::Vec2f GetSize() override;

    const char* text;
};

// Reports the size given at construction and does not measure the text, so the caller must pass
// one that fits.
class UnicodeIndex : public IFrame {
public:
    UnicodeIndex(unsigned int id, const MathLib::Vec2f& size) : id(id), size(size) {}
    void Update(float) override {}
    void PreRender(const Box& box) override;
    void PostRender() override {}
    MathLib::Vec2f GetSize() override { return size; }

    unsigned int id;
    MathLib::Vec2f size;
};

} // namespace Hud
