// Instantiation: registry values written as native data (building objects
// through their constructors), native data read back as values, array
// types, and the constructors' member visitors.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "effects/EffectsRegistry.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace EffectsUtil {

namespace {

bool TraceRegistry() {
    return platform::TraceOn("effects");
}

using ArrayTable = std::map<std::string, ArrayType*>;
// Keyed by element type name. It stays null until the first use, and ScopedEmptyRegistry swaps its
// contents together with the registry.
ArrayTable* alreadyRegistered = nullptr;

// Frees the table alone; the array types it points at are not deleted here. The pointer is nulled
// so that a later use would build a new table instead of reaching into a freed one.
void DestroyArrayBookkeeping() {
    delete alreadyRegistered;
    alreadyRegistered = nullptr;
}

ArrayTable& ArrayBookkeeping() {
    if (!alreadyRegistered) {
        alreadyRegistered = new ArrayTable;
        std::atexit(DestroyArrayBookkeeping);
    }
    return *alreadyRegistered;
}

// Kinds whose native form is plain bytes at a fixed size.
bool PlainKind(IType* t) {
    return t && (t->GetRawTypeInterface() || t->GetEnumTypeInterface() || t->GetStructTypeInterface());
}

// Builds the block in a local NativeArray and copies that over out at the end, so whatever out
// held before is overwritten, not released. Refused elements leave no gap: if the second of three
// is refused, the third goes into slot 1 and the count is 2.
void InstantiateArray(IArrayValue* array, void* out) {
    NativeArray result;
    IArrayType* type = array->GetType();
    IType* element = type ? type->GetElementType() : nullptr;
    const int n = array->GetNumElements();
    if (!element) {
        // Even an array without a usable element type gets a block from operator new, which
        // ReleaseNativeArray can hand to operator delete like any other.
        result.elements = ::operator new(0);
        if (n > 0 && TraceRegistry())
            scePrintf("effects: array \"%s\": element type not registered, left empty\n",
                      type ? type->GetName().c_str() : "?");
        std::memcpy(out, &result, sizeof result);
        return;
    }
    const std::size_t stride = std::size_t(NativeSize(element));
    const std::size_t count = n > 0 ? std::size_t(n) : 0;
    auto* block = static_cast<std::uint8_t*>(::operator new(count * stride));
    if (count * stride != 0) std::memset(block, 0, count * stride);
    const bool resources = element->GetResourceTypeInterface() != nullptr;
    int written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // The slot follows the number written, not i, so a refused element's slot is used again by
        // the next one.
        std::uint8_t* slot = block + std::size_t(written) * stride;
        // Instantiate assigns to a Resource, so a live object has to stand in the slot before the
        // call.
        if (resources) new (slot) Resource();
        if (InstantiateChecked(array->GetElement(int(i)), element->GetName(), "element", slot)) {
            ++written;
        } else if (resources) {
            // The slot is either constructed afresh for the next element or lies past the final
            // count, where ReleaseNativeArray runs no destructor.
            reinterpret_cast<Resource*>(slot)->~Resource();
        }
    }
    result.elements = block;
    result.count = written;
    std::memcpy(out, &result, sizeof result);
}

void InstantiateStruct(IStructValue* value, void* out) {
    IStructType* type = value->GetType();
    if (!type) return;
    const int size = type->GetSize();
    auto* base = static_cast<std::uint8_t*>(out);
    if (size > 0) {
        // The whole block is filled first, so a member that is unbound, refused or skipped below
        // keeps its default bytes, or zeros when the type has no default.
        if (const void* d = type->GetDefault()) std::memcpy(base, d, std::size_t(size));
        else std::memset(base, 0, std::size_t(size));
    }
    for (int i = 0; i < type->GetNumMembers(); ++i) {
        IStructType::Member m = type->GetMember(i);
        IValue* v = value->GetMember(m.name);
        if (!v) continue;
        // Only plain members that lie inside the block are written there.
        IType* mt = Registry().GetType(m.type);
        // The end is checked as well as the start: in a 12-byte block a 4-byte member fits at
        // offset 8 (8 + 4 = 12) but not at offset 10.
        if (!PlainKind(mt) || m.offset < 0 || m.offset + NativeSize(mt) > size) {
            if (TraceRegistry())
                scePrintf("effects: member \"%s\" of \"%s\" does not fit its block: default kept\n",
                          m.name ? m.name : "?", type->GetName().c_str());
            continue;
        }
        InstantiateChecked(v, m.type, m.name, base + m.offset);
    }
}

} // namespace

// The number of bytes a value of this type takes when written natively, used as the array stride
// and for the bounds checks on members. Objects, arrays and resources have a fixed native form
// whatever their own GetSize says; null gives 0.
int NativeSize(IType* type) {
    if (!type) return 0;
    if (type->GetObjectTypeInterface()) return int(sizeof(void*));
    if (type->GetArrayTypeInterface()) return int(sizeof(NativeArray));
    if (type->GetResourceTypeInterface()) return int(sizeof(Resource));
    return type->GetSize();
}

// Needs room for NativeSize bytes at out, and for a resource an already constructed Resource,
// because that branch assigns. It does not compare types; InstantiateChecked does that first.
void Instantiate(IValue* value, void* out) {
    if (!value || !out) return;
    if (IRawValue* raw = value->GetRawValueInterface()) {
        raw->Write(out);
    } else if (IEnumValue* e = value->GetEnumValueInterface()) {
        const std::int32_t v = e->GetValue();
        std::memcpy(out, &v, sizeof v);
    } else if (IArrayValue* a = value->GetArrayValueInterface()) {
        InstantiateArray(a, out);
    } else if (IStructValue* s = value->GetStructValueInterface()) {
        InstantiateStruct(s, out);
    } else if (IObjectValue* o = value->GetObjectValueInterface()) {
        IConstructor* c = o->GetConstructor();
        // An object is stored as a pointer. Without a constructor a null pointer is written, so
        // out is set either way.
        void* object = c ? c->Construct(o->GetParams()) : nullptr;
        std::memcpy(out, &object, sizeof object);
    } else if (IResourceValue* r = value->GetResourceValueInterface()) {
        *static_cast<Resource*>(out) = r->GetResource();
    }
}

// The type names must be equal, with no conversion: a "float" value is refused where "Metres" is
// expected. On false nothing has been written to out. True means that the types matched, and an
// object's pointer may still be null.
bool InstantiateChecked(IValue* value, TypeName const& expected, const char* member, void* out) {
    if (!value) return false;
    const TypeName* given = ValueTypeName(value);
    if (!given || *given != expected) {
        if (TraceRegistry())
            scePrintf("effects: member \"%s\" expects \"%s\", given \"%s\": default kept\n", member ? member : "?",
                      expected.c_str(), given ? given->c_str() : "no type");
        return false;
    }
    Instantiate(value, out);
    return true;
}

// Destroys the resources in the block and then frees it. Elements that are object pointers are not
// followed, so the objects they point to remain. The array ends empty, and a second call finds
// nothing to do.
void ReleaseNativeArray(NativeArray& array, IType* elementType) {
    if (array.elements && elementType && elementType->GetResourceTypeInterface()) {
        auto* r = static_cast<Resource*>(array.elements);
        for (int i = 0; i < array.count; ++i) r[i].~Resource();
    }
    ::operator delete(array.elements);
    array.elements = nullptr;
    array.count = 0;
}

// Builds a new value tree from native bytes, calling itself for struct members. Object, array and
// resource types give null, as do a null type or null data.
IValue* ReverseInstantiate(IType* type, void const* data) {
    if (!type || !data) return nullptr;
    if (IRawType* raw = type->GetRawTypeInterface()) {
        auto* v = new RawValue(raw);
        v->Read(data);
        return v;
    }
    if (IEnumType* e = type->GetEnumTypeInterface()) {
        auto* v = new EnumValue(e);
        std::int32_t n;
        std::memcpy(&n, data, sizeof n);
        v->SetValue(n);
        return v;
    }
    if (IStructType* s = type->GetStructTypeInterface()) {
        auto* v = new StructValue(s);
        const auto* base = static_cast<const std::uint8_t*>(data);
        for (int i = 0; i < s->GetNumMembers(); ++i) {
            IStructType::Member m = s->GetMember(i);
            IType* mt = Registry().GetType(m.type);
            // A member of an unregistered type, or one outside the block,
            // stays unbound.
            if (!PlainKind(mt) || m.offset < 0 || m.offset + NativeSize(mt) > s->GetSize()) continue;
            if (IValue* mv = ReverseInstantiate(mt, base + m.offset)) v->SetMember(m.name, mv);
        }
        return v;
    }
    return nullptr;
}

// The table makes repeated calls for one element type harmless: only the first creates an
// ArrayType and registers it.
void RegisterArray(char const* elementTypeName) {
    if (!elementTypeName) return;
    ArrayTable& table = ArrayBookkeeping();
    if (table.count(elementTypeName)) return;
    auto* type = new ArrayType(elementTypeName);
    table.emplace(elementTypeName, type);
    Registry().RegisterType(type);
}

// False leaves out untouched, so a caller can put a default there beforehand and ignore the
// result.
bool ReadMember(IStructValue* params, const char* typeName, const char* name, void* out) {
    if (!params || !name) return false;
    IValue* v = params->GetMember(name);
    if (!v) return false;
    return InstantiateChecked(v, TypeName(typeName), name, out);
}

// Deletes only a parameter type that Register has not handed on, since Register clears the
// pointer.
MemberVisitor::~MemberVisitor() {
    delete paramsType;
}

void MemberVisitor::Append(const char* typeName, const char* name, int bytes, const void* defaultBytes) {
    if (!paramsType) paramsType = new ParamsType;
    paramsType->Append(TypeName(typeName), name, bytes, defaultBytes);
}

// Does nothing while construct is set. Otherwise the collected parameter type goes to the new
// Constructor, and the visitor starts again with none.
void MemberVisitor::Register(const char* name, const char* prettyName, const char* returnType,
                             BuildFunction build) {
    if (construct) return;
    // A constructor without parameters still gets an empty parameter type instead of null.
    if (!paramsType) paramsType = new ParamsType;
    IType* returns = Registry().GetType(TypeName(returnType));
    // A return type that is registered but is not an object type is passed on as null; the
    // constructor is registered all the same.
    if (returns && !returns->GetObjectTypeInterface()) returns = nullptr;
    Registry().RegisterConstructor(new Constructor(name, prettyName, returns, paramsType, build));
    paramsType = nullptr;
}

// Sets the current registry aside and leaves an empty one. The array table has to go with it: if
// it stayed, RegisterArray would take an element type as done and the empty registry would never
// receive its array type.
ScopedEmptyRegistry::ScopedEmptyRegistry() {
    ConstructRegistry();
    saved.Swap(globalEnvironment);
    auto* arrays = new ArrayTable;
    arrays->swap(ArrayBookkeeping());
    savedArrays = arrays;
}

ScopedEmptyRegistry::~ScopedEmptyRegistry() {
    // The scope's own contents must be destroyed before the swap; afterwards the registry holds
    // the saved ones again.
    Registry().DestroyContents();
    Registry().Swap(saved);
    auto* arrays = static_cast<ArrayTable*>(savedArrays);
    // After this swap the local table is the one filled during the scope, and that is the one
    // deleted.
    arrays->swap(ArrayBookkeeping());
    delete arrays;
}

} // namespace EffectsUtil
