// Base objects: placed, drawable instances of models, in trees under a root
// node; and the panel and 2D sprite renderer roots the game-data object
// creates at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Components/MathLib/matrix.h"

class TRenderer;
class model;
class Skin;
class material;
class baseobj;

class alignas(16) baseobjbase {
public:
    virtual void Draw(TRenderer* renderer, MathLib::Matrix const& parent) = 0;
    virtual ~baseobjbase() = default;
    // Every deleting destructor returns the storage to the heap that holds
    // it, or to the global allocator.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);
};

// A list of children.
class baseobjrootnode : public baseobjbase {
public:
    baseobjrootnode() = default;
    baseobjrootnode(const baseobjrootnode&) = delete;
    baseobjrootnode& operator=(const baseobjrootnode&) = delete;
    // Draws every child in list order with the same parent matrix.
    void Draw(TRenderer* renderer, MathLib::Matrix const& parent) override;
    // Destroys every child still linked.
    ~baseobjrootnode() override;

    baseobj* mFirstChild = nullptr;
};

class baseobj : public baseobjrootnode {
public:
    static constexpr std::uint16_t kChanged = 1 << 1;
    static constexpr std::uint16_t kColourOverride = 1 << 3;
    static constexpr std::uint16_t kTrackPosition = 1 << 4;
    static constexpr std::uint16_t kDepthRange = 1 << 7;

    explicit baseobj(baseobjrootnode* parent);
    // Culls the object against the renderer's view, skins and lights it,
    // sends its immediate meshes, queues its deferred ones in the view's
    // depth buckets, then draws its children in its own space (mMatrix x
    // parent). Children of a culled object are still drawn; an object the
    // cell visibility hides draws nothing.
    void Draw(TRenderer* renderer, MathLib::Matrix const& parent) override;
    // Unlinks the object, then destroys its children.
    ~baseobj() override;
    virtual void DeferredDraw(TRenderer*) {}
    // Recomputes the three light slots from the first map slot's lights
    // for a sphere (world centre, radius) when the object changed; the
    // ambient row follows the map every call.
    virtual void UpdateLights(MathLib::Vec4f const& centre, float radius);

    void Reset();
    // Moves the object under a new parent (or unlinks it with null). A
    // parent that is the object itself or one of its descendants would make
    // a cycle: refused with a message. Returns whether it moved.
    bool Relink(baseobjrootnode* parent);
    MathLib::Matrix* GetMatrix() { return &mMatrix; }

    // Packed RGBA words (R in the lowest byte) for a material: the main
    // colour, the self-illumination colour (at half the brightness factor)
    // and the colour of an unlit mesh (self-illumination plus the map's
    // ambient). With kColourOverride the self-illumination offset and the
    // fade apply. The factor is the renderer's inverse brightness.
    std::uint32_t ColourOverload(material* t) const;
    std::uint32_t SelfIlluminationOverload(material* t) const;
    std::uint32_t UnlitIllumination(material* t) const;

    MathLib::Matrix mMatrix;
    MathLib::Matrix mLightDirections;
    MathLib::Matrix mLightColours;
    MathLib::Vec4f mBoundScale;
    MathLib::Vec4f mLastPosition;
    MathLib::Vec4f mBoundSphere;
    MathLib::Vec4f mBounds[3];
    float mDepthScale = 1.0f;
    float mDepthOffset = 0.0f;
    std::uint8_t mVisible = 1;
    std::uint16_t mFlags = 0;
    model* mModel = nullptr;
    model* mSecondModel = nullptr;
    baseobj* mNextSibling = nullptr;
    baseobj* mPrevSibling = nullptr;
    baseobjrootnode* mParent = nullptr;
    MathLib::Matrix* mBoneMatrices = nullptr;
    Skin* mSkin = nullptr;
    float mFade = 1.0f;
    std::int16_t mSelfIllumination[3] = {0, 0, 0};
    std::uint32_t mPvsFrame = 0;
    std::uint32_t mDrawnFrame = 0;
    std::uint8_t mPvsVisible = 1;
    std::uint32_t mSkinFrame = 0;
    std::int32_t mLightIndex[3] = {0, 1, 2};
    float mLightIntensity[3] = {1.0f, 1.0f, 1.0f};

private:
    void Unlink();
    void LinkUnder(baseobjrootnode* parent);
    void DrawModel(TRenderer* renderer, MathLib::Matrix const& world);
};

// A base object that remembers its last world matrix.
class animatedbaseobj : public baseobj {
public:
    using baseobj::baseobj;
    void Draw(TRenderer* renderer, MathLib::Matrix const& parent) override;
    // As a base object's, then the ambient row is the map's ambient colour,
    // or (0.75, 0.75, 0.75, 1) with no map loaded.
    void UpdateLights(MathLib::Vec4f const& centre, float radius) override;

    MathLib::Matrix mWorldMatrix = MathLib::Matrix::_identity;
};

class CPanel {
public:
    virtual ~CPanel() {}
    // Draws the panel layer (the drawing comes with the panel).
    void Draw(TRenderer*) {}
};

class T2dSpriteRenderer {
public:
    virtual ~T2dSpriteRenderer() {}
    // Draws every 2D sprite (the drawing comes with the sprites).
    void Render(TRenderer*) {}
};
