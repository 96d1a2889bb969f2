// The effect type registry: named types of six kinds, values of those types,
// constructors that build particle objects from a parameter struct, texture
// resources, and the one environment that holds them all by name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace EffectsUtil {

// A type's registered name, compared as a string.
class TypeName : public std::string {
public:
    TypeName() = default;
    TypeName(const char* s) : std::string(s ? s : "") {}
    TypeName(std::string s) : std::string(std::move(s)) {}
};

// A named resource (a texture name): copied by value, ordered by name.
class Resource {
public:
    Resource() = default;
    explicit Resource(std::string n) : name(std::move(n)) {}
    const std::string& GetName() const { return name; }
    bool operator<(const Resource& o) const { return name < o.name; }
    bool operator==(const Resource& o) const { return name == o.name; }
    std::string name;
};

class Interface {
public:
    virtual ~Interface() = default;
};

// ---- types ----------------------------------------------------------------

class IRawType;
class IArrayType;
class IEnumType;
class IStructType;
class IObjectType;
class IResourceType;

class IType : public Interface {
public:
    virtual int GetSize() const = 0;
    virtual TypeName const& GetName() const = 0;
    virtual IRawType* GetRawTypeInterface() { return nullptr; }
    virtual IArrayType* GetArrayTypeInterface() { return nullptr; }
    virtual IEnumType* GetEnumTypeInterface() { return nullptr; }
    virtual IStructType* GetStructTypeInterface() { return nullptr; }
    virtual IObjectType* GetObjectTypeInterface() { return nullptr; }
    virtual IResourceType* GetResourceTypeInterface() { return nullptr; }
};

class IRawType : public IType {};

class IArrayType : public IType {
public:
    // Looked up by name in the global environment on every call.
    virtual IType* GetElementType() = 0;
};

class IEnumType : public IType {
public:
    struct Member {
        const char* name;
        const char* prettyName;
        std::int32_t value;
    };
    virtual int GetNumMembers() const = 0;
    virtual Member GetMember(int i) const = 0;
    virtual int GetMemberIndexByValue(int value) const = 0;
    virtual int GetMemberIndexByName(char const* name) const = 0;
};

class IStructType : public IType {
public:
    struct Member {
        TypeName type;
        const char* name;
        std::int32_t offset;
    };
    virtual int GetNumMembers() const = 0;
    virtual Member GetMember(int i) const = 0;
    virtual const void* GetDefault() const = 0;
};

class IObjectType : public IType {};
class IResourceType : public IType {};

// Raw bytes of a fixed size ("bool", "int", "float" and the unit floats).
class RawType : public IRawType {
public:
    RawType(TypeName n, int size) : name(std::move(n)), size(size) {}
    int GetSize() const override { return size; }
    TypeName const& GetName() const override { return name; }
    IRawType* GetRawTypeInterface() override { return this; }
    TypeName name;
    std::int32_t size;
};

// "Array<" + element + ">"; the element type is kept by name only.
class ArrayType : public IArrayType {
public:
    explicit ArrayType(std::string element) : name("Array<" + element + ">"), elementTypeName(std::move(element)) {}
    int GetSize() const override { return 8; }
    TypeName const& GetName() const override { return name; }
    IArrayType* GetArrayTypeInterface() override { return this; }
    IType* GetElementType() override;
    TypeName name;
    std::string elementTypeName;
};

class EnumType : public IEnumType {
public:
    explicit EnumType(TypeName n) : name(std::move(n)) {}
    int GetSize() const override { return 4; }
    TypeName const& GetName() const override { return name; }
    IEnumType* GetEnumTypeInterface() override { return this; }
    int GetNumMembers() const override { return int(members.size()); }
    // Out of range gives an empty member (null names, value 0).
    Member GetMember(int i) const override;
    int GetMemberIndexByValue(int value) const override;
    int GetMemberIndexByName(char const* name) const override;
    void AddMember(const char* n, const char* pretty, int value) { members.push_back({n, pretty, value}); }
    TypeName name;
    std::vector<Member> members;
};

// A struct of named members at fixed offsets, with a default block.
class StructType : public IStructType {
public:
    StructType(TypeName n, int size) : name(std::move(n)), size(size), defaultBlock(std::size_t(size), 0) {}
    int GetSize() const override { return size; }
    TypeName const& GetName() const override { return name; }
    IStructType* GetStructTypeInterface() override { return this; }
    int GetNumMembers() const override { return int(members.size()); }
    // Out of range gives an empty member (no type, null name, offset 0).
    Member GetMember(int i) const override;
    const void* GetDefault() const override { return defaultBlock.empty() ? nullptr : defaultBlock.data(); }
    void AddMember(TypeName type, const char* n, int offset) { members.push_back({std::move(type), n, offset}); }
    TypeName name;
    std::int32_t size;
    std::vector<Member> members;
    std::vector<std::uint8_t> defaultBlock;
};

// A constructor's parameter struct: named "_ConstruturParam", grown member
// by member, never entered in the type table.
class ParamsType : public StructType {
public:
    ParamsType() : StructType("_ConstruturParam", 0) {}
    // Appends the member at the current size and grows the default block
    // by `bytes`, copying `defaultBytes` (zeros when null) at the member.
    void Append(TypeName type, const char* n, int bytes, const void* defaultBytes);
};

class ObjectType : public IObjectType {
public:
    explicit ObjectType(TypeName n) : name(std::move(n)) {}
    int GetSize() const override { return 4; }
    TypeName const& GetName() const override { return name; }
    IObjectType* GetObjectTypeInterface() override { return this; }
    TypeName name;
};

class ResourceType : public IResourceType {
public:
    explicit ResourceType(TypeName n) : name(std::move(n)) {}
    int GetSize() const override { return 4; }
    TypeName const& GetName() const override { return name; }
    IResourceType* GetResourceTypeInterface() override { return this; }
    TypeName name;
};

// ---- values ---------------------------------------------------------------

class IRawValue;
class IArrayValue;
class IEnumValue;
class IStructValue;
class IObjectValue;
class IResourceValue;
class IConstructor;

class IValue {
public:
    virtual ~IValue() = default;
    virtual IRawValue* GetRawValueInterface() { return nullptr; }
    virtual IArrayValue* GetArrayValueInterface() { return nullptr; }
    virtual IEnumValue* GetEnumValueInterface() { return nullptr; }
    virtual IStructValue* GetStructValueInterface() { return nullptr; }
    virtual IObjectValue* GetObjectValueInterface() { return nullptr; }
    virtual IResourceValue* GetResourceValueInterface() { return nullptr; }
};

class IRawValue : public IValue {
public:
    virtual IRawType* GetType() = 0;
    virtual void Write(void* out) = 0;
    virtual void Read(void const* in) = 0;
};

class IArrayValue : public IValue {
public:
    virtual int GetNumElements() = 0;
    virtual IValue* GetElement(int i) = 0;
    virtual IArrayType* GetType() = 0;
    virtual void AddElement(IValue* v) = 0;
};

class IEnumValue : public IValue {
public:
    virtual IEnumType* GetType() = 0;
    virtual int GetValue() = 0;
    virtual void SetValue(int value) = 0;
};

class IStructValue : public IValue {
public:
    virtual IValue* GetMember(char const* name) = 0;
    virtual IStructType* GetType() = 0;
    virtual void SetMember(char const* name, IValue* v) = 0;
};

class IObjectValue : public IValue {
public:
    virtual IType* GetType() = 0;
    virtual IConstructor* GetConstructor() = 0;
    virtual void SetConstructor(IConstructor* c) = 0;
    virtual IStructValue* GetParams() = 0;
};

class IResourceValue : public IValue {
public:
    virtual IResourceType* GetType() = 0;
    virtual Resource GetResource() = 0;
    virtual void SetResource(Resource r) = 0;
};

class RawValue : public IRawValue {
public:
    explicit RawValue(IRawType* t) : type(t), data(std::size_t(t ? t->GetSize() : 0), 0) {}
    IRawValue* GetRawValueInterface() override { return this; }
    IRawType* GetType() override { return type; }
    void Write(void* out) override;
    void Read(void const* in) override;
    IRawType* type;
    std::vector<std::uint8_t> data;
};

class ArrayValue : public IArrayValue {
public:
    explicit ArrayValue(IArrayType* t) : type(t) {}
    ~ArrayValue() override;
    ArrayValue(const ArrayValue&) = delete;
    ArrayValue& operator=(const ArrayValue&) = delete;
    IArrayValue* GetArrayValueInterface() override { return this; }
    int GetNumElements() override { return int(elements.size()); }
    // Out of range gives null.
    IValue* GetElement(int i) override;
    IArrayType* GetType() override { return type; }
    void AddElement(IValue* v) override { elements.push_back(v); }
    std::vector<IValue*> elements;
    IArrayType* type;
};

class EnumValue : public IEnumValue {
public:
    explicit EnumValue(IEnumType* t) : type(t) {}
    IEnumValue* GetEnumValueInterface() override { return this; }
    IEnumType* GetType() override { return type; }
    // The selected member's value; an index no member has (a value set that
    // no member carries) reads as the first member, and no members as 0.
    int GetValue() override;
    // Selects the first member with the value (index -1 when none has it).
    void SetValue(int value) override;
    IEnumType* type;
    std::int32_t index = 0;
};

class StructValue : public IStructValue {
public:
    explicit StructValue(IStructType* t) : type(t) {}
    ~StructValue() override;
    StructValue(const StructValue&) = delete;
    StructValue& operator=(const StructValue&) = delete;
    IStructValue* GetStructValueInterface() override { return this; }
    IValue* GetMember(char const* name) override;
    IStructType* GetType() override { return type; }
    // Takes v; the value held under the name before is destroyed (the same
    // pointer again is kept as it is).
    void SetMember(char const* name, IValue* v) override;
    IStructType* type;
    std::map<std::string, IValue*> members;
};

class ObjectValue : public IObjectValue {
public:
    explicit ObjectValue(IType* t) : type(t) {}
    ~ObjectValue() override;
    ObjectValue(const ObjectValue&) = delete;
    ObjectValue& operator=(const ObjectValue&) = delete;
    IObjectValue* GetObjectValueInterface() override { return this; }
    IType* GetType() override { return type; }
    IConstructor* GetConstructor() override { return constructor; }
    // Stores c and gives the value a new, empty parameter struct of c's
    // params type, destroying the one it replaces.
    void SetConstructor(IConstructor* c) override;
    IStructValue* GetParams() override { return params; }
    IType* type;
    IConstructor* constructor = nullptr;
    IStructValue* params = nullptr;
};

class ResourceValue : public IResourceValue {
public:
    ResourceValue(IResourceType* t, Resource r) : type(t), resource(std::move(r)) {}
    IResourceValue* GetResourceValueInterface() override { return this; }
    IResourceType* GetType() override { return type; }
    Resource GetResource() override { return resource; }
    void SetResource(Resource r) override { resource = std::move(r); }
    IResourceType* type;
    Resource resource;
};

// The registered name of a value's type, read through the interfaces (an
// object value with a constructor answers the constructor's return type);
// null for a value of no kind or without a type.
const TypeName* ValueTypeName(IValue* value);

// ---- constructors ---------------------------------------------------------

class IConstructor : public Interface {
public:
    virtual char const* GetName() const = 0;
    virtual char const* GetPrettyName() const = 0;
    virtual IType* GetReturnType() = 0;
    virtual IStructType* GetParamsType() = 0;
    virtual void* Construct(IStructValue* params) = 0;

    // Result sets order constructors by pretty name.
    struct Sort {
        bool operator()(IConstructor* a, IConstructor* b) const;
    };
};

using BuildFunction = void* (*)(bool construct, IStructValue* params);

class Constructor : public IConstructor {
public:
    Constructor(const char* n, const char* pretty, IType* returns, ParamsType* params, BuildFunction fn)
        : name(n), prettyName(pretty), returnType(returns), paramsType(params), build(fn) {}
    ~Constructor() override { delete paramsType; }
    Constructor(const Constructor&) = delete;
    Constructor& operator=(const Constructor&) = delete;
    char const* GetName() const override { return name; }
    char const* GetPrettyName() const override { return prettyName; }
    IType* GetReturnType() override { return returnType; }
    IStructType* GetParamsType() override { return paramsType; }
    void* Construct(IStructValue* params) override { return build ? build(true, params) : nullptr; }
    const char* name;
    const char* prettyName;
    IType* returnType;
    ParamsType* paramsType;
    BuildFunction build;
};

using ConstructorSet = std::set<IConstructor*, IConstructor::Sort>;

// ---- the environment ------------------------------------------------------

class Environment : public Interface {
public:
    Environment() = default;
    // Empties the tables; the registered types, constructors and bound values
    // are not destroyed.
    ~Environment() override = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    virtual IType* GetType(TypeName const& name);
    virtual ConstructorSet GetConstructorsByReturnType(TypeName const& name);
    virtual std::set<Resource> GetResources();
    // Takes the value; a value bound under the name before is destroyed
    // (binding the very value already bound does nothing).
    virtual void BindValue(std::string const& name, IValue* value);
    virtual void UnbindValue(std::string const& name);
    virtual IValue* GetValue(std::string const& name);
    // The first registration of a name wins; a later object is destroyed.
    virtual void RegisterType(IType* type);
    virtual void RegisterConstructor(IConstructor* c);
    virtual void RegisterResource(Resource r);
    virtual IConstructor* GetConstructor(std::string const& name);

    // Destroys every registered type, constructor and bound value and empties
    // the tables (an environment a test made and owns).
    void DestroyContents();
    // Exchanges the four tables with another environment's.
    void Swap(Environment& other);

    std::map<std::string, IType*> types;
    std::map<std::string, IConstructor*> constructors;
    std::set<Resource> resources;
    std::map<std::string, IValue*> values;
};

// The program's one environment, built by ConstructRegistry and never
// destroyed while the program runs.
extern Environment& globalEnvironment;

// Builds the global environment (once; later calls do nothing).
void ConstructRegistry();
// The global environment, built first when the unit's construct call has
// not run yet (a registration reached before main's start-up, a test).
Environment& Registry();

// Tests: puts an empty registry (the global environment and the array
// bookkeeping) in place for the object's life, then destroys what was
// registered meanwhile and puts the program's registry back.
class ScopedEmptyRegistry {
public:
    ScopedEmptyRegistry();
    ~ScopedEmptyRegistry();
    ScopedEmptyRegistry(const ScopedEmptyRegistry&) = delete;
    ScopedEmptyRegistry& operator=(const ScopedEmptyRegistry&) = delete;

private:
    Environment saved;
    void* savedArrays;
};

// ---- instantiation --------------------------------------------------------

// The native form of an array value: the element block and its count.
struct NativeArray {
    void* elements = nullptr;
    std::int32_t count = 0;
};

// The bytes the native form of a type takes on this host: a pointer for
// objects, a NativeArray for arrays, a Resource for resources, the
// registered size for the others (0 for null).
int NativeSize(IType* type);

// Writes the native form of the value at out: raw bytes, an enumeration's
// value, an array's block and count, a struct from its default with its
// bound members, an object built by its constructor, a resource. An array
// block is released with ReleaseNativeArray.
void Instantiate(IValue* value, void* out);
// Writes the value at out only when its type has the expected name;
// otherwise leaves out as it is and prints one `effects` line naming the
// member. Returns whether it wrote.
bool InstantiateChecked(IValue* value, TypeName const& expected, const char* member, void* out);
// Releases an array's element block (the elements' objects are not
// destroyed; resources in the block are).
void ReleaseNativeArray(NativeArray& array, IType* elementType);
// A new value holding a copy of native data of a raw, enumeration or struct
// type; null for the other kinds.
IValue* ReverseInstantiate(IType* type, void const* data);
// Registers "Array<" + element + ">" once.
void RegisterArray(char const* elementTypeName);

// Reads one member of a constructor's parameter value into a native local:
// when the value binds the name with a value of the member's type.
bool ReadMember(IStructValue* params, const char* typeName, const char* name, void* out);

// A constructor's member visitor works in two modes: registering (the
// parameter struct is grown from the locals' defaults and the constructor
// entered in the registry) and constructing (the locals are read from the
// parameter value). Members are declared in order with Member().
class MemberVisitor {
public:
    MemberVisitor(bool construct, IStructValue* params) : construct(construct), params(params) {}
    ~MemberVisitor();
    MemberVisitor(const MemberVisitor&) = delete;
    MemberVisitor& operator=(const MemberVisitor&) = delete;
    // `bytes` is the member's size in the parameter block; the default
    // block holds the local's bytes when it is plain data of that size and
    // zeros otherwise (pointers, resources, arrays).
    template <class T> void Member(const char* typeName, const char* name, T& local, int bytes) {
        if (construct) {
            ReadMember(params, typeName, name, &local);
        } else {
            constexpr bool plain = std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>;
            Append(typeName, name, bytes, plain && int(sizeof(T)) == bytes ? &local : nullptr);
        }
    }
    // Registering: makes the constructor and enters it in the registry.
    void Register(const char* name, const char* prettyName, const char* returnType, BuildFunction build);
    bool Constructing() const { return construct; }

private:
    void Append(const char* typeName, const char* name, int bytes, const void* defaultBytes);
    bool construct;
    IStructValue* params;
    ParamsType* paramsType = nullptr;
};

} // namespace EffectsUtil
