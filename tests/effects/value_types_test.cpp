// Value types and units, the particle roles and the old-style creation
// functions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/effects/RegistryTestKit.h"

namespace value_types_test {

using namespace regkit;
using ValueTypes = RegistryTest;

// Registration tests call the Register functions and look the results up by name in the fixture's
// env; their exact counts of env.types rely on env starting empty in each test. The unit
// conversions and creation functions need no registry, so they use plain TEST. Created objects
// come back as interface pointers and are cast to their concrete classes so that the stored fields
// can be read.
TEST_F(ValueTypes, RawAndResourceTypes) {
    struct Row {
        void (*reg)();
        const char* name;
        int size;
    } rows[] = {{Register_Bool, "bool", 1},       {Register_Int, "int", 4},
                {Register_Float, "float", 4},     {Register_Seconds, "Seconds", 4},
                {Register_Metres, "Metres", 4},   {Register_MetresPerSecond, "MetresPerSecond", 4},
                {Register_Hertz, "Hertz", 4},     {Register_Degrees, "Degrees", 4},
                {Register_TextureResource, "TextureResource", 4}};
    for (const Row& r : rows) {
        r.reg();
        IType* t = env.GetType(r.name);
        ASSERT_NE(nullptr, t) << r.name;
        EXPECT_EQ(r.size, t->GetSize()) << r.name;
        // With the two checks below, each type must offer exactly one of the two interfaces:
        // resource for TextureResource, raw for the other eight.
        const bool resource = std::string(r.name) == "TextureResource";
        EXPECT_EQ(resource, t->GetResourceTypeInterface() != nullptr) << r.name;
        EXPECT_EQ(!resource, t->GetRawTypeInterface() != nullptr) << r.name;
    }
    // One entry per row, so a registration that pulled in a further type would fail here.
    EXPECT_EQ(9u, env.types.size());
}

TEST_F(ValueTypes, StructTypes) {
    struct Row {
        void (*reg)();
        const char* name;
        int size;
        // "Vec4f v1 16" means a member of type Vec4f, named v1, at byte offset 16.
        std::vector<std::string> members; // "type name offset"
    } rows[] = {
        {Register_Vec3f, "Vec3f", 12, {"float x 0", "float y 4", "float z 8"}},
        {Register_Vec4f, "Vec4f", 16, {"float x 0", "float y 4", "float z 8", "float w 12"}},
        {Register_Matrix, "Matrix", 64, {"Vec4f v0 0", "Vec4f v1 16", "Vec4f v2 32", "Vec4f v3 48"}},
        {Register_Rgb, "Rgb", 12, {"float red 0", "float green 4", "float blue 8"}},
        {Register_Rgba, "Rgba", 16, {"float red 0", "float green 4", "float blue 8", "float alpha 12"}},
    };
    // The rows share one env, so Vec4f is already registered by its own row when Register_Matrix
    // runs.
    for (const Row& r : rows) {
        r.reg();
        IType* t = env.GetType(r.name);
        ASSERT_NE(nullptr, t) << r.name;
        IStructType* s = t->GetStructTypeInterface();
        ASSERT_NE(nullptr, s) << r.name;
        EXPECT_EQ(r.size, s->GetSize()) << r.name;
        // Built in GetMember order, so the one comparison covers the number and order of members
        // as well as their types, names and offsets.
        std::vector<std::string> members;
        for (int i = 0; i < s->GetNumMembers(); ++i) {
            IStructType::Member m = s->GetMember(i);
            members.push_back(m.type + " " + m.name + " " + std::to_string(m.offset));
        }
        EXPECT_EQ(r.members, members) << r.name;
        // The default block is zeros.
        const auto* d = static_cast<const unsigned char*>(s->GetDefault());
        // The loop below reads r.size bytes from this block, 64 for Matrix, so a null pointer has
        // to end the test here.
        ASSERT_NE(nullptr, d);
        for (int i = 0; i < r.size; ++i) EXPECT_EQ(0, d[i]) << r.name << " byte " << i;
    }
    // None of them registers "float".
    EXPECT_EQ(nullptr, env.GetType("float"));
}

TEST_F(ValueTypes, MatrixRegistersVec4fFirstAndOnce) {
    Register_Matrix();
    IType* vec4 = env.GetType("Vec4f");
    IType* matrix = env.GetType("Matrix");
    ASSERT_NE(nullptr, vec4);
    ASSERT_NE(nullptr, matrix);
    // A second call must keep the same two type objects: equal pointers show that neither was
    // replaced, and the count of 2 that nothing was added.
    Register_Matrix();
    EXPECT_EQ(vec4, env.GetType("Vec4f"));
    EXPECT_EQ(matrix, env.GetType("Matrix"));
    EXPECT_EQ(2u, env.types.size());
}

TEST(Units, Conversions) {
    // 100 local units to the metre, so 1.5 gives 150.
    EXPECT_EQ(150.0f, MetresToLocal(1.5f));
    // EXPECT_EQ compares floats exactly, with no tolerance, so a change to the constant or the
    // order of operations that shifts the last bit can fail these lines.
    EXPECT_EQ(0.5235988f, Deg2Rad(30.0f));
    EXPECT_EQ(3.14159265f, Deg2Rad(180.0f));
    EXPECT_EQ(6.28318531f, Deg2Rad(360.0f));
    EXPECT_EQ(1.5707964f, Deg2Rad(90.0f));
    EXPECT_EQ(0.0f, Deg2Rad(0.0f));
}

TEST_F(ValueTypes, ParticleRoles) {
    RegisterParticleInterfaces();
    // The lookup uses the whole string, asterisk included; the first four names carry the
    // Effects:: prefix and the other five do not.
    const char* names[] = {"Effects::IParticleSystem*",    "Effects::IParticleRenderer*", "Effects::IParticleEmitter*",
                           "Effects::IParticleAttribute*", "IParticleColourAttribute*",   "IParticleSizeAttribute*",
                           "IParticleTextureAttribute*",   "IParticleBlendAttribute*",    "IParticleMovementAttribute*"};
    for (const char* n : names) {
        IType* t = env.GetType(n);
        ASSERT_NE(nullptr, t) << n;
        EXPECT_NE(nullptr, t->GetObjectTypeInterface()) << n;
        EXPECT_EQ(4, t->GetSize()) << n;
    }
    // Registering again must leave the nine entries as nine.
    RegisterParticleInterfaces();
    EXPECT_EQ(9u, env.types.size());
}

TEST(CreationFunctions, StoreTheirArguments) {
    std::unique_ptr<Effects::IParticleAttribute> life(CreateConstantLifetimeAttribute(2.5f));
    // dynamic_cast gives null for any other class, so the ASSERT confirms the concrete type before
    // its fields are read.
    auto* l = dynamic_cast<ConstantLifetimeAttribute*>(life.get());
    ASSERT_NE(nullptr, l);
    EXPECT_EQ(2.5f, l->lifetime);

    std::unique_ptr<Effects::IParticleEmitter> burst(CreateInstantaneousEmitter(7));
    auto* b = dynamic_cast<InstantaneousEmitter*>(burst.get());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(7, b->count);
    EXPECT_FALSE(b->initialised || b->started || b->finished);
    EXPECT_EQ(nullptr, b->creator);

    std::unique_ptr<Effects::IParticleEmitter> stream(CreateConstantEmitter(4.0f));
    auto* s = dynamic_cast<ConstantEmitter*>(stream.get());
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(4.0f, s->frequency);
    // The largest finite float, so a new emitter has no real emission time yet.
    EXPECT_EQ(3.4028235e38f, s->nextEmissionTime);
    EXPECT_FALSE(s->initialised || s->started || s->finished);

    // Held as a raw pointer so that the test can check below that the limited emitter refers to
    // this very object.
    Effects::IParticleEmitter* inner = CreateInstantaneousEmitter(1);
    std::unique_ptr<Effects::IParticleEmitter> limited(CreateLimitedLifetimeEmitter(3.0f, inner));
    auto* lim = dynamic_cast<LimitedLifetimeEmitter*>(limited.get());
    ASSERT_NE(nullptr, lim);
    EXPECT_EQ(3.0f, lim->lifetime);
    EXPECT_EQ(inner, lim->emitter);
    EXPECT_EQ(0.0f, lim->startTime);
    EXPECT_FALSE(lim->finished);
    EXPECT_FALSE(lim->IsStarted());

    using MathLib::Vec3f;
    using MathLib::Vec4f;
    // Must outlive poly, which stores its address: a temporary passed in its place would leave
    // that pointer dangling.
    const MathLib::Matrix m = MathLib::Matrix::_identity;
    const float r = 0.1f, g = 0.2f, bl = 0.3f, a = 0.4f;
    // The groups of arguments use different axes and number ranges (spread in x, force in y, sizes
    // from 11, time offset scales from 21), so two groups stored in each other's place would fail
    // the checks.
    std::unique_ptr<Effects::IParticleAttribute> poly(CreateOldStylePolynomialAttribute(
        m, 0.5f, Vec3f{1, 0, 0}, Vec3f{2, 0, 0}, Vec3f{3, 0, 0}, Vec3f{4, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 2, 0},
        Vec3f{0, 3, 0}, Vec3f{0, 4, 0}, Vec4f{r, g, bl, a}, Vec4f{0, 0, 0, 1}, Vec4f{0, 0, 0, 2}, 11, 12, 13, 14, 21,
        22, 23, 24));
    auto* p = dynamic_cast<OldStylePolynomialAttribute*>(poly.get());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(&m, p->matrix); // kept by reference
    EXPECT_EQ(0.5f, p->k.spreadTimeScale);
    // For i = 2 this expects spread x 3, force y 3, size 13 and time offset scale 23.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(float(i + 1), p->k.spread[i].x) << i;
        EXPECT_EQ(float(i + 1), p->k.force[i].y) << i;
        EXPECT_EQ(float(11 + i), p->k.size[i]) << i;
        EXPECT_EQ(float(21 + i), p->k.timeOffsetScale[i]) << i;
    }
    EXPECT_EQ((Vec4f{r, g, bl, a}), p->k.colour[0]);
    EXPECT_EQ(2.0f, p->k.colour[2].w);
}

} // namespace value_types_test
