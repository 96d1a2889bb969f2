/*
 * Builds trees of editable menus from registered types and lets the same trees be read as values.
 * IMenu::Create chooses a menu by the kind of type and calls itself for struct members and
 * constructor parameters. Visitors walk the tree through Traverse, where containers announce
 * themselves with EnterNode and ExitNode and pass-through nodes only forward the visit. Adjusting
 * or pressing a node changes its state in place, and the value interfaces answer from that state,
 * so no step copies edits back. Parents delete their children, while the chosen list, the member
 * table and the value pointers merely refer to nodes owned elsewhere in the tree.
 */
#include "effects/EffectsMenus.h"

#include <cstdio>
#include <cstring>

#include "world/World.h"

namespace EffectsUtil {

namespace {

// Counts the menus made so far. The first gets 1, and a number is not given again when its menu is
// destroyed, unlike an address.
std::uint64_t g_menuSerial = 0;

// The format must take one double, plus one string exactly when a unit is given. Text longer than
// 255 characters is cut.
std::string Formatted(const char* format, double value, const char* unit = nullptr) {
    char text[256];
    if (unit)
        std::snprintf(text, sizeof text, format, value, unit);
    else
        std::snprintf(text, sizeof text, format, value);
    return text;
}

// Steps a position through n choices as the resource and constructor menus
// do: forwards from the last (or from no position) to the first, backwards
// from the first to the last.
int StepPosition(int current, int count, int steps) {
    if (count <= 0) return current;
    // With three choices, one step forwards leads from 2, or from -1 (no position), to 0; one step
    // backwards leads from 0 or from -1 to 2. Only one of the two loops runs, depending on the
    // sign of steps.
    for (int i = 0; i < steps; ++i) current = (current < 0 || current >= count - 1) ? 0 : current + 1;
    for (int i = 0; i < -steps; ++i) current = (current <= 0 || current >= count) ? count - 1 : current - 1;
    return current;
}

} // namespace

IMenu::IMenu() : serial(++g_menuSerial) {}

// ---- containers ----

CompoundMenu::~CompoundMenu() {
    delete first;
    delete second;
}

// First goes before second, which fixes the order in which the lines are drawn and numbered.
// Either may be null: a label whose member has no menu is built that way.
void CompoundMenu::Traverse(IVisitor* visitor) {
    visitor->EnterNode(this);
    if (first) first->Traverse(visitor);
    if (second) second->Traverse(visitor);
    visitor->ExitNode(this);
}

BlockMenu::~BlockMenu() {
    delete inner;
}

void BlockMenu::Traverse(IVisitor* visitor) {
    visitor->EnterNode(this);
    if (inner) inner->Traverse(visitor);
    visitor->ExitNode(this);
}

// ---- raw values ----

void FloatValueMenu::Render(IRenderer* renderer) {
    renderer->Write(unit ? Formatted("%.3f %s", value, unit) : Formatted("%.3f", value), IRenderer::STYLE_VALUE);
}

// The rate is multiplied by WorldFrameStep(), so the distance moved by one call depends on that
// step too. The value is not clamped.
void FloatValueMenu::FloatAdjust(float rate) {
    value += rate * WorldFrameStep();
}

void FloatValueMenu::Write(void* out) {
    std::memcpy(out, &value, sizeof value);
}

void FloatValueMenu::Read(void const* in) {
    std::memcpy(&value, in, sizeof value);
}

void IntValueMenu::Render(IRenderer* renderer) {
    renderer->Write(std::to_string(value), IRenderer::STYLE_VALUE);
}

void IntValueMenu::IntAdjust(int steps) {
    // No bounds; the sum wraps as an unsigned one would rather than overflow.
    value = std::int32_t(std::uint32_t(value) + std::uint32_t(steps));
}

void IntValueMenu::Write(void* out) {
    std::memcpy(out, &value, sizeof value);
}

void IntValueMenu::Read(void const* in) {
    std::memcpy(&value, in, sizeof value);
}

void BoolValueMenu::Render(IRenderer* renderer) {
    renderer->Write(value ? "true" : "false", IRenderer::STYLE_VALUE);
}

// Any number of steps other than zero flips the value once, so two steps do not cancel out.
void BoolValueMenu::IntAdjust(int steps) {
    if (steps != 0) value = value ? 0 : 1;
}

void BoolValueMenu::Write(void* out) {
    std::memcpy(out, &value, 1);
}

void BoolValueMenu::Read(void const* in) {
    std::uint8_t b = 0;
    std::memcpy(&b, in, 1);
    // Any byte other than zero becomes 1, so Write only puts back 0 or 1.
    value = b ? 1 : 0;
}

// ---- enumerations and resources ----

void EnumMenu::Render(IRenderer* renderer) {
    const int n = type ? type->GetNumMembers() : 0;
    if (n <= 0) return;
    // The index comes unchecked from GetMemberIndexByValue, so one out of range is shown as the
    // first member. GetValue falls back in the same way, which keeps the shown name and the value
    // in step.
    const int i = index >= 0 && index < n ? index : 0;
    const char* pretty = type->GetMember(i).prettyName;
    renderer->Write(pretty ? pretty : "", IRenderer::STYLE_VALUE);
}

void EnumMenu::IntAdjust(int steps) {
    const int n = type ? type->GetNumMembers() : 0;
    if (n <= 0) return;
    // Widened so that the sum cannot overflow, then wrapped. The remainder can be negative: with 4
    // members, index 1 and -3 steps, -2 % 4 is -2, and adding 4 gives index 2.
    long long i = (long long)index + steps;
    i %= n;
    if (i < 0) i += n;
    index = std::int32_t(i);
}

int EnumMenu::GetValue() {
    const int n = type ? type->GetNumMembers() : 0;
    if (n <= 0) return 0;
    return type->GetMember(index >= 0 && index < n ? index : 0).value;
}

void EnumMenu::SetValue(int v) {
    if (type) index = type->GetMemberIndexByValue(v);
}

void ResourceMenu::Render(IRenderer* renderer) {
    if (choices.empty()) {
        renderer->Write("None available :[", IRenderer::STYLE_INACTIVE);
        return;
    }
    renderer->Write(GetResource().GetName(), IRenderer::STYLE_VALUE);
}

void ResourceMenu::IntAdjust(int steps) {
    current = StepPosition(current, int(choices.size()), steps);
}

// Without a valid position the result is a default-constructed Resource.
Resource ResourceMenu::GetResource() {
    if (current < 0 || current >= int(choices.size())) return Resource();
    return choices[std::size_t(current)];
}

// A resource that is not among the choices leaves the position as it was. If several choices are
// equal to it, the last one is taken.
void ResourceMenu::SetResource(Resource r) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == r) current = int(i);
}

// ---- structs and objects ----

StructMenu::StructMenu(IStructType* t) : type(t), inner(IMenu::CreateEmpty()) {}

// The members table points at menus that also hang in the inner tree, so deleting inner frees them
// and the table must not.
StructMenu::~StructMenu() {
    delete inner;
}

void StructMenu::Traverse(IVisitor* visitor) {
    visitor->EnterNode(this);
    if (inner) inner->Traverse(visitor);
    visitor->ExitNode(this);
}

// Null for a name the struct does not have and for a member whose type has no menu.
IValue* StructMenu::GetMember(char const* name) {
    auto it = members.find(name ? name : "");
    if (it == members.end() || !it->second) return nullptr;
    return it->second->GetValueInterface();
}

ObjectMenu::~ObjectMenu() {
    delete params;
}

// Forwards the visit without announcing itself, so visitors see only the parameters.
void ObjectMenu::Traverse(IVisitor* visitor) {
    if (params) params->Traverse(visitor);
}

IStructValue* ObjectMenu::GetParams() {
    IValue* v = paramsValue ? paramsValue->GetValueInterface() : nullptr;
    return v ? v->GetStructValueInterface() : nullptr;
}

SettableMenu::~SettableMenu() {
    delete menu;
}

void SettableMenu::Traverse(IVisitor* visitor) {
    if (menu) menu->Traverse(visitor);
}

// Takes ownership of m and destroys the menu held before, together with any value that pointed
// into it. Passing the current menu again must change nothing, or it would be deleted while still
// in use.
void SettableMenu::SetMenu(IMenu* m) {
    if (m == menu) return;
    delete menu;
    menu = m;
}

void ConstructorChooserMenu::Render(IRenderer* renderer) {
    if (choices.empty())
        renderer->Write("< None available >", IRenderer::STYLE_VALUE);
    else if (current < 0 || current >= int(choices.size()))
        renderer->Write("< None >", IRenderer::STYLE_VALUE);
    else {
        const char* pretty = choices[std::size_t(current)]->GetPrettyName();
        renderer->Write(pretty ? pretty : "", IRenderer::STYLE_VALUE);
    }
}

// Each call that ends on a valid position hands the constructor to the target again. The target
// then builds a new parameter menu from the defaults, so edits made to the old one are lost even
// if the choice is the same.
void ConstructorChooserMenu::IntAdjust(int steps) {
    if (choices.empty()) return;
    current = StepPosition(current, int(choices.size()), steps);
    if (target && current >= 0 && current < int(choices.size())) target->SetConstructor(choices[std::size_t(current)]);
}

// Inner is filled in by CreateObjectChooser. Until then the settable belongs to no tree, and
// Traverse does not reach it.
ObjectChooserMenu::ObjectChooserMenu(IType* t) : type(t), settable(new SettableMenu) {}

ObjectChooserMenu::~ObjectChooserMenu() {
    // The inner compound holds the settable; without one it is ours.
    if (inner)
        delete inner;
    else
        delete settable;
}

void ObjectChooserMenu::Traverse(IVisitor* visitor) {
    visitor->EnterNode(this);
    if (inner) inner->Traverse(visitor);
    visitor->ExitNode(this);
}

// Replaces the object being edited. Null clears both the value and the menu; otherwise a new
// ObjectMenu is built whose parameters start from the parameter type's default bytes.
void ObjectChooserMenu::SetConstructor(IConstructor* c) {
    if (!c) {
        value = nullptr;
        settable->SetMenu(nullptr);
        return;
    }
    IStructType* paramsType = c->GetParamsType();
    IMenu* params = paramsType ? IMenu::Create(paramsType, paramsType->GetDefault()) : nullptr;
    ObjectMenu* object = new ObjectMenu(type, c, params);
    // Value is pointed at the new object before SetMenu deletes the old one, so it never refers to
    // a destroyed menu.
    value = object->GetValueInterface();
    settable->SetMenu(object);
}

// ---- chosen lists and object arrays ----

SetMenu::~SetMenu() {
    delete emptyMenu;
}

// Shows the placeholder while nothing is chosen, and the chosen menus otherwise.
void SetMenu::Traverse(IVisitor* visitor) {
    visitor->EnterNode(this);
    if (chosen.empty()) {
        if (emptyMenu) emptyMenu->Traverse(visitor);
    } else {
        for (IMenu* m : chosen) m->Traverse(visitor);
    }
    visitor->ExitNode(this);
}

TogglableMenu::~TogglableMenu() {
    // The chosen list only refers to the content; it may already be gone.
    delete content;
}

// The list is changed according to the state before the press, so the flag is flipped last: a menu
// that was on is taken out, one that was off is put in.
void TogglableMenu::Press() {
    if (chosenList && content) {
        if (on)
            chosenList->chosen.erase(content);
        else
            chosenList->chosen.insert(content);
    }
    on = !on;
}

void TogglableMenu::Render(IRenderer* renderer) {
    renderer->Write(name ? name : "", on ? IRenderer::STYLE_CHOSEN : IRenderer::STYLE_VALUE);
}

// Each link owns the one before it, so deleting the last link frees the whole chain. The value is
// not deleted here because it belongs to the object inside the toggle's content.
TogglableArrayMenu::~TogglableArrayMenu() {
    delete toggle;
    delete previous;
}

// Starts with this link's toggle and then goes back along the chain, so the constructor added last
// is listed first.
void TogglableArrayMenu::Traverse(IVisitor* visitor) {
    if (toggle) toggle->Traverse(visitor);
    if (previous) previous->Traverse(visitor);
}

namespace {
IArrayValue* PreviousArray(IMenu* previous) {
    IValue* v = previous ? previous->GetValueInterface() : nullptr;
    return v ? v->GetArrayValueInterface() : nullptr;
}
} // namespace

// Adds this link, if switched on, to the count of the links before it.
int TogglableArrayMenu::GetNumElements() {
    IArrayValue* before = PreviousArray(previous);
    return (before ? before->GetNumElements() : 0) + (toggle && toggle->on ? 1 : 0);
}

// Links that are off take up no index. With A, B and C added in that order and A and C on, index 0
// is C; index 1 becomes index 0 at B, which is off and passes it unchanged to A.
IValue* TogglableArrayMenu::GetElement(int i) {
    IArrayValue* before = PreviousArray(previous);
    if (toggle && toggle->on) {
        if (i == 0) return value;
        return before ? before->GetElement(i - 1) : nullptr;
    }
    return before ? before->GetElement(i) : nullptr;
}

ObjectArrayMenu::~ObjectArrayMenu() {
    delete inner;
}

void ObjectArrayMenu::Traverse(IVisitor* visitor) {
    if (inner) inner->Traverse(visitor);
}

// ---- building menus from types ----

IMenu* IMenu::CreateEmpty() {
    return new EmptyMenu;
}

IMenu* IMenu::CreateLabel(char const* text) {
    return new TextMenu(text ? text : "", IRenderer::STYLE_LABEL);
}

IMenu* IMenu::CreateInactive(char const* text) {
    return new TextMenu(text ? text : "", IRenderer::STYLE_INACTIVE);
}

IMenu* IMenu::CreateCompound(IMenu* first, IMenu* second) {
    return new CompoundMenu(first, second);
}

IMenu* IMenu::CreateBlock(IMenu* inner) {
    return new BlockMenu(inner);
}

// A null menu is allowed and leaves a block with the label alone.
IMenu* IMenu::CreateLabel(char const* text, IMenu* menu) {
    return CreateBlock(CreateCompound(CreateLabel(text), menu));
}

IMenu* IMenu::Create(TypeName const& name, void const* data) {
    return Create(globalEnvironment.GetType(name), data);
}

namespace {

struct RawKind {
    const char* name;
    int kind; // 0 int, 1 float, 2 bool
    const char* unit;
};
// Names are matched exactly, and a raw type not listed here gets no menu. The unit is used for
// floats only.
constexpr RawKind kRawKinds[] = {
    {"int", 0, nullptr},           {"float", 1, nullptr},         {"bool", 2, nullptr},
    {"Metres", 1, "metres"},       {"Seconds", 1, "seconds"},     {"Hertz", 1, "per second"},
    {"MetresPerSecond", 1, "metres per second"}, {"Degrees", 1, "degrees"},
};

IMenu* CreateRaw(IRawType* raw, TypeName const& name, void const* data) {
    for (const RawKind& k : kRawKinds) {
        if (name != k.name) continue;
        if (k.kind == 0) {
            std::int32_t v = 0;
            // Copied rather than read through a cast pointer, because a member's bytes may lie at
            // any offset in its struct.
            if (data) std::memcpy(&v, data, sizeof v);
            return new IntValueMenu(raw, v);
        }
        if (k.kind == 2) {
            std::uint8_t b = 0;
            if (data) std::memcpy(&b, data, 1);
            return new BoolValueMenu(raw, b != 0);
        }
        float f = 0.0f;
        if (data) std::memcpy(&f, data, sizeof f);
        return new FloatValueMenu(raw, f, k.unit);
    }
    return nullptr;
}

// Builds one labelled line per member, in member order. A member whose type is unregistered or has
// no menu keeps its label, and GetMember returns null for it.
IMenu* CreateStruct(IStructType* type, void const* data) {
    StructMenu* s = new StructMenu(type);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (int i = 0; i < type->GetNumMembers(); ++i) {
        const IStructType::Member m = type->GetMember(i);
        IType* memberType = globalEnvironment.GetType(m.type);
        // With no data each member gets null too, not an offset added to a null pointer, and
        // starts from its own zero or default.
        IMenu* menu = memberType ? IMenu::Create(memberType, bytes ? bytes + m.offset : nullptr) : nullptr;
        const char* name = m.name ? m.name : "";
        s->members.emplace(name, menu);
        // The tree grows to the left: after members A and B it is ((empty, A), B), which Traverse
        // walks as A, then B.
        s->inner = IMenu::CreateCompound(s->inner, IMenu::CreateLabel(name, menu));
    }
    return s;
}

IMenu* CreateObjectChooser(IType* type) {
    ObjectChooserMenu* chooser = new ObjectChooserMenu(type);
    ConstructorChooserMenu* constructors =
        new ConstructorChooserMenu(chooser, globalEnvironment.GetConstructorsByReturnType(type->GetName()));
    // The first constructor is applied at once, so the chooser has an object from the start. With
    // no constructors the value stays unset.
    if (!constructors->choices.empty()) {
        constructors->current = 0;
        chooser->SetConstructor(constructors->choices.front());
    }
    // From here the compound owns both the constructor list and the settable, which is what the
    // chooser's destructor relies on.
    chooser->inner = IMenu::CreateCompound(constructors, chooser->settable);
    return chooser;
}

// Offers one ready-made object per constructor that returns the element type, so each constructor
// can appear in the array at most once.
IMenu* CreateObjectArray(IArrayType* type, IType* element) {
    const ConstructorSet choices = globalEnvironment.GetConstructorsByReturnType(element->GetName());
    SetMenu* chosen = new SetMenu(IMenu::CreateBlock(IMenu::CreateInactive("< Empty >")));
    IMenu* link = new EmptyArrayMenu(type);
    for (IConstructor* c : choices) {
        IStructType* paramsType = c->GetParamsType();
        IMenu* params = paramsType ? IMenu::Create(paramsType, paramsType->GetDefault()) : nullptr;
        // One object is reached in three ways: the toggle's content owns it, the chosen list shows
        // it while it is on, and the array link hands out its value.
        ObjectMenu* object = new ObjectMenu(element, c, params);
        TogglableMenu* toggle =
            new TogglableMenu(c->GetPrettyName(), IMenu::CreateLabel(c->GetPrettyName(), object), chosen);
        link = new TogglableArrayMenu(type, link, toggle, object->GetValueInterface());
    }
    IValue* value = link->GetValueInterface();
    // The compound deletes the chosen list before the toggles that refer to it, so a toggle's
    // destructor must not touch that list.
    return new ObjectArrayMenu(
        IMenu::CreateCompound(IMenu::CreateLabel("Chosen", chosen), IMenu::CreateLabel("Available", link)), value);
}

IMenu* CreateResource(IResourceType* type) {
    std::vector<Resource> choices;
    for (const Resource& r : globalEnvironment.GetResources()) {
        const std::string& n = r.GetName();
        // The length test keeps size() - 4 from wrapping on short names. For "smoke.tga", 9
        // characters long, the comparison starts at 5. Case matters, so ".TGA" is left out.
        if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".tga") == 0) choices.push_back(r);
    }
    return new ResourceMenu(type, std::move(choices));
}

} // namespace

// Returns null for a null type and for kinds that cannot be edited. Data gives the starting values
// of raw, enum and struct menus; the other kinds ignore it.
IMenu* IMenu::Create(IType* type, void const* data) {
    if (!type) return nullptr;
    if (IRawType* raw = type->GetRawTypeInterface()) return CreateRaw(raw, type->GetName(), data);
    if (IEnumType* e = type->GetEnumTypeInterface()) {
        std::int32_t v = 0;
        if (data) std::memcpy(&v, data, sizeof v);
        return new EnumMenu(e, e->GetMemberIndexByValue(v));
    }
    if (IArrayType* a = type->GetArrayTypeInterface()) {
        IType* element = a->GetElementType();
        // Only arrays of objects get a menu; an array with any other element type, or an unknown
        // one, gives null.
        if (element && element->GetObjectTypeInterface()) return CreateObjectArray(a, element);
        return nullptr;
    }
    if (IStructType* s = type->GetStructTypeInterface()) return CreateStruct(s, data);
    if (type->GetObjectTypeInterface()) return CreateObjectChooser(type);
    if (IResourceType* r = type->GetResourceTypeInterface()) return CreateResource(r);
    return nullptr;
}

} // namespace EffectsUtil
