// What the registry tests share: a fixture that gives each test an empty
// registry (put back afterwards), and makers of the values effect
// descriptions hold.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "effects/EffectsUtil.h"
#include "platform/host/Settings.h"
#include "tests/common/CaptureOutput.h"

namespace regkit {

using namespace EffectsUtil;

struct RegistryTest : ::testing::Test {
    ScopedEmptyRegistry registry;
    Environment& env = globalEnvironment;
};

// A raw value of a registered type holding the bytes of v.
template <class T> IValue* Raw(const char* type, T v) {
    IType* t = globalEnvironment.GetType(type);
    EXPECT_TRUE(t && t->GetRawTypeInterface()) << type;
    auto* r = new RawValue(t->GetRawTypeInterface());
    r->Read(&v);
    return r;
}
inline IValue* Float(float v, const char* type = "float") {
    return Raw(type, v);
}

// A struct value of a registered struct type binding the named members.
inline IValue* Struct(const char* type, std::initializer_list<std::pair<const char*, IValue*>> members) {
    IType* t = globalEnvironment.GetType(type);
    EXPECT_TRUE(t && t->GetStructTypeInterface()) << type;
    auto* s = new StructValue(t->GetStructTypeInterface());
    for (auto& [name, v] : members) s->SetMember(name, v);
    return s;
}
inline IValue* Vec3(float x, float y, float z) {
    return Struct("Vec3f", {{"x", Float(x)}, {"y", Float(y)}, {"z", Float(z)}});
}

// An enumeration value selecting the member of that full name.
inline IValue* Enum(const char* type, const char* member) {
    IType* t = globalEnvironment.GetType(type);
    EXPECT_TRUE(t && t->GetEnumTypeInterface()) << type;
    IEnumType* e = t->GetEnumTypeInterface();
    auto* v = new EnumValue(e);
    const int i = e->GetMemberIndexByName(member);
    EXPECT_GE(i, 0) << member;
    v->SetValue(e->GetMember(i).value);
    return v;
}

inline IValue* Texture(const char* name) {
    IType* t = globalEnvironment.GetType("TextureResource");
    EXPECT_TRUE(t && t->GetResourceTypeInterface());
    return new ResourceValue(t->GetResourceTypeInterface(), Resource(name));
}

// An object value of the named constructor with the given parameters.
inline ObjectValue* Object(const char* constructor,
                           std::initializer_list<std::pair<const char*, IValue*>> params = {}) {
    IConstructor* c = globalEnvironment.GetConstructor(constructor);
    EXPECT_NE(nullptr, c) << constructor;
    auto* o = new ObjectValue(c ? c->GetReturnType() : nullptr);
    o->SetConstructor(c);
    for (auto& [name, v] : params) o->GetParams()->SetMember(name, v);
    return o;
}

// Builds the object value's native object (the caller owns it).
template <class T> T* Build(IValue* value) {
    void* p = nullptr;
    Instantiate(value, &p);
    return static_cast<T*>(p);
}

// Turns the effects trace on and captures what the code prints.
struct EffectsTrace {
    EffectsTrace() {
        platform::GetSettings().trace = {"effects"};
        testout::Begin();
    }
    std::string Lines() { return testout::End(); }
};

inline int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

} // namespace regkit
