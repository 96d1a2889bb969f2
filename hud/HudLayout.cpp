// The HUD layout toolkit's rectangle rules.
#include "hud/HudLayout.h"

#include <cstdio>

#include "Vorn/Render.h"
#include "platform/host/GameWarnings.h"

namespace Hud {

namespace {

// Computes where each part of a HUD tree goes. PreRender runs from the root down: a wrapper copies
// the box it was given, changes the copy and passes it to its child, so siblings never see each
// other's changes. Sizes run the other way, as a wrapper that needs its child's size asks for it
// through FrameOf. The factories build these wrappers, which own and delete their children. Near,
// Far and Of let one class serve both directions: axis 0 is horizontal, any other value vertical.
float& Near(IElement::Box& b, int axis) { return axis == 0 ? b.left : b.top; }
float& Far(IElement::Box& b, int axis) { return axis == 0 ? b.right : b.bottom; }
float Of(const MathLib::Vec2f& v, int axis) { return axis == 0 ? v.x : v.y; }

// What a frame wrapper uses for a child that is no frame: no size, placed
// at the near edge.
struct NoFrame : IFrame {
    void Update(float) override {}
    void PreRender(const Box&) override {}
    void PostRender() override {}
    MathLib::Vec2f GetSize() override { return MathLib::Vec2f{0.0f, 0.0f}; }
};

MathLib::Vec2f SizeOf(IElement* element) {
    return FrameOf(element)->GetSize();
}

} // namespace

IFrame* FrameOf(IElement* element) {
    static NoFrame none;
    IFrame* frame = element ? element->GetFrameInterface() : nullptr;
    if (frame) return frame;
    static bool reported = false;
    if (!reported) {
        reported = true;
        platform::ReportToUser(platform::LineKind::Warning,
                               "hud: a frame wrapper was given an element that is no frame; it has size 0 x 0\n");
    }
    return &none;
}

IElement::Box IElement::Box::FromViewport(const Vorn::IViewport& viewport) {
    Box b;
    b.left = 0.0f;
    b.top = 0.0f;
    b.right = viewport.GetWidth();
    b.bottom = viewport.GetHeight();
    b.depthNear = 0.0f;
    b.depthFar = 1.0f;
    b.colour = MathLib::Vec4f{1.0f, 1.0f, 1.0f, 1.0f};
    return b;
}

// ---- factories ------------------------------------------------------------------------

IElement* IElement::CreateMinimumSize(IElement* element, const MathLib::Vec2f& size) {
    // Two nested wrappers, the outer for width and the inner for height. Each changes only its own
    // axis, so their order does not affect the result.
    return new MinimumSize(new MinimumSize(element, size.y, 1), size.x, 0);
}

IElement* IElement::CreateScale(float scale, IElement* element) {
    return new ElementScale(scale, element);
}

IElement* IElement::CreateFrontBack(IElement* front, IElement* back) {
    return new FrontBackElement(front, back);
}

IFrame* IFrame::CreateSnapRight(IElement* element) { return new InsideSnapper(element, 0); }
IFrame* IFrame::CreateSnapBottom(IElement* element) { return new InsideSnapper(element, 1); }
IFrame* IFrame::CreateCenterHorizontal(IElement* element) { return new Centerer(element, 0); }
IFrame* IFrame::CreateCenterVertical(IElement* element) { return new Centerer(element, 1); }

// The vertical wrapper ends up outermost, and each wrapper changes one axis only. A 100 x 20 frame
// placed far and centred in a 640 x 480 box first gets top 230 and bottom 250, then left 540 with
// right still 640.
IElement* IFrame::Create(IElement* element, Position horizontal, Position vertical) {
    IElement* e = element;
    if (horizontal == POSITION_FAR) e = CreateSnapRight(e);
    if (horizontal == POSITION_CENTRE) e = CreateCenterHorizontal(e);
    if (vertical == POSITION_FAR) e = CreateSnapBottom(e);
    if (vertical == POSITION_CENTRE) e = CreateCenterVertical(e);
    return e;
}

IFrame* IFrame::CreateEmpty() {
    return new ChildlessFrame(MathLib::Vec2f{0.0f, 0.0f});
}

IFrame* IFrame::CreateFrontBack(IElement* front, IElement* back) {
    // The size source is only borrowed; the FrontBackElement owns the back element. A back that is
    // no frame leaves the source null, and the size is then 0 x 0.
    IFrame* source = back ? back->GetFrameInterface() : nullptr;
    return new FrontBackFrame(new FrontBackElement(front, back), source);
}

IFrame* IFrame::Create(IElement* element, const MathLib::Vec2f& size) {
    // The childless frame draws nothing. It sits at the back only to carry the fixed size, and is
    // deleted with the FrontBackElement.
    ChildlessFrame* back = new ChildlessFrame(size);
    return new FrontBackFrame(new FrontBackElement(element, back), back);
}

IFrame* IFrame::CreateLeftRight(IElement* first, IElement* second, float gap) {
    return new LeftRightFrame(first, second, 0, gap);
}

IFrame* IFrame::CreateTopBottom(IElement* first, IElement* second, float gap) {
    return new LeftRightFrame(first, second, 1, gap);
}

IFrame* IFrame::CreateOutsideTop(IElement* element) {
    return new FrameOutsideTop(element);
}

IComposite* IComposite::Create() {
    return new Composite;
}

IComposite* IComposite::Create(IElement* a, IElement* b) {
    IComposite* c = Create();
    c->Add(a);
    c->Add(b);
    return c;
}

IComposite* IComposite::Create(IElement* a, IElement* b, IElement* c) {
    // Each longer overload builds on the shorter one, so the children keep argument order and null
    // arguments are dropped by Add.
    IComposite* r = Create(a, b);
    r->Add(c);
    return r;
}

IComposite* IComposite::Create(IElement* a, IElement* b, IElement* c, IElement* d) {
    IComposite* r = Create(a, b, c);
    r->Add(d);
    return r;
}

IOffset* IOffset::Create(IElement* element, const MathLib::Vec2f& offset) {
    return new Offset(element, offset);
}

IMarginer* IMarginer::Create(IElement* element, const Margins& margins) {
    return new Marginer(element, margins);
}

IMarginer* IMarginer::Create(IElement* element, float left, float right, float top, float bottom) {
    Margins m;
    m.left = left;
    m.right = right;
    m.top = top;
    m.bottom = bottom;
    return new Marginer(element, m);
}

// Returns a reference to one shared object, so a change made through it is seen by later callers.
// A Marginer copies its margins when built, so existing ones keep their old values.
IMarginer::Margins& IMarginer::GetSafeMargins() {
    static Margins safe = [] {
        Margins m;
        m.left = 48.0f;
        m.right = 48.0f;
        m.top = 36.0f;
        m.bottom = 36.0f;
        return m;
    }();
    return safe;
}

// ---- the rules --------------------------------------------------------------------------

#define HUD_FORWARD(Class, ...)                                                                                        \
    void Class::Update(float dt) {                                                                                     \
        for (IElement* e : {__VA_ARGS__})                                                                              \
            if (e) e->Update(dt);                                                                                      \
    }                                                                                                                  \
    void Class::PostRender() {                                                                                         \
        for (IElement* e : {__VA_ARGS__})                                                                              \
            if (e) e->PostRender();                                                                                    \
    }

// Each use defines Update and PostRender, which call the listed children in order and skip null
// ones. PreRender is written by hand for each class, since that is where their rules differ.
HUD_FORWARD(MinimumSize, child)
HUD_FORWARD(ElementScale, child)
HUD_FORWARD(FrontBackElement, front, back)
HUD_FORWARD(InsideSnapper, child)
HUD_FORWARD(Centerer, child)
HUD_FORWARD(FrontBackFrame, element)
HUD_FORWARD(LeftRightFrame, first, second)
HUD_FORWARD(FrameOutsideTop, child)
HUD_FORWARD(Offset, child)
HUD_FORWARD(Marginer, child)
#undef HUD_FORWARD

void MinimumSize::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    const float extent = Far(b, axis) - Near(b, axis);
    // A box that is too small grows equally on both sides, so its centre stays put: 10 to 70 with
    // a minimum of 100 becomes -10 to 90. It may reach past the parent's box; a box already large
    // enough passes unchanged.
    if (extent < minimum) {
        const float half = (minimum - extent) / 2.0f;
        Near(b, axis) -= half;
        Far(b, axis) += half;
    }
    child->PreRender(b);
}

void ElementScale::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    // Scales about the centre: 0 to 100 at scale 0.5 becomes 25 to 75.
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    const float hx = (box.right - box.left) / 2.0f * scale, hy = (box.bottom - box.top) / 2.0f * scale;
    b.left = cx - hx;
    b.right = cx + hx;
    b.top = cy - hy;
    b.bottom = cy + hy;
    child->PreRender(b);
}

void FrontBackElement::PreRender(const Box& box) {
    // The front child gets the upper half of the depth range and the back child the lower. From 0
    // to 1 that is 0.5 to 1 and 0 to 0.5, and nested pairs halve their share again, so they stay
    // within it.
    const float middle = (box.depthNear + box.depthFar) / 2.0f;
    Box f = box, k = box;
    f.depthNear = middle;
    k.depthFar = middle;
    if (front) front->PreRender(f);
    if (back) back->PreRender(k);
}

Composite::~Composite() {
    for (IElement* e : children) delete e;
}

void Composite::Add(IElement* element) {
    if (element) children.push_back(element);
}

void Composite::Update(float dt) {
    for (IElement* e : children) e->Update(dt);
}

void Composite::PreRender(const Box& box) {
    // Children share the same box, depth range included, so a composite gives them no depth order
    // among themselves.
    for (IElement* e : children) e->PreRender(box);
}

void Composite::PostRender() {
    for (IElement* e : children) e->PostRender();
}

void InsideSnapper::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    // The far edge stays and the near edge is measured back from it. A child larger than the box
    // sticks out past the near edge.
    Near(b, axis) = Far(b, axis) - Of(SizeOf(child), axis);
    child->PreRender(b);
}

MathLib::Vec2f InsideSnapper::GetSize() { return SizeOf(child); }

void Centerer::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    const float size = Of(SizeOf(child), axis);
    Near(b, axis) = Near(b, axis) + (Far(b, axis) - Near(b, axis) - size) / 2.0f;
    // Must follow the line above, since it builds on the moved near edge. In 0 to 640 a child of
    // 100 gets 270 to 370.
    Far(b, axis) = Near(b, axis) + size;
    child->PreRender(b);
}

MathLib::Vec2f Centerer::GetSize() { return SizeOf(child); }

void FrontBackFrame::PreRender(const Box& box) {
    if (!element) return;
    Box b = box;
    // Only the left and top of the parent's box are kept; the extent comes from the frame's own
    // size.
    const MathLib::Vec2f size = GetSize();
    b.right = b.left + size.x;
    b.bottom = b.top + size.y;
    element->PreRender(b);
}

MathLib::Vec2f FrontBackFrame::GetSize() {
    return sizeSource ? sizeSource->GetSize() : FrameOf(nullptr)->GetSize();
}

void LeftRightFrame::PreRender(const Box& box) {
    // The first child gets exactly its own size and the second whatever remains. For 0 to 200, a
    // first size of 50 and a gap of 10, they get 0 to 50 and 60 to 200. The gap is kept even when
    // the first child is null.
    const float firstSize = Of(SizeOf(first), axis);
    Box a = box, c = box;
    Far(a, axis) = Near(a, axis) + firstSize;
    Near(c, axis) = Near(c, axis) + firstSize + gap;
    if (first) first->PreRender(a);
    if (second) second->PreRender(c);
}

MathLib::Vec2f LeftRightFrame::GetSize() {
    const MathLib::Vec2f a = SizeOf(first), b = SizeOf(second);
    // Sizes add up along the axis and the larger one counts across it. With a gap of 5, 40 x 12
    // and 60 x 20 give 105 x 20 side by side, or 60 x 37 stacked.
    if (axis == 0) return MathLib::Vec2f{a.x + gap + b.x, a.y > b.y ? a.y : b.y};
    return MathLib::Vec2f{a.x > b.x ? a.x : b.x, a.y + gap + b.y};
}

void FrameOutsideTop::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    // The child sits directly above the box: with the top at 100 and a child 20 high it gets 80 to
    // 100.
    b.bottom = box.top;
    b.top = box.top - SizeOf(child).y;
    child->PreRender(b);
}

MathLib::Vec2f FrameOutsideTop::GetSize() { return SizeOf(child); }

void Offset::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    b.left += offset.x;
    b.top += offset.y;
    child->PreRender(b);
}

void Marginer::PreRender(const Box& box) {
    if (!child) return;
    Box b = box;
    b.left += margins.left;
    b.top += margins.top;
    b.right -= margins.right;
    b.bottom -= margins.bottom;
    child->PreRender(b);
}

IFrame* Marginer::GetFrameInterface() {
    // Decided afresh on each call, because a child such as Multi can gain or lose its frame side
    // when its selection changes. The returned object is a member of this marginer and must not be
    // deleted.
    return child && child->GetFrameInterface() ? &frame : nullptr;
}

MathLib::Vec2f Marginer::GetSize() {
    // Margins count as part of the size, so a parent that stacks or centres this element leaves
    // room for them.
    const MathLib::Vec2f s = SizeOf(child);
    return MathLib::Vec2f{s.x + margins.left + margins.right, s.y + margins.top + margins.bottom};
}

} // namespace Hud
