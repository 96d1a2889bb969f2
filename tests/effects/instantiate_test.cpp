// Instantiation: native forms of every kind, the parameter struct's layout,
// values whose type is not the member's (left out), unregistered element
// types, and native data read back as values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "effects/Attributes.h"
#include "tests/effects/RegistryTestKit.h"

namespace instantiate_test {

using namespace regkit;
using Instantiation = RegistryTest;

// The constructor is reached through env only after Register, and its parameter type comes from
// that constructor. Each offset is the sum of the sizes before it, with no alignment padding:
// sizes 1, 4, 4 and 8 give offsets 0, 1, 5 and 9 and a total of 17.
TEST_F(Instantiation, ParamsAreGrownMemberByMemberWithoutGaps) {
    bool flag = true;
    float f = 0.25f;
    // A non-null pointer, so that the zero bytes expected at offset 5 show that the default is not
    // copied from the variable.
    void* object = reinterpret_cast<void*>(0x1234);
    NativeArray list;
    MemberVisitor m(false, nullptr);
    // The last argument is the member's size in the parameter block, not the host's sizeof: the
    // pointer counts as 4 bytes even where a void* is 8. The order of these calls fixes the order
    // of the members.
    m.Member("bool", "flag", flag, 1);
    m.Member("float", "f", f, 4);
    m.Member("X*", "object", object, 4);
    m.Member("Array<X*>", "list", list, 8);
    m.Register("C", "C", "X*", nullptr);
    IConstructor* c = env.GetConstructor("C");
    ASSERT_NE(nullptr, c);
    IStructType* p = c->GetParamsType();
    EXPECT_EQ("_ConstruturParam", p->GetName());
    // The parameter type hangs off its constructor alone; looking it up by name in the environment
    // finds nothing.
    EXPECT_EQ(nullptr, env.GetType("_ConstruturParam"));
    ASSERT_EQ(4, p->GetNumMembers());
    const int offsets[] = {0, 1, 5, 9};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(offsets[i], p->GetMember(i).offset) << i;
    EXPECT_EQ(17, p->GetSize());
    const auto* d = static_cast<const unsigned char*>(p->GetDefault());
    EXPECT_EQ(1, d[0]);
    // The float starts at the odd offset 1, so it is copied out bytewise; reading it through a
    // float pointer would be a misaligned access.
    float read;
    std::memcpy(&read, d + 1, 4);
    EXPECT_EQ(0.25f, read);
    // Pointer and array defaults are zero bytes.
    for (int i = 5; i < 17; ++i) EXPECT_EQ(0, d[i]) << i;
    EXPECT_EQ(nullptr, c->GetReturnType()); // "X*" is not registered
}

// Each target starts with a value that differs from the expected one, so a form that was never
// written fails its check.
TEST_F(Instantiation, NativeFormsOfEachKind) {
    Register_Float();
    Register_Vec3f();
    Register_Vorn_DatumBlendingValue();
    Register_TextureResource();

    float f = 0;
    std::unique_ptr<IValue> fv(Float(2.5f));
    Instantiate(fv.get(), &f);
    EXPECT_EQ(2.5f, f);

    // An enum value is bound by name and written as its 32-bit number, here 3.
    std::int32_t e = -7;
    std::unique_ptr<IValue> ev(Enum("Vorn::DatumBlendingValue", "Vorn::BLENDING_ALPHA_PREMULTIPLIED"));
    Instantiate(ev.get(), &e);
    EXPECT_EQ(3, e);

    Resource r("old");
    std::unique_ptr<IValue> rv(Texture("smoke"));
    Instantiate(rv.get(), &r);
    EXPECT_EQ("smoke", r.GetName());

    // A struct takes unbound members from its type's default block.
    auto* withDefault = new StructType("Point", 12);
    withDefault->AddMember("float", "x", 0);
    withDefault->AddMember("float", "y", 4);
    withDefault->AddMember("float", "z", 8);
    // Only the 7 can survive, because x and z are bound below: {1, 7, 3} with x = 10 and z = 30
    // gives {10, 7, 30}.
    const float def[3] = {1, 7, 3};
    std::memcpy(withDefault->defaultBlock.data(), def, 12);
    env.RegisterType(withDefault);
    std::unique_ptr<IValue> pv(Struct("Point", {{"x", Float(10)}, {"z", Float(30)}}));
    // With -1 in every member, a y of 7 must have come from the default block and not from memory
    // left as it was.
    MathLib::Vec3f p{-1, -1, -1};
    Instantiate(pv.get(), &p);
    EXPECT_EQ(10.0f, p.x);
    EXPECT_EQ(7.0f, p.y);
    EXPECT_EQ(30.0f, p.z);
    // The same p is reused, so y holds 7 beforehand. It must come out as 0, which shows that an
    // unbound member is overwritten with the type's default rather than skipped.
    std::unique_ptr<IValue> v3(Struct("Vec3f", {{"x", Float(1)}, {"z", Float(3)}}));
    Instantiate(v3.get(), &p);
    EXPECT_EQ((MathLib::Vec3f{1, 0, 3}), p);

    // An object without a constructor writes null.
    ObjectValue none(nullptr);
    // Starts non-null, so the null found afterwards was really written.
    void* object = &p;
    Instantiate(&none, &object);
    EXPECT_EQ(nullptr, object);
}

TEST_F(Instantiation, Arrays) {
    RegisterParticleInterfaces();
    Register_ConstantLifetimeAttribute();
    Register_Effects_AxialPointEmitter();
    RegisterArray("Effects::IParticleAttribute*");
    IArrayType* type = env.GetType("Array<Effects::IParticleAttribute*>")->GetArrayTypeInterface();

    // Empty: count 0 and a valid block.
    ArrayValue empty(type);
    // The stale count of 5 must be replaced; the target's old contents have no say in the result.
    NativeArray out{nullptr, 5};
    Instantiate(&empty, &out);
    EXPECT_EQ(0, out.count);
    EXPECT_NE(nullptr, out.elements);
    ReleaseNativeArray(out, type->GetElementType());

    // Three attributes: three distinct objects, one pointer each.
    ArrayValue three(type);
    // Each element gets its own lifetime, so the loop below can check that order is kept as well
    // as number.
    for (float t : {1.0f, 2.0f, 3.0f}) three.AddElement(Object("ConstantLifetimeAttribute", {{"lifetime", Float(t, "Seconds")}}));
    Instantiate(&three, &out);
    ASSERT_EQ(3, out.count);
    auto** attributes = static_cast<Effects::IParticleAttribute**>(out.elements);
    std::set<void*> distinct;
    for (int i = 0; i < 3; ++i) {
        // All three objects are still to be deleted when the first address is stored, and each was
        // built before the loop began, so equal addresses could only mean a shared object, not
        // reused memory.
        distinct.insert(attributes[i]);
        EXPECT_EQ(float(i + 1), static_cast<ConstantLifetimeAttribute*>(attributes[i])->lifetime);
        // The elements are deleted one by one here, and the block that holds their pointers is
        // released separately after the loop.
        delete attributes[i];
    }
    EXPECT_EQ(3u, distinct.size());
    ReleaseNativeArray(out, type->GetElementType());

    // An emitter among attributes is left out (and never built).
    ArrayValue mixed(type);
    // The misfit goes in first, so the attribute behind it has to move up to index 0: two values
    // give a count of 1 with no null gap.
    mixed.AddElement(Object("AxialPointEmitter"));
    mixed.AddElement(Object("ConstantLifetimeAttribute"));
    // The trace must exist before Instantiate runs, since the mismatch is reported during that
    // call.
    EffectsTrace trace;
    Instantiate(&mixed, &out);
    const std::string lines = trace.Lines();
    ASSERT_EQ(1, out.count);
    delete static_cast<Effects::IParticleAttribute**>(out.elements)[0];
    ReleaseNativeArray(out, type->GetElementType());
    EXPECT_NE(std::string::npos, lines.find("expects \"Effects::IParticleAttribute*\", given \"Effects::IParticleEmitter*\""))
        << lines;

    // An element type nobody registered: count 0 and a valid block.
    RegisterArray("Unknown");
    ArrayValue unknown(env.GetType("Array<Unknown>")->GetArrayTypeInterface());
    unknown.AddElement(Float(1));
    Instantiate(&unknown, &out);
    EXPECT_EQ(0, out.count);
    EXPECT_NE(nullptr, out.elements);
    // There is no registered element type to pass, hence the null.
    ReleaseNativeArray(out, nullptr);
}

// A value of another type is never written over a member: it keeps its
// default, and the trace names the member and both types.
TEST_F(Instantiation, MismatchedValuesKeepTheDefault) {
    RegisterParticleInterfaces();
    Register_Matrix();
    Register_Effects_FadingSizeAttribute();
    Register_Effects_AxialPointEmitter();
    Register_Effects_ConstantSizeAttribute();

    std::unique_ptr<IValue> matrix(ReverseInstantiate(env.GetType("Matrix"), &MathLib::Matrix::_identity));
    // The object value takes over the matrix, so the unique_ptr has to let go of it here.
    std::unique_ptr<ObjectValue> fading(Object("FadingSizeAttribute", {{"startSize", matrix.release()}}));
    {
        EffectsTrace trace;
        std::unique_ptr<Effects::FadingSizeAttribute> a(Build<Effects::FadingSizeAttribute>(fading.get()));
        const std::string lines = trace.Lines();
        ASSERT_NE(nullptr, a);
        // 10 and 1 are the defaults of the two members: the refused startSize does not disturb its
        // unbound neighbour.
        EXPECT_EQ(10.0f, a->startSize);
        EXPECT_EQ(1.0f, a->fadeTime);
        EXPECT_EQ(1, CountOf(lines, "effects: member \"startSize\" expects \"float\", given \"Matrix\": default kept\n"))
            << lines;
    }
    // An emitter bound where a size stands is not built.
    std::unique_ptr<ObjectValue> size(Object("ConstantSizeAttribute", {{"size", Object("AxialPointEmitter")}}));
    std::unique_ptr<Effects::ConstantSizeAttribute> a(Build<Effects::ConstantSizeAttribute>(size.get()));
    EXPECT_EQ(10.0f, a->size);

    // A struct member bound with a bigger struct stays at its default.
    std::unique_ptr<IValue> v(Struct("Vec4f", {{"x", ReverseInstantiate(env.GetType("Matrix"), &MathLib::Matrix::_identity)}}));
    // A Vec4f fills four floats, so the fifth is a guard: a 64-byte matrix written at x would run
    // over it. The 0 expected in out[0] shows that the default was written, since the 9 would
    // otherwise remain.
    float out[5] = {9, 9, 9, 9, 9};
    Instantiate(v.get(), out);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(9.0f, out[4]);
}

// Native data is turned into a value and, for the int and the matrix, instantiated again, so both
// directions have to agree. The struct case recurses: a matrix becomes four Vec4f values, each
// with four raw floats.
TEST_F(Instantiation, ReverseInstantiate) {
    Register_Int();
    Register_Float();
    Register_Matrix();
    RegisterParticleInterfaces();
    Register_TextureResource();
    RegisterArray("float");

    const std::int32_t id = 42;
    std::unique_ptr<IValue> v(ReverseInstantiate(env.GetType("int"), &id));
    ASSERT_NE(nullptr, v);
    ASSERT_NE(nullptr, v->GetRawValueInterface());
    std::int32_t back = 0;
    Instantiate(v.get(), &back);
    EXPECT_EQ(42, back);

    // The entries count up from 1, so row r, column c holds r * 4 + c + 1 (row 2, column 1 is 10)
    // and any swapped member shows.
    const MathLib::Matrix m{MathLib::Vec4f{1, 2, 3, 4}, MathLib::Vec4f{5, 6, 7, 8}, MathLib::Vec4f{9, 10, 11, 12},
                            MathLib::Vec4f{13, 14, 15, 16}};
    std::unique_ptr<IValue> mv(ReverseInstantiate(env.GetType("Matrix"), &m));
    ASSERT_NE(nullptr, mv);
    IStructValue* s = mv->GetStructValueInterface();
    ASSERT_NE(nullptr, s);
    const char* rows[] = {"v0", "v1", "v2", "v3"};
    const char* cols[] = {"x", "y", "z", "w"};
    for (int r = 0; r < 4; ++r) {
        IValue* row = s->GetMember(rows[r]);
        ASSERT_NE(nullptr, row);
        ASSERT_NE(nullptr, row->GetStructValueInterface());
        EXPECT_EQ("Vec4f", row->GetStructValueInterface()->GetType()->GetName());
        for (int c = 0; c < 4; ++c) {
            IValue* x = row->GetStructValueInterface()->GetMember(cols[c]);
            ASSERT_NE(nullptr, x);
            ASSERT_NE(nullptr, x->GetRawValueInterface());
            float f;
            Instantiate(x, &f);
            EXPECT_EQ(float(r * 4 + c + 1), f);
        }
    }
    MathLib::Matrix again{};
    Instantiate(mv.get(), &again);
    // Sixteen floats leave no padding, so comparing bytes is a fair test of equality.
    EXPECT_EQ(0, std::memcmp(&m, &again, sizeof m));

    const char data[16] = {};
    // Arrays, interface pointers and resources have no way back to a value: the result is null,
    // not an empty value.
    for (const char* name : {"Array<float>", "Effects::IParticleEmitter*", "TextureResource"})
        EXPECT_EQ(nullptr, ReverseInstantiate(env.GetType(name), data)) << name;

    // A member whose type is not registered stays unbound.
    auto* odd = new StructType("Odd", 8);
    odd->AddMember("float", "a", 0);
    odd->AddMember("Nowhere", "b", 4);
    env.RegisterType(odd);
    // One unknown member does not fail the whole struct: the value is still made, with a bound and
    // b reading as null.
    std::unique_ptr<IValue> ov(ReverseInstantiate(odd, data));
    EXPECT_NE(nullptr, ov->GetStructValueInterface()->GetMember("a"));
    EXPECT_EQ(nullptr, ov->GetStructValueInterface()->GetMember("b"));
}

} // namespace instantiate_test
