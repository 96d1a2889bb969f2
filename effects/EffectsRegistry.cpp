/*
 * Keeps one process-wide environment of named types, constructors, resources and bound values, and
 * implements the types and editable values that effect descriptions are built from. Registry()
 * builds that environment on first use, and array types go back through it to resolve their
 * element type by name. Types, constructors and bound values are owned by the environment once
 * handed over, while arrays, structs and objects own the values nested in them. Failed lookups
 * yield null, -1 or an empty member instead of throwing.
 */
#include "effects/EffectsRegistry.h"

#include <cstring>
#include <new>

namespace EffectsUtil {

namespace {
// Raw bytes, so no Environment constructor runs at start-up and no destructor runs at exit;
// ConstructRegistry() creates the object in place.
alignas(Environment) unsigned char globalEnvironmentStorage[sizeof(Environment)];
bool globalEnvironmentBuilt = false;
} // namespace

Environment& globalEnvironment = *reinterpret_cast<Environment*>(globalEnvironmentStorage);

void ConstructRegistry() {
    if (globalEnvironmentBuilt) return;
    new (globalEnvironmentStorage) Environment();
    globalEnvironmentBuilt = true;
}

Environment& Registry() {
    ConstructRegistry();
    return globalEnvironment;
}

// ---- types ----------------------------------------------------------------

IType* ArrayType::GetElementType() {
    // Looked up on each call, so the element type may be registered after the array type; null
    // until then.
    return Registry().GetType(TypeName(elementTypeName));
}

IEnumType::Member EnumType::GetMember(int i) const {
    if (i < 0 || i >= int(members.size())) return {nullptr, nullptr, 0};
    return members[std::size_t(i)];
}

int EnumType::GetMemberIndexByValue(int value) const {
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].value == value) return int(i);
    return -1;
}

int EnumType::GetMemberIndexByName(char const* n) const {
    if (!n) return -1;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (members[i].name && std::strcmp(members[i].name, n) == 0) return int(i);
    return -1;
}

IStructType::Member StructType::GetMember(int i) const {
    if (i < 0 || i >= int(members.size())) return {TypeName(), nullptr, 0};
    return members[std::size_t(i)];
}

// Packs parameters back to back without alignment padding: a 1-byte parameter followed by a 4-byte
// one gets offsets 0 and 1 and leaves size at 5. Parameters should therefore be copied out
// bytewise, not read through a typed pointer.
void ParamsType::Append(TypeName type, const char* n, int bytes, const void* defaultBytes) {
    const int offset = size;
    members.push_back({std::move(type), n, offset});
    size = offset + bytes;
    // New bytes start as zero, which is what a parameter without default bytes keeps. The resize
    // may move the block, so data() is taken only afterwards.
    defaultBlock.resize(std::size_t(size), 0);
    if (defaultBytes && bytes > 0) std::memcpy(defaultBlock.data() + offset, defaultBytes, std::size_t(bytes));
}

// ---- values ---------------------------------------------------------------

void RawValue::Write(void* out) {
    // The length comes from data alone; out must have room for that many bytes.
    if (out && !data.empty()) std::memcpy(out, data.data(), data.size());
}

void RawValue::Read(void const* in) {
    if (in && !data.empty()) std::memcpy(data.data(), in, data.size());
}

ArrayValue::~ArrayValue() {
    for (IValue* v : elements) delete v;
}

IValue* ArrayValue::GetElement(int i) {
    if (i < 0 || i >= int(elements.size())) return nullptr;
    return elements[std::size_t(i)];
}

int EnumValue::GetValue() {
    if (!type) return 0;
    const int n = type->GetNumMembers();
    if (n <= 0) return 0;
    // An index of -1, left by SetValue() for an unknown value, reads as the first member: with
    // values 10 and 20, setting 15 makes this return 10.
    const int i = index >= 0 && index < n ? index : 0;
    return type->GetMember(i).value;
}

void EnumValue::SetValue(int value) {
    index = type ? type->GetMemberIndexByValue(value) : -1;
}

StructValue::~StructValue() {
    for (auto& [name, v] : members) delete v;
}

IValue* StructValue::GetMember(char const* name) {
    if (!name) return nullptr;
    auto it = members.find(name);
    return it == members.end() ? nullptr : it->second;
}

// Takes ownership of v in every case, which is why a null name deletes it.
void StructValue::SetMember(char const* name, IValue* v) {
    if (!name) {
        delete v;
        return;
    }
    auto it = members.find(name);
    if (it != members.end()) {
        // Setting the value already held must stop here, or the delete below would free the value
        // being stored.
        if (it->second == v) return;
        delete it->second;
        it->second = v;
        return;
    }
    members.emplace(name, v);
}

ObjectValue::~ObjectValue() {
    delete params;
}

void ObjectValue::SetConstructor(IConstructor* c) {
    constructor = c;
    IStructValue* fresh = new StructValue(c ? c->GetParamsType() : nullptr);
    // Deleted only once the replacement exists, so a throwing allocation leaves params pointing at
    // a live value. Earlier pointers to the old params dangle from here on.
    delete params;
    params = fresh;
}

const TypeName* ValueTypeName(IValue* value) {
    if (!value) return nullptr;
    IType* t = nullptr;
    if (IRawValue* r = value->GetRawValueInterface()) t = r->GetType();
    else if (IEnumValue* e = value->GetEnumValueInterface()) t = e->GetType();
    else if (IArrayValue* a = value->GetArrayValueInterface()) t = a->GetType();
    else if (IStructValue* s = value->GetStructValueInterface()) t = s->GetType();
    else if (IObjectValue* o = value->GetObjectValueInterface()) {
        IConstructor* c = o->GetConstructor();
        // The constructor's return type is preferred to the object's declared type, which serves
        // only when there is no constructor or it has no return type.
        t = c && c->GetReturnType() ? c->GetReturnType() : o->GetType();
    } else if (IResourceValue* res = value->GetResourceValueInterface()) t = res->GetType();
    return t ? &t->GetName() : nullptr;
}

// ---- constructors ---------------------------------------------------------

bool IConstructor::Sort::operator()(IConstructor* a, IConstructor* b) const {
    const char* pa = a->GetPrettyName();
    const char* pb = b->GetPrettyName();
    return std::strcmp(pa ? pa : "", pb ? pb : "") < 0;
}

// ---- environment ----------------------------------------------------------

IType* Environment::GetType(TypeName const& name) {
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
}

ConstructorSet Environment::GetConstructorsByReturnType(TypeName const& name) {
    ConstructorSet set;
    for (auto& [key, c] : constructors) {
        IType* r = c->GetReturnType();
        if (r && r->GetName() == name) set.insert(c);
    }
    return set;
}

std::set<Resource> Environment::GetResources() {
    return resources;
}

void Environment::BindValue(std::string const& name, IValue* value) {
    auto it = values.find(name);
    if (it != values.end()) {
        if (it->second == value) return;
        delete it->second;
        values.erase(it);
    }
    values.emplace(name, value);
}

void Environment::UnbindValue(std::string const& name) {
    auto it = values.find(name);
    if (it == values.end()) return;
    IValue* v = it->second;
    // Erased before the delete, so the map never holds a dead pointer while the value's destructor
    // runs.
    values.erase(it);
    delete v;
}

IValue* Environment::GetValue(std::string const& name) {
    auto it = values.find(name);
    return it == values.end() ? nullptr : it->second;
}

void Environment::RegisterType(IType* type) {
    if (!type) return;
    // The first registration of a name wins. A duplicate is deleted at once, so callers must look
    // the type up again instead of keeping their pointer.
    if (!types.emplace(type->GetName(), type).second) delete type;
}

void Environment::RegisterConstructor(IConstructor* c) {
    if (!c) return;
    if (!constructors.emplace(c->GetName() ? c->GetName() : "", c).second) delete c;
}

void Environment::RegisterResource(Resource r) {
    resources.insert(std::move(r));
}

IConstructor* Environment::GetConstructor(std::string const& name) {
    auto it = constructors.find(name);
    return it == constructors.end() ? nullptr : it->second;
}

// Types go last because values and constructors refer to them.
void Environment::DestroyContents() {
    for (auto& [n, v] : values) delete v;
    values.clear();
    for (auto& [n, c] : constructors) delete c;
    constructors.clear();
    for (auto& [n, t] : types) delete t;
    types.clear();
    resources.clear();
}

// Ownership moves with the maps and the pointers stay valid, but array types still resolve
// elements through the global environment, whichever contents it then holds.
void Environment::Swap(Environment& other) {
    types.swap(other.types);
    constructors.swap(other.constructors);
    resources.swap(other.resources);
    values.swap(other.values);
}

} // namespace EffectsUtil
