// The registry: first registration wins, constructor sets by role, bound
// values and their ownership, enumerations, array element lookup, values'
// ownership and the kind queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/effects/RegistryTestKit.h"

namespace registry_test {

using namespace regkit;
using RegistryTables = RegistryTest;

// A raw type and a value that count their destruction.
struct CountedType : RawType {
    CountedType(const char* n, int* gone) : RawType(n, 4), gone(gone) {}
    ~CountedType() override { ++*gone; }
    int* gone;
};
struct CountedValue : RawValue {
    CountedValue(IRawType* t, int* gone) : RawValue(t), gone(gone) {}
    ~CountedValue() override { ++*gone; }
    int* gone;
};
// Every instance gets its own empty parameter struct and a null build function, so it can be
// registered and looked up but builds nothing.
struct CountedConstructor : Constructor {
    CountedConstructor(const char* n, const char* pretty, IType* returns, int* gone)
        : Constructor(n, pretty, returns, new ParamsType, nullptr), gone(gone) {}
    ~CountedConstructor() override { ++*gone; }
    int* gone;
};

TEST_F(RegistryTables, FirstRegistrationOfANameWins) {
    Register_Bool();
    IType* first = env.GetType("bool");
    // A repeated registration must leave the first object in place, because callers such as this
    // test keep the pointer GetType gave them.
    Register_Bool();
    EXPECT_EQ(first, env.GetType("bool"));
    EXPECT_EQ(1u, env.types.size());

    int gone = 0;
    auto* a = new CountedType("T", &gone);
    env.RegisterType(a);
    // RegisterType takes over the object even when the name is taken: it deletes the newcomer, so
    // a caller must not use that pointer afterwards. One destruction, not two, shows that `a`
    // survived.
    env.RegisterType(new CountedType("T", &gone));
    EXPECT_EQ(a, env.GetType("T"));
    EXPECT_EQ(1, gone); // the second object no longer exists

    int cgone = 0;
    auto* c = new CountedConstructor("C", "Pretty", a, &cgone);
    env.RegisterConstructor(c);
    // The name alone decides what counts as a duplicate. "Other" differs from "Pretty", yet "C" is
    // taken, so this object is destroyed.
    env.RegisterConstructor(new CountedConstructor("C", "Other", a, &cgone));
    EXPECT_EQ(c, env.GetConstructor("C"));
    EXPECT_EQ(1, cgone);
    EXPECT_EQ(nullptr, env.GetConstructor("D"));
    EXPECT_EQ(nullptr, env.GetType("D"));
}

TEST_F(RegistryTables, ConstructorsByReturnTypeAreOrderedByPrettyName) {
    RegisterParticleInterfaces();
    // Radial is registered before Axial so that the sorted result below cannot come from the order
    // of registration.
    Register_Effects_RadialPointEmitter();
    Register_Effects_AxialPointEmitter();
    std::vector<std::string> names;
    for (IConstructor* c : env.GetConstructorsByReturnType("Effects::IParticleEmitter*"))
        names.push_back(c->GetPrettyName());
    EXPECT_EQ((std::vector<std::string>{"Axial Point Emitter", "Radial Point Emitter"}), names);
    // An unknown return type gives an empty set, so callers can loop over the result without a
    // check.
    EXPECT_TRUE(env.GetConstructorsByReturnType("Nothing*").empty());

    // Equal pretty names collapse to the first in name order.
    IType* emitter = env.GetType("Effects::IParticleEmitter*");
    int gone = 0;
    // "ZZ" is an unused name, so the first-registration rule does not stop it. Its pretty name is
    // already taken, though, so three constructors return this type while the set holds two.
    env.RegisterConstructor(new CountedConstructor("ZZ", "Axial Point Emitter", emitter, &gone));
    ConstructorSet set = env.GetConstructorsByReturnType("Effects::IParticleEmitter*");
    ASSERT_EQ(2u, set.size());
    EXPECT_STREQ("AxialPointEmitter", (*set.begin())->GetName());
}

TEST_F(RegistryTables, BoundValuesAreOwned) {
    Register_Int();
    IRawType* intType = env.GetType("int")->GetRawTypeInterface();
    int gone = 0;
    auto* first = new CountedValue(intType, &gone);
    auto* second = new CountedValue(intType, &gone);
    env.BindValue("EntityId", first);
    // Binding works the other way round from registration: the latest value wins and the earlier
    // one is destroyed.
    env.BindValue("EntityId", second);
    EXPECT_EQ(1, gone);
    EXPECT_EQ(second, env.GetValue("EntityId"));
    // The very value bound again stays bound and alive.
    env.BindValue("EntityId", second);
    // The count must stay at 1. Deleting the old value before noticing that it is also the new one
    // would leave a dangling pointer in the table.
    EXPECT_EQ(1, gone);
    EXPECT_EQ(second, env.GetValue("EntityId"));
    env.UnbindValue("EntityId");
    EXPECT_EQ(2, gone);
    EXPECT_EQ(nullptr, env.GetValue("EntityId"));
    // Unbinding a name that is no longer bound does nothing, so the count stays at 2.
    env.UnbindValue("EntityId");
    EXPECT_EQ(2, gone);
    EXPECT_TRUE(env.values.empty());
}

TEST_F(RegistryTables, EnumerationsSelectByValueAndName) {
    EnumType t("E");
    t.AddMember("E::A", "A", 0);
    t.AddMember("E::B", "B", 1);
    t.AddMember("E::C", "C", 2);
    // The values skip 3, so index and value part ways here: D has index 3 but value 4. The checks
    // below can then tell a lookup by value from one by index.
    t.AddMember("E::D", "D", 4);
    EnumValue v(&t);
    EXPECT_EQ(0, v.GetValue());
    v.SetValue(4);
    EXPECT_EQ(3, v.index);
    EXPECT_EQ(4, v.GetValue());
    // A value no member has reads as the first member.
    v.SetValue(3);
    // 3 is a valid index but no member's value, so the index becomes -1 and GetValue falls back to
    // A's 0.
    EXPECT_EQ(-1, v.index);
    EXPECT_EQ(0, v.GetValue());
    EXPECT_EQ(3, t.GetMemberIndexByName("E::D"));
    // Names match by case, and on the qualified form given first to AddMember.
    EXPECT_EQ(-1, t.GetMemberIndexByName("e::d"));
    EXPECT_EQ(-1, t.GetMemberIndexByValue(7));
    // An index past the end yields a member with a null name instead of failing.
    EXPECT_EQ(nullptr, t.GetMember(9).name);

    EnumType empty("Empty");
    EnumValue none(&empty);
    none.SetValue(1);
    // With no members there is no first one to fall back on, so the value reads as 0.
    EXPECT_EQ(0, none.GetValue());
}

TEST_F(RegistryTables, ArrayElementTypeIsLookedUpOnEveryCall) {
    // The array is registered before its element type, which works because the element is found by
    // name when asked for.
    RegisterArray("Effects::IParticleAttribute*");
    IType* array = env.GetType("Array<Effects::IParticleAttribute*>");
    ASSERT_NE(nullptr, array);
    ASSERT_NE(nullptr, array->GetArrayTypeInterface());
    EXPECT_EQ(nullptr, array->GetArrayTypeInterface()->GetElementType());
    Register_Effects_IParticleAttribute();
    // The same array object now finds its element, so the earlier null was not cached.
    EXPECT_EQ(env.GetType("Effects::IParticleAttribute*"), array->GetArrayTypeInterface()->GetElementType());
    RegisterArray("Effects::IParticleAttribute*");
    EXPECT_EQ(array, env.GetType("Array<Effects::IParticleAttribute*>"));
    // One array and one element type: the repeated RegisterArray added nothing.
    EXPECT_EQ(2u, env.types.size());
}

TEST_F(RegistryTables, ValuesOwnWhatTheyHold) {
    Register_Float();
    IRawType* f = env.GetType("float")->GetRawTypeInterface();
    int gone = 0;
    {
        // No members are declared on this type, so even "x" is stored without a matching
        // declaration.
        StructType st("S", 4);
        StructValue s(&st);
        s.SetMember("x", new CountedValue(f, &gone));
        s.SetMember("x", new CountedValue(f, &gone)); // the first is destroyed
        EXPECT_EQ(1, gone);
        s.SetMember("notAMember", new CountedValue(f, &gone)); // stored all the same
        EXPECT_NE(nullptr, s.GetMember("notAMember"));
        EXPECT_EQ(nullptr, s.GetMember("y"));

        ArrayType at("float");
        ArrayValue a(&at);
        a.AddElement(new CountedValue(f, &gone));
        EXPECT_EQ(1, a.GetNumElements());
        EXPECT_EQ(nullptr, a.GetElement(1));
    }
    // Four values were made in the block: the replaced "x" died at once, then the second "x",
    // "notAMember" and the array element died with their holders, 1 + 3 = 4.
    EXPECT_EQ(4, gone);

    // A new constructor gives the object a new, empty parameter struct.
    Constructor c("C", "C", nullptr, new ParamsType, nullptr);
    ObjectValue o(nullptr);
    EXPECT_EQ(nullptr, o.GetParams());
    o.SetConstructor(&c);
    o.GetParams()->SetMember("m", new CountedValue(f, &gone));
    // Setting the same constructor again is not skipped: the old parameter struct goes, and "m"
    // with it, taking the count from 4 to 5.
    o.SetConstructor(&c);
    EXPECT_EQ(5, gone);
    EXPECT_EQ(nullptr, o.GetParams()->GetMember("m"));
    EXPECT_EQ(c.GetParamsType(), o.GetParams()->GetType());
    EXPECT_EQ(nullptr, c.Construct(o.GetParams())); // no build function: nothing built
}

TEST_F(RegistryTables, ResourcesAreAnOrderedSet) {
    env.RegisterResource(Resource("smoke"));
    env.RegisterResource(Resource("spark"));
    // A separate object with the same name counts as the same resource, so it adds no entry.
    env.RegisterResource(Resource("smoke"));
    std::vector<std::string> names;
    for (const Resource& r : env.GetResources()) names.push_back(r.GetName());
    EXPECT_EQ((std::vector<std::string>{"smoke", "spark"}), names);
}

// Each type answers its own kind only, with the sizes of the native forms.
TEST_F(RegistryTables, KindsAndSizes) {
    RawType raw("r", 1);
    ArrayType array("r");
    EnumType e("e");
    StructType st("s", 12);
    ParamsType params;
    ObjectType object("o*");
    ResourceType resource("t");
    struct Row {
        IType* t;
        int kind; // raw, array, enum, struct, object, resource
        int size;
    } rows[] = {{&raw, 0, 1},    {&array, 1, 8},  {&e, 2, 4},        {&st, 3, 12},
                {&params, 3, 0}, {&object, 4, 4}, {&resource, 5, 4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t->GetName());
        // The order here must follow the numbering of Row::kind, since the loop below compares the
        // position with it.
        const bool kinds[6] = {r.t->GetRawTypeInterface() != nullptr,    r.t->GetArrayTypeInterface() != nullptr,
                               r.t->GetEnumTypeInterface() != nullptr,   r.t->GetStructTypeInterface() != nullptr,
                               r.t->GetObjectTypeInterface() != nullptr, r.t->GetResourceTypeInterface() != nullptr};
        // All six answers are checked, so a type that also claimed a second kind would fail.
        // ParamsType has to answer as a struct.
        for (int k = 0; k < 6; ++k) EXPECT_EQ(k == r.kind, kinds[k]) << k;
        EXPECT_EQ(r.size, r.t->GetSize());
    }
    EXPECT_EQ("Array<r>", array.GetName());
    EXPECT_EQ("_ConstruturParam", params.GetName());
    EXPECT_EQ(nullptr, params.GetDefault());
    // GetSize reports 4 for an object pointer on any build, while NativeSize follows the build's
    // own pointer, 8 bytes on a 64-bit one. Code laying out real memory needs the latter.
    EXPECT_EQ(int(sizeof(void*)), NativeSize(&object));
    EXPECT_EQ(int(sizeof(NativeArray)), NativeSize(&array));
    EXPECT_EQ(12, NativeSize(&st));
}

} // namespace registry_test
