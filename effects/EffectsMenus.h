// The particle editor's menus: a tree of nodes that is drawn as indented
// lines, walked by a cursor and edited in place, and that is at the same
// time the value tree of the effect it describes (each value node answers
// the registry's value interface from its own editing state), so the root
// can be written out or instantiated at any moment. Trees are built from
// the registry's types by IMenu::Create.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/EffectsRegistry.h"

namespace EffectsUtil {

class IRenderer {
public:
    enum Style { STYLE_VALUE = 0, STYLE_LABEL = 1, STYLE_CHOSEN = 2, STYLE_INACTIVE = 3 };
    virtual ~IRenderer() = default;
    virtual void Begin() = 0;
    // Appends text to the current line.
    virtual void Write(std::string const& text, Style style) = 0;
    virtual void Newline() = 0;
    virtual void IndentUp() = 0;
    virtual void IndentDown() = 0;
    virtual void End() = 0;
};

class IMenu {
public:
    class IRenderable {
    public:
        virtual ~IRenderable() = default;
        virtual void Render(IRenderer* renderer) = 0;
    };
    class IIntAdjustable {
    public:
        virtual ~IIntAdjustable() = default;
        virtual void IntAdjust(int steps) = 0;
    };
    class IFloatAdjustable {
    public:
        virtual ~IFloatAdjustable() = default;
        virtual void FloatAdjust(float rate) = 0;
    };
    class IPressable {
    public:
        virtual ~IPressable() = default;
        virtual void Press() = 0;
    };
    class IVisitor {
    public:
        virtual ~IVisitor() = default;
        virtual void EnterNode(IMenu* menu) = 0;
        virtual void Leaf(IMenu* menu) = 0;
        virtual void ExitNode(IMenu* menu) = 0;
    };

    IMenu();
    virtual ~IMenu() = default;
    IMenu(const IMenu&) = delete;
    IMenu& operator=(const IMenu&) = delete;
    virtual void Traverse(IVisitor* visitor) = 0;
    virtual bool IsFocusable() { return false; }
    virtual bool IsBlock() { return false; }
    virtual IRenderable* GetRenderableInterface() { return nullptr; }
    virtual IIntAdjustable* GetIntAdjustableInterface() { return nullptr; }
    virtual IFloatAdjustable* GetFloatAdjustableInterface() { return nullptr; }
    virtual IPressable* GetPressableInterface() { return nullptr; }
    virtual IValue* GetValueInterface() { return nullptr; }

    // The node's creation number: menus made later have greater numbers.
    // A chosen list orders its members by it, so the order is the same in
    // every run.
    std::uint64_t Serial() const { return serial; }

    static IMenu* CreateEmpty();
    static IMenu* CreateLabel(char const* text);
    static IMenu* CreateInactive(char const* text);
    static IMenu* CreateCompound(IMenu* first, IMenu* second);
    static IMenu* CreateBlock(IMenu* inner);
    // A line of its own: the label followed by the menu.
    static IMenu* CreateLabel(char const* text, IMenu* menu);
    // The menu of the type the global environment holds under the name, or
    // null when there is none.
    static IMenu* Create(TypeName const& name, void const* data);
    // The menu tree of the type, its raw and enumeration values read from
    // the native bytes at data; null for a type that has no menu.
    static IMenu* Create(IType* type, void const* data);

private:
    std::uint64_t serial;
};

class ISettableConstructor : public Interface {
public:
    virtual void SetConstructor(IConstructor* constructor) = 0;
};

// ---- the node kinds ----

class EmptyMenu : public IMenu {
public:
    void Traverse(IVisitor*) override {}
};

class TextMenu : public IMenu, public IMenu::IRenderable {
public:
    TextMenu(std::string t, IRenderer::Style s) : text(std::move(t)), style(s) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    void Render(IRenderer* renderer) override { renderer->Write(text, style); }
    std::string text;
    IRenderer::Style style;
};

class CompoundMenu : public IMenu {
public:
    CompoundMenu(IMenu* a, IMenu* b) : first(a), second(b) {}
    ~CompoundMenu() override;
    void Traverse(IVisitor* visitor) override;
    IMenu* first;
    IMenu* second;
};

class BlockMenu : public IMenu {
public:
    explicit BlockMenu(IMenu* m) : inner(m) {}
    ~BlockMenu() override;
    void Traverse(IVisitor* visitor) override;
    bool IsBlock() override { return true; }
    IMenu* inner;
};

class FloatValueMenu : public IMenu, public IMenu::IRenderable, public IMenu::IFloatAdjustable, public IRawValue {
public:
    FloatValueMenu(IRawType* t, float v, const char* u) : type(t), value(v), unit(u) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IFloatAdjustable* GetFloatAdjustableInterface() override { return this; }
    IValue* GetValueInterface() override { return this; }
    void Render(IRenderer* renderer) override;
    // value += rate x the world's frame step.
    void FloatAdjust(float rate) override;
    IRawValue* GetRawValueInterface() override { return this; }
    IRawType* GetType() override { return type; }
    void Write(void* out) override;
    void Read(void const* in) override;
    IRawType* type;
    float value;
    const char* unit;
};

class IntValueMenu : public IMenu, public IMenu::IRenderable, public IMenu::IIntAdjustable, public IRawValue {
public:
    IntValueMenu(IRawType* t, std::int32_t v) : type(t), value(v) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IIntAdjustable* GetIntAdjustableInterface() override { return this; }
    IValue* GetValueInterface() override { return this; }
    void Render(IRenderer* renderer) override;
    void IntAdjust(int steps) override;
    IRawValue* GetRawValueInterface() override { return this; }
    IRawType* GetType() override { return type; }
    void Write(void* out) override;
    void Read(void const* in) override;
    IRawType* type;
    std::int32_t value;
};

class BoolValueMenu : public IMenu, public IMenu::IRenderable, public IMenu::IIntAdjustable, public IRawValue {
public:
    BoolValueMenu(IRawType* t, bool v) : type(t), value(v ? 1 : 0) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IIntAdjustable* GetIntAdjustableInterface() override { return this; }
    IValue* GetValueInterface() override { return this; }
    void Render(IRenderer* renderer) override;
    // Any nonzero step flips the value.
    void IntAdjust(int steps) override;
    IRawValue* GetRawValueInterface() override { return this; }
    IRawType* GetType() override { return type; }
    void Write(void* out) override;
    void Read(void const* in) override;
    IRawType* type;
    std::uint8_t value;
};

class EnumMenu : public IMenu, public IMenu::IRenderable, public IMenu::IIntAdjustable, public IEnumValue {
public:
    EnumMenu(IEnumType* t, int i) : type(t), index(i) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IIntAdjustable* GetIntAdjustableInterface() override { return this; }
    IValue* GetValueInterface() override { return this; }
    // The member at the index (the first for -1); nothing without members.
    void Render(IRenderer* renderer) override;
    // Steps and wraps at both ends; an enumeration without members stays.
    void IntAdjust(int steps) override;
    IEnumValue* GetEnumValueInterface() override { return this; }
    IEnumType* GetType() override { return type; }
    int GetValue() override;
    void SetValue(int value) override;
    IEnumType* type;
    std::int32_t index;
};

class ResourceMenu : public IMenu, public IMenu::IRenderable, public IMenu::IIntAdjustable, public IResourceValue {
public:
    ResourceMenu(IResourceType* t, std::vector<Resource> c) : type(t), choices(std::move(c)) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IIntAdjustable* GetIntAdjustableInterface() override { return this; }
    IValue* GetValueInterface() override { return this; }
    void Render(IRenderer* renderer) override;
    void IntAdjust(int steps) override;
    IResourceValue* GetResourceValueInterface() override { return this; }
    IResourceType* GetType() override { return type; }
    Resource GetResource() override;
    // A resource that is not among the choices keeps the current one.
    void SetResource(Resource r) override;
    IResourceType* type;
    std::vector<Resource> choices; // ascending by name
    int current = 0;
};

class StructMenu : public IMenu, public IStructValue {
public:
    explicit StructMenu(IStructType* t);
    ~StructMenu() override;
    void Traverse(IVisitor* visitor) override;
    IValue* GetValueInterface() override { return this; }
    IStructValue* GetStructValueInterface() override { return this; }
    // Null for a name that is not a member (or whose type has no menu).
    IValue* GetMember(char const* name) override;
    IStructType* GetType() override { return type; }
    void SetMember(char const*, IValue*) override {}
    IStructType* type;
    IMenu* inner;
    std::map<std::string, IMenu*> members; // refers to menus inner holds
};

class ObjectMenu : public IMenu, public IObjectValue {
public:
    ObjectMenu(IType* t, IConstructor* c, IMenu* p) : type(t), params(p), paramsValue(p), constructor(c) {}
    ~ObjectMenu() override;
    void Traverse(IVisitor* visitor) override;
    IValue* GetValueInterface() override { return this; }
    IObjectValue* GetObjectValueInterface() override { return this; }
    IType* GetType() override { return type; }
    IConstructor* GetConstructor() override { return constructor; }
    void SetConstructor(IConstructor*) override {}
    IStructValue* GetParams() override;
    IType* type;
    IMenu* params;
    IMenu* paramsValue;
    IConstructor* constructor;
};

class SettableMenu : public IMenu {
public:
    ~SettableMenu() override;
    void Traverse(IVisitor* visitor) override;
    // Destroys the menu held before and keeps this one.
    virtual void SetMenu(IMenu* m);
    IMenu* menu = nullptr;
};

class ConstructorChooserMenu : public IMenu, public IMenu::IRenderable, public IMenu::IIntAdjustable {
public:
    ConstructorChooserMenu(ISettableConstructor* t, ConstructorSet const& set)
        : target(t), choices(set.begin(), set.end()) {}
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    IMenu::IIntAdjustable* GetIntAdjustableInterface() override { return this; }
    void Render(IRenderer* renderer) override;
    // Steps as a resource menu does, then gives the target the constructor
    // now current.
    void IntAdjust(int steps) override;
    ISettableConstructor* target;
    std::vector<IConstructor*> choices; // ascending by pretty name
    int current = -1;
};

class ObjectChooserMenu : public IMenu, public ISettableConstructor {
public:
    explicit ObjectChooserMenu(IType* t);
    ~ObjectChooserMenu() override;
    void Traverse(IVisitor* visitor) override;
    IValue* GetValueInterface() override { return value; }
    // A fresh object menu of the constructor at its parameters' defaults
    // (null: none), replacing the one before with its edits.
    void SetConstructor(IConstructor* c) override;
    IType* type;
    IMenu* inner = nullptr;
    SettableMenu* settable;
    IValue* value = nullptr;
};

class SetMenu : public IMenu {
public:
    explicit SetMenu(IMenu* empty) : emptyMenu(empty) {}
    ~SetMenu() override;
    void Traverse(IVisitor* visitor) override;
    struct ByCreation {
        bool operator()(IMenu* a, IMenu* b) const { return a->Serial() < b->Serial(); }
    };
    IMenu* emptyMenu;
    std::set<IMenu*, ByCreation> chosen; // refers to menus the toggles hold
};

class TogglableMenu : public IMenu, public IMenu::IPressable, public IMenu::IRenderable {
public:
    TogglableMenu(const char* n, IMenu* c, SetMenu* list) : name(n), content(c), chosenList(list) {}
    ~TogglableMenu() override;
    void Traverse(IVisitor* visitor) override { visitor->Leaf(this); }
    bool IsFocusable() override { return true; }
    bool IsBlock() override { return true; }
    IMenu::IPressable* GetPressableInterface() override { return this; }
    IMenu::IRenderable* GetRenderableInterface() override { return this; }
    void Press() override;
    void Render(IRenderer* renderer) override;
    const char* name;
    IMenu* content;
    SetMenu* chosenList;
    bool on = false;
};

class EmptyArrayMenu : public IMenu, public IArrayValue {
public:
    explicit EmptyArrayMenu(IArrayType* t) : type(t) {}
    void Traverse(IVisitor*) override {}
    IValue* GetValueInterface() override { return this; }
    IArrayValue* GetArrayValueInterface() override { return this; }
    int GetNumElements() override { return 0; }
    IValue* GetElement(int) override { return nullptr; }
    IArrayType* GetType() override { return type; }
    void AddElement(IValue*) override {}
    IArrayType* type;
};

class TogglableArrayMenu : public IMenu, public IArrayValue {
public:
    TogglableArrayMenu(IArrayType* t, IMenu* prev, TogglableMenu* tog, IValue* v)
        : type(t), previous(prev), toggle(tog), value(v) {}
    ~TogglableArrayMenu() override;
    void Traverse(IVisitor* visitor) override;
    IValue* GetValueInterface() override { return this; }
    IArrayValue* GetArrayValueInterface() override { return this; }
    int GetNumElements() override;
    IValue* GetElement(int i) override;
    IArrayType* GetType() override { return type; }
    void AddElement(IValue*) override {}
    IArrayType* type;
    IMenu* previous;
    TogglableMenu* toggle;
    IValue* value;
};

class ObjectArrayMenu : public IMenu {
public:
    ObjectArrayMenu(IMenu* in, IValue* v) : inner(in), value(v) {}
    ~ObjectArrayMenu() override;
    void Traverse(IVisitor* visitor) override;
    IValue* GetValueInterface() override { return value; }
    IMenu* inner;
    IValue* value;
};

} // namespace EffectsUtil
