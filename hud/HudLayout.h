// The HUD layout toolkit: trees of elements that each pass a rectangle of
// their own to their children (snap to an edge, centre, stack side by side,
// keep margins, offset, grow to a minimum size, scale), with a depth range
// and a colour that multiplies down the tree. The drawing leaves are in
// HudSprites.h.
#pragma once

#include <vector>

#include "Components/MathLib/vector.h"

namespace Vorn {
class IViewport;
}

namespace Hud {

class IFrame;
class ISprite;
class IScalable;
class IFading;

class IElement {
public:
    // The rectangle handed down the tree (y grows downward).
    struct Box {
        float left = 0, top = 0, right = 0, bottom = 0;
        float depthNear = 0, depthFar = 1;
        MathLib::Vec4f colour{1.0f, 1.0f, 1.0f, 1.0f};
        // (0, 0) to the viewport's width and height, depth 0-1, white.
        static Box FromViewport(const Vorn::IViewport& viewport);
    };

    virtual ~IElement() {}
    virtual void Update(float dt) = 0;
    virtual void PreRender(const Box& box) = 0;
    virtual void PostRender() = 0;
    virtual IFrame* GetFrameInterface() { return nullptr; }
    virtual ISprite* GetSpriteInterface() { return nullptr; }
    virtual IScalable* GetScalableInterface() { return nullptr; }
    virtual IFading* GetFadingInterface() { return nullptr; }

    static IElement* CreateMinimumSize(IElement* element, const MathLib::Vec2f& size);
    static IElement* CreateScale(float scale, IElement* element);
    static IElement* CreateFrontBack(IElement* front, IElement* back);
    // A text of the id, its size fixed now (HudSprites.cpp).
    static IElement* CreateUnicode(unsigned int id);
};

class IFrame : public IElement {
public:
    enum Position { POSITION_NEAR = 0, POSITION_FAR = 1, POSITION_CENTRE = 2 };
    IFrame* GetFrameInterface() override { return this; }
    virtual MathLib::Vec2f GetSize() = 0;

    static IFrame* CreateSnapRight(IElement* element);
    static IFrame* CreateSnapBottom(IElement* element);
    static IFrame* CreateCenterHorizontal(IElement* element);
    static IFrame* CreateCenterVertical(IElement* element);
    // Near positions add nothing: (0, 0) returns the element itself.
    static IElement* Create(IElement* element, Position horizontal, Position vertical);
    static IFrame* CreateEmpty();
    // The back element (a frame) gives the size.
    static IFrame* CreateFrontBack(IElement* front, IElement* back);
    static IFrame* Create(IElement* element, const MathLib::Vec2f& size);
    static IFrame* CreateLeftRight(IElement* first, IElement* second, float gap);
    static IFrame* CreateTopBottom(IElement* first, IElement* second, float gap);
    static IFrame* CreateOutsideTop(IElement* element);
};

class IComposite : public IElement {
public:
    // A null element is ignored.
    virtual void Add(IElement* element) = 0;
    static IComposite* Create();
    static IComposite* Create(IElement* a, IElement* b);
    static IComposite* Create(IElement* a, IElement* b, IElement* c);
    static IComposite* Create(IElement* a, IElement* b, IElement* c, IElement* d);
};

class IOffset : public IElement {
public:
    virtual void SetOffset(const MathLib::Vec2f& offset) = 0;
    static IOffset* Create(IElement* element, const MathLib::Vec2f& offset);
};

class IMarginer : public IElement {
public:
    struct Margins {
        float left = 0, right = 0, top = 0, bottom = 0;
    };
    static IMarginer* Create(IElement* element, const Margins& margins);
    static IMarginer* Create(IElement* element, float left, float right, float top, float bottom);
    // The television safe area: 48, 48, 36, 36.
    static Margins& GetSafeMargins();
};

// A child's frame side, or a stand-in of size (0, 0) at the near edge when
// a builder passed an element that is no frame (reported once).
IFrame* FrameOf(IElement* element);

// ---- the implementations -----------------------------------------------------------

class MinimumSize : public IElement {
public:
    MinimumSize(IElement* child, float minimum, int axis) : child(child), minimum(minimum), axis(axis) {}
    ~MinimumSize() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    IElement* child;
    float minimum;
    int axis;
};

class ElementScale : public IElement {
public:
    ElementScale(float scale, IElement* child) : scale(scale), child(child) {}
    ~ElementScale() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    float scale;
    IElement* child;
};

class FrontBackElement : public IElement {
public:
    FrontBackElement(IElement* front, IElement* back) : front(front), back(back) {}
    ~FrontBackElement() override {
        delete front;
        delete back;
    }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    IElement* front;
    IElement* back;
};

class Composite : public IComposite {
public:
    ~Composite() override;
    void Add(IElement* element) override;
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    std::vector<IElement*> children;
};

class InsideSnapper : public IFrame {
public:
    InsideSnapper(IElement* child, int axis) : child(child), axis(axis) {}
    ~InsideSnapper() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override;

    IElement* child;
    int axis;
};

class Centerer : public IFrame {
public:
    Centerer(IElement* child, int axis) : child(child), axis(axis) {}
    ~Centerer() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override;

    IElement* child;
    int axis;
};

class ChildlessFrame : public IFrame {
public:
    explicit ChildlessFrame(const MathLib::Vec2f& size) : size(size) {}
    void Update(float) override {}
    void PreRender(const Box&) override {}
    void PostRender() override {}
    MathLib::Vec2f GetSize() override { return size; }

    MathLib::Vec2f size;
};

class FrontBackFrame : public IFrame {
public:
    // The size source lies inside the element and is not deleted here.
    FrontBackFrame(IElement* element, IFrame* sizeSource) : element(element), sizeSource(sizeSource) {}
    ~FrontBackFrame() override { delete element; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override;

    IElement* element;
    IFrame* sizeSource;
};

class LeftRightFrame : public IFrame {
public:
    LeftRightFrame(IElement* first, IElement* second, int axis, float gap)
        : first(first), second(second), axis(axis), gap(gap) {}
    ~LeftRightFrame() override {
        delete first;
        delete second;
    }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override;

    IElement* first;
    IElement* second;
    int axis;
    float gap;
};

class FrameOutsideTop : public IFrame {
public:
    explicit FrameOutsideTop(IElement* child) : child(child) {}
    ~FrameOutsideTop() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    MathLib::Vec2f GetSize() override;

    IElement* child;
};

class Offset : public IOffset {
public:
    Offset(IElement* child, const MathLib::Vec2f& offset) : child(child), offset(offset) {}
    ~Offset() override { delete child; }
    void SetOffset(const MathLib::Vec2f& o) override { offset = o; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;

    IElement* child;
    MathLib::Vec2f offset;
};

// A marginer is a frame only when its child is one.
class Marginer : public IMarginer {
public:
    Marginer(IElement* child, const Margins& margins) : child(child), margins(margins), frame(this) {}
    ~Marginer() override { delete child; }
    void Update(float dt) override;
    void PreRender(const Box& box) override;
    void PostRender() override;
    IFrame* GetFrameInterface() override;
    MathLib::Vec2f GetSize();

    IElement* child;
    Margins margins;

private:
    // The frame side: forwards to the marginer.
    struct FrameSide : IFrame {
        explicit FrameSide(Marginer* owner) : owner(owner) {}
        void Update(float dt) override { owner->Update(dt); }
        void PreRender(const Box& box) override { owner->PreRender(box); }
        void PostRender() override { owner->PostRender(); }
        MathLib::Vec2f GetSize() override { return owner->GetSize(); }
        Marginer* owner;
    } frame;
};

} // namespace Hud
