// The registered constructors: names, roles, parameter layouts and defaults
// (one table over the sixteen), the native objects each builds with its
// conversions, and the registry the dependency handler opens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Vorn/PrimitiveRenderer.h"
#include "Vorn/VornInternal.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"
#include "tests/Vorn/TestEngines.h"
#include "tests/effects/EffectsTestKit.h"
#include "tests/effects/RegistryTestKit.h"

namespace constructors_test {

using namespace regkit;
using MathLib::Vec3f;

// A default-block entry: a float, a 32-bit int, a bool byte or n zero bytes.
struct D {
    // The kind says which one field counts. A bool travels in i as 0 or 1, and Z uses only zeros.
    // The four helpers below fill the fields by position, so reordering the fields means changing
    // all of them.
    enum Kind { F, I, B, Z } kind;
    float f = 0;
    std::int32_t i = 0;
    int zeros = 0;
};
D Fl(float f) { return {D::F, f, 0, 0}; }
D In(std::int32_t i) { return {D::I, 0, i, 0}; }
D Bo(bool b) { return {D::B, 0, b ? 1 : 0, 0}; }
D Ze(int n) { return {D::Z, 0, 0, n}; }

// Appends each entry straight after the last with no padding, because the parameter blocks are
// packed. Bo(true) followed by Fl(0.25f) gives 5 bytes with the float at offset 1, which is the
// layout the PlaneCollisionAttribute row expects. Numbers keep the machine's own byte order, as
// memcpy copies them from memory.
std::vector<unsigned char> Bytes(std::initializer_list<D> ds) {
    std::vector<unsigned char> out;
    for (const D& d : ds) {
        unsigned char b[4];
        switch (d.kind) {
        case D::F: std::memcpy(b, &d.f, 4); out.insert(out.end(), b, b + 4); break;
        case D::I: std::memcpy(b, &d.i, 4); out.insert(out.end(), b, b + 4); break;
        // A bool takes one byte, unlike the four of an In entry, so using In for a bool would
        // shift everything after it by three bytes.
        case D::B: out.push_back((unsigned char)d.i); break;
        case D::Z: out.insert(out.end(), std::size_t(d.zeros), 0); break;
        }
    }
    return out;
}

// Registers the interfaces before the constructors, so that each test starts with a filled
// registry. The dependency handler's test uses the plain RegistryTest instead, since there the
// filling itself is under test.
struct Constructors : RegistryTest {
    void SetUp() override {
        RegisterParticleInterfaces();
        RegisterParticleConstructors();
    }
};

// Compares each registered constructor with one row of the table: its names, its role, the order,
// types and offsets of its parameters, and the raw bytes of its default block. A change to any
// default or offset has to be made here as well.
TEST_F(Constructors, NamesRolesLayoutsAndDefaults) {
    struct Row {
        const char* name;
        const char* pretty;
        const char* returns;
        // Kept as joined text so that one vector comparison covers type, name, offset, order and
        // count, and a failure prints both lists.
        std::vector<std::string> members; // "type name offset"
        int size;
        std::vector<unsigned char> defaults;
    };
    const char* axis = "Effects::VornBillboardParticleRenderer::Axis";
    const std::string ax = axis;
    const std::vector<std::string> emitter = {"Hertz emissionFrequency 0", "Hertz emissionPeriod 4",
                                              "MetresPerSecond minVelocity 8", "MetresPerSecond maxVelocity 12",
                                              "Degrees spread 16", "float distribution 20"};
    // These are the values before conversion. The 0.5 and 1 are metres per second and the 30 is
    // degrees; the PointEmitters test expects the same defaults as 50, 100 and 0.5235988 in the
    // built object. Six floats make the 24 bytes in both emitter rows.
    const auto emitterDefaults = Bytes({Fl(10), Fl(0), Fl(0.5f), Fl(1), Fl(30), Fl(1)});
    // A row's size has to equal the length of its default bytes. For BillboardRenderer four 4-byte
    // integers and 24 zero bytes for the two vectors give 40.
    const Row rows[] = {
        {"BillboardRenderer", "Billboard Renderer", "Effects::IParticleRenderer*",
         {ax + " fixedAxis 0", ax + " alignedAxis 4", "Effects::ChannelID fixedChannel 8",
          "Effects::ChannelID alignedChannel 12", "Vec3f fixedVector 16", "Vec3f alignedVector 28"},
         40, Bytes({In(1), In(2), In(2), In(22), Ze(24)})},
        {"StretchyRenderer", "Stretchy Renderer", "Effects::IParticleRenderer*", {}, 0, {}},
        {"AxialPointEmitter", "Axial Point Emitter", "Effects::IParticleEmitter*", emitter, 24, emitterDefaults},
        {"RadialPointEmitter", "Radial Point Emitter", "Effects::IParticleEmitter*", emitter, 24, emitterDefaults},
        {"ConstantColourAttribute", "Constant Colour Attribute", "IParticleColourAttribute*", {"Rgba colour 0"}, 16,
         Bytes({Fl(1), Fl(1), Fl(1), Fl(1)})},
        {"FadingColourAttribute", "Fading Colour Attribute", "IParticleColourAttribute*",
         {"Rgb startColour 0", "Seconds fadeTime 12"}, 16, Bytes({Fl(1), Fl(1), Fl(1), Fl(1)})},
        {"FadingAlphaAttribute", "Fading Alpha Attribute", "IParticleColourAttribute*",
         {"Rgb colour 0", "float startAlpha 12", "Seconds fadeTime 16"}, 20,
         Bytes({Fl(1), Fl(1), Fl(1), Fl(1), Fl(1)})},
        {"PlaneCollisionAttribute", "Plane Collision Attribute", "Effects::IParticleAttribute*",
         {"bool rebound 0", "float reboundStrength 1"}, 5, Bytes({Bo(true), Fl(0.25f)})},
        {"ProjectileAttribute", "Projectile Attribute", "IParticleMovementAttribute*", {"Vec3f gravity 0"}, 12,
         Bytes({Fl(0), Fl(-970), Fl(0)})},
        {"FluidMotionAttribute", "Fluid Motion Attribute", "IParticleMovementAttribute*",
         {"Vec3f gravity 0", "float drag 12", "float bouyancy 16"}, 20, Bytes({Ze(12), Fl(1), Fl(1)})},
        {"DirectionalCurrentAttribute", "Directional Current Attribute", "Effects::IParticleAttribute*",
         {"Vec3f current 0", "float turbulence 12", "float gustStrength 16", "float gustFrequency 20",
          "Vec3f stillPoint 24", "Vec3f windyPoint 36"},
         48, Bytes({Ze(12), Fl(0.0001f), Fl(0), Fl(0), Ze(24)})},
        {"ConstantSizeAttribute", "Constant Size Attribute", "IParticleSizeAttribute*", {"Metres size 0"}, 4,
         Bytes({Fl(0.1f)})},
        {"FadingSizeAttribute", "Fading Size Attribute", "IParticleSizeAttribute*",
         {"float startSize 0", "Seconds fadeTime 4"}, 8, Bytes({Fl(10), Fl(1)})},
        {"ConstantTextureAttribute", "Constant Texture Attribute", "IParticleTextureAttribute*",
         {"TextureResource texture 0"}, 4, Bytes({Ze(4)})},
        {"ConstantLifetimeAttribute", "Constant Lifetime Attribute", "Effects::IParticleAttribute*",
         {"Seconds lifetime 0"}, 4, Bytes({Fl(10)})},
        {"ConstantBlendAttribute", "Constant Blend Attribute", "IParticleBlendAttribute*",
         {"Vorn::DatumBlendingValue blend 0"}, 4, Bytes({In(4)})},
    };
    // Makes the table exhaustive: the loop proves that every row is registered, and the equal
    // count proves that nothing else is. A new constructor in this set therefore fails here until
    // it gets a row.
    EXPECT_EQ(std::size(rows), env.constructors.size());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        IConstructor* c = env.GetConstructor(r.name);
        // ASSERT rather than EXPECT, since the pointer is used just below. A failure ends the
        // whole test, so the rows after it go unchecked.
        ASSERT_NE(nullptr, c);
        EXPECT_STREQ(r.name, c->GetName());
        EXPECT_STREQ(r.pretty, c->GetPrettyName());
        ASSERT_NE(nullptr, c->GetReturnType());
        EXPECT_EQ(r.returns, c->GetReturnType()->GetName());
        IStructType* p = c->GetParamsType();
        ASSERT_NE(nullptr, p);
        // The parameter structs share this one name, so the name cannot tell one constructor's
        // struct from another's. The odd spelling is part of what is matched.
        EXPECT_EQ("_ConstruturParam", p->GetName());
        std::vector<std::string> members;
        for (int i = 0; i < p->GetNumMembers(); ++i) {
            IStructType::Member m = p->GetMember(i);
            members.push_back(m.type + " " + m.name + " " + std::to_string(m.offset));
            // Looks the member's type up by name in the registry, so a parameter whose type was
            // never registered is caught here.
            EXPECT_NE(nullptr, env.GetType(m.type)) << m.type; // registered first
        }
        EXPECT_EQ(r.members, members);
        EXPECT_EQ(r.size, p->GetSize());
        // A constructor without parameters has a null default block, not a pointer to an empty
        // one, so code that reads defaults has to test for null first.
        if (r.size == 0) {
            EXPECT_EQ(nullptr, p->GetDefault());
        } else {
            ASSERT_NE(nullptr, p->GetDefault());
            const auto* d = static_cast<const unsigned char*>(p->GetDefault());
            // Compares bytes, not values, so the stored form itself is pinned: a default of -0.0f
            // in place of 0.0f would fail although the two compare equal as floats.
            EXPECT_EQ(r.defaults, std::vector<unsigned char>(d, d + r.size));
        }
    }
}

TEST_F(Constructors, Renderers) {
    using R = Effects::VornBillboardParticleRenderer;
    // A description with no members set, so everything read from the built renderer below comes
    // from the constructor's defaults: 1 and 2 for the axes, 2 and 22 for the channels, and zero
    // vectors.
    std::unique_ptr<ObjectValue> plain(Object("BillboardRenderer"));
    std::unique_ptr<Effects::IParticleRenderer> built(Build<Effects::IParticleRenderer>(plain.get()));
    auto* b = dynamic_cast<R*>(built.get());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(R::POSITIVE_Y_AXIS, b->fixedAxis);
    EXPECT_EQ(R::POSITIVE_Z_AXIS, b->alignedAxis);
    EXPECT_EQ(2, b->fixedChannel);
    EXPECT_EQ(22, b->alignedChannel);
    EXPECT_EQ((Vec3f{0, 0, 0}), b->fixedVector);
    EXPECT_EQ((Vec3f{0, 0, 0}), b->alignedVector);

    // Axes that share a component are passed on unchanged.
    std::unique_ptr<ObjectValue> clash(
        Object("BillboardRenderer", {{"fixedAxis", Enum("Effects::VornBillboardParticleRenderer::Axis",
                                                        "Effects::VornBillboardParticleRenderer::POSITIVE_X_AXIS")},
                                     {"alignedAxis", Enum("Effects::VornBillboardParticleRenderer::Axis",
                                                          "Effects::VornBillboardParticleRenderer::NEGATIVE_X_AXIS")},
                                     {"alignedChannel", Enum("Effects::ChannelID", "Effects::CAMERA_X")},
                                     {"fixedVector", Vec3(1, 2, 3)}}));
    // reset destroys the first renderer, which leaves b dangling until the next line fetches it
    // again.
    built.reset(Build<Effects::IParticleRenderer>(clash.get()));
    b = dynamic_cast<R*>(built.get());
    ASSERT_NE(nullptr, b);
    // Checks the numbers behind the enumerators: positive X is 0 and negative X is 4. They lie on
    // the same line, yet the constructor neither rejects the pair nor replaces one of them.
    EXPECT_EQ(0, int(b->fixedAxis));
    EXPECT_EQ(4, int(b->alignedAxis));
    EXPECT_EQ(20, b->alignedChannel);
    EXPECT_EQ((Vec3f{1, 2, 3}), b->fixedVector);

    // The enumerations and the constructor stay single after a second run.
    Register_Effects_VornBillboardParticleRenderer();
    // Registering a second time must not append the enumerators again, which would give 12 and 10
    // here, nor add a seventeenth constructor.
    EXPECT_EQ(6, env.GetType("Effects::VornBillboardParticleRenderer::Axis")->GetEnumTypeInterface()->GetNumMembers());
    EXPECT_EQ(5, env.GetType("Effects::ChannelID")->GetEnumTypeInterface()->GetNumMembers());
    EXPECT_EQ(16u, env.constructors.size());

    // The stretchy renderer reads nothing.
    std::unique_ptr<ObjectValue> stretchy(Object("StretchyRenderer", {{"size", Float(3)}}));
    // The description sets a member called size, although this constructor declares no parameters.
    // The build must still succeed.
    built.reset(Build<Effects::IParticleRenderer>(stretchy.get()));
    EXPECT_NE(nullptr, dynamic_cast<StretchyParticleRenderer*>(built.get()));
}

// Each row changes at most one parameter and checks that the others keep their defaults. Speeds
// are scaled by 100, so 2.5 becomes 250, and angles go from degrees to radians, so 90 becomes
// 1.5707964. Frequency and period pass through unscaled, even a frequency of 0. The minimum of 250
// above the maximum of 100 is kept as given: the two are neither swapped nor clamped.
TEST_F(Constructors, PointEmitters) {
    struct Row {
        const char* constructor;
        const char* member;
        // A function instead of a ready value, so a value is created only when its row runs. The
        // lambdas capture nothing, which is what lets them convert to this plain pointer type.
        IValue* (*value)();
        float frequency, period, minSpeed, maxSpeed, spread;
    } rows[] = {
        {"AxialPointEmitter", nullptr, nullptr, 10, 0, 50, 100, 0.5235988f},
        {"RadialPointEmitter", nullptr, nullptr, 10, 0, 50, 100, 0.5235988f},
        {"AxialPointEmitter", "minVelocity", [] { return Float(2.5f, "MetresPerSecond"); }, 10, 0, 250, 100,
         0.5235988f},
        {"AxialPointEmitter", "spread", [] { return Float(90, "Degrees"); }, 10, 0, 50, 100, 1.5707964f},
        {"AxialPointEmitter", "emissionFrequency", [] { return Float(0, "Hertz"); }, 0, 0, 50, 100, 0.5235988f},
        {"RadialPointEmitter", "emissionPeriod", [] { return Float(2, "Hertz"); }, 10, 2, 50, 100, 0.5235988f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.constructor) + " " + (r.member ? r.member : "-"));
        std::unique_ptr<ObjectValue> v(Object(r.constructor));
        if (r.member) v->GetParams()->SetMember(r.member, r.value());
        std::unique_ptr<Effects::IParticleEmitter> e(Build<Effects::IParticleEmitter>(v.get()));
        auto* p = dynamic_cast<Effects::PointEmitter*>(e.get());
        ASSERT_NE(nullptr, p);
        // Checks both directions: an axial row must build the axial class, and a radial row must
        // not.
        EXPECT_EQ(std::string(r.constructor) == "AxialPointEmitter",
                  dynamic_cast<Effects::AxialPointEmitter*>(p) != nullptr);
        // Position and axis are not among the constructor's parameters, so a built emitter starts
        // at the origin pointing along positive Y.
        EXPECT_EQ((Vec3f{0, 0, 0}), p->position);
        EXPECT_EQ((Vec3f{0, 1, 0}), p->axis);
        EXPECT_EQ(r.frequency, p->emissionFrequency);
        EXPECT_EQ(r.period, p->emissionPeriod);
        EXPECT_EQ(r.minSpeed, p->minimumSpeed);
        EXPECT_EQ(r.maxSpeed, p->maximumSpeed);
        EXPECT_EQ(r.spread, p->spread);
        EXPECT_FLOAT_EQ(2.7182817f, p->distributionFactor); // the runtime's e^distribution of 1.0
    }
}

// A schedule whose step is lost in rounding before it ends is refused when
// the emitter is built, with its reason on the trace; EmitterFault gives
// the same reason from the description alone.
TEST_F(Constructors, PointEmittersWhoseStepIsLostInRoundingAreRefused) {
    // In single precision a step of 1e-9 s is less than half the gap between neighbouring floats
    // near 0.05, which is about 3.7e-9, so adding it leaves the time unchanged. Near 0.001 the gap
    // is about 1.2e-10, far below a step of 1e-7 s, which is why the same 1e7 Hz is accepted with
    // that short period.
    const struct {
        const char* constructor;
        float frequency, period;
        bool refused;
    } rows[] = {
        {"AxialPointEmitter", 1e7f, 0.0f, true},     {"RadialPointEmitter", 1e9f, 0.05f, true},
        {"AxialPointEmitter", 1e7f, 0.001f, false},  {"RadialPointEmitter", 600.0f, 0.0f, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.constructor) + " " + std::to_string(r.frequency));
        std::unique_ptr<ObjectValue> v(Object(r.constructor, {{"emissionFrequency", Float(r.frequency, "Hertz")},
                                                              {"emissionPeriod", Float(r.period, "Hertz")}}));
        // Declared before the build so that it is already there when the refusal is reported.
        EffectsTrace trace;
        std::unique_ptr<Effects::IParticleEmitter> e(Build<Effects::IParticleEmitter>(v.get()));
        const std::string lines = trace.Lines();
        // A refusal shows itself to the caller as a null pointer, so whoever builds an emitter has
        // to check for it.
        EXPECT_EQ(r.refused, e == nullptr);
        EXPECT_EQ(r.refused ? 1 : 0, CountOf(lines, std::string(r.constructor) + " refused: the emission step"))
            << lines;
        const std::string fault = EmitterFault(v.get());
        // rfind with position 0 can match only at the start of the string, so this tests for a
        // prefix. The fault text has a plain colon after the constructor's name, where the trace
        // line has the word refused.
        EXPECT_EQ(r.refused, fault.rfind(std::string(r.constructor) + ": the emission step", 0) == 0) << fault;
    }
    std::unique_ptr<ObjectValue> other(Object("ConstantLifetimeAttribute"));
    EXPECT_EQ("", EmitterFault(other.get()));
    EXPECT_EQ("", EmitterFault(nullptr));
}

// An emitter whose period is negative, or an attribute whose fade time or
// lifetime is negative (the system's capacity would be negative), is refused
// when built, its reason on the trace; EmitterFault and AttributeFault give
// the same reason from the description alone. Zero is a time like any other.
TEST_F(Constructors, NegativePeriodsAndLifetimesAreRefused) {
    // The zero rows sit right at the limit: 0 builds and anything below it does not. The expected
    // texts also pin how the number is printed, -0.5 and -5 without trailing zeros.
    const struct {
        const char* constructor;
        const char* member;
        const char* type;
        float value;
        const char* says; // null: built
    } rows[] = {
        {"AxialPointEmitter", "emissionPeriod", "Hertz", -5.0f, "the emission period -5 s is negative"},
        {"RadialPointEmitter", "emissionPeriod", "Hertz", -0.5f, "the emission period -0.5 s is negative"},
        {"AxialPointEmitter", "emissionPeriod", "Hertz", 0.0f, nullptr},
        {"FadingColourAttribute", "fadeTime", "Seconds", -3.0f, "the fade time -3 s is negative"},
        {"FadingAlphaAttribute", "fadeTime", "Seconds", -3.0f, "the fade time -3 s is negative"},
        {"FadingSizeAttribute", "fadeTime", "Seconds", -1.0f, "the fade time -1 s is negative"},
        {"FadingAlphaAttribute", "fadeTime", "Seconds", 0.0f, nullptr},
        {"ConstantLifetimeAttribute", "lifetime", "Seconds", -2.0f, "the lifetime -2 s is negative"},
        {"ConstantLifetimeAttribute", "lifetime", "Seconds", 2.0f, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.constructor) + " " + std::to_string(r.value));
        std::unique_ptr<ObjectValue> v(Object(r.constructor, {{r.member, Float(r.value, r.type)}}));
        // The name decides both which interface the object is built as and which fault function is
        // asked, so a new emitter row needs Emitter in its constructor's name.
        const bool emitter = std::string(r.constructor).find("Emitter") != std::string::npos;
        EffectsTrace trace;
        // One variable holds either interface. A void pointer forgets its type, so the delete
        // below has to cast back to exactly the interface it was built as, using the same test.
        // Deleting null does nothing, so refused rows need no branch of their own.
        void* built = nullptr;
        if (emitter)
            built = Build<Effects::IParticleEmitter>(v.get());
        else
            built = Build<Effects::IParticleAttribute>(v.get());
        const std::string lines = trace.Lines();
        EXPECT_EQ(r.says != nullptr, built == nullptr);
        if (emitter)
            delete static_cast<Effects::IParticleEmitter*>(built);
        else
            delete static_cast<Effects::IParticleAttribute*>(built);
        const std::string fault = emitter ? EmitterFault(v.get()) : AttributeFault(v.get());
        if (r.says) {
            EXPECT_EQ(1, CountOf(lines, std::string(r.constructor) + " refused: " + r.says)) << lines;
            EXPECT_EQ(std::string(r.constructor) + ": " + r.says, fault);
        } else {
            EXPECT_EQ(0, CountOf(lines, "refused")) << lines;
            EXPECT_EQ("", fault);
        }
    }
    std::unique_ptr<ObjectValue> other(Object("ConstantSizeAttribute"));
    EXPECT_EQ("", AttributeFault(other.get()));
    EXPECT_EQ("", AttributeFault(nullptr));
}

// A component is multiplied by 255 and its fraction dropped, not rounded: 0.5 gives 127.5 and so
// 127, and 0.999 gives 254.7 and so 254. Results outside 0 to 255 are clamped: 1.2 gives 306 and
// so 255. The 1e30 rows matter because a plain cast of such a float to int is undefined.
TEST(ColourBytes, TruncateThenClamp) {
    const struct {
        float c;
        int byte;
    } rows[] = {{1.0f, 255}, {0.5f, 127}, {0.25f, 63}, {0.999f, 254}, {1.2f, 255}, {-0.1f, 0}, {0.0f, 0},
                {1e30f, 255}, {-1e30f, 0}};
    for (auto r : rows) EXPECT_EQ(r.byte, ComponentToByte(r.c)) << r.c;
    // NaN compares false with everything, so range checks alone do not settle it; the result has
    // to be 0.
    EXPECT_EQ(0, ComponentToByte(std::nanf("")));
    // The first argument is alpha and lands in the top byte, followed by red, green and blue: 63,
    // 255, 127, 0 becomes 3F FF 7F 00.
    EXPECT_EQ(0x3FFF7F00u, PackColour(63, 255, 127, 0));
}

TEST_F(Constructors, ColourAttributes) {
    auto rgba = [](float r, float g, float b, float a) {
        return Struct("Rgba", {{"red", Float(r)}, {"green", Float(g)}, {"blue", Float(b)}, {"alpha", Float(a)}});
    };
    auto rgb = [](float r, float g, float b) {
        return Struct("Rgb", {{"red", Float(r)}, {"green", Float(g)}, {"blue", Float(b)}});
    };
    struct Case {
        IValue* colour;
        unsigned packed;
    } cases[] = {{nullptr, 0xFFFFFFFFu}, {rgba(1, 0.5f, 0, 0.25f), 0x3FFF7F00u}, {rgba(1.2f, -0.1f, 0.999f, 1), 0xFFFF00FEu}};
    // The null case leaves the default of four ones, which packs to all bits set. In the last case
    // red 1.2 clamps to FF, green -0.1 to 00, blue 0.999 truncates to FE and alpha 1 is FF, giving
    // FFFF00FE.
    for (Case& c : cases) {
        std::unique_ptr<ObjectValue> v(Object("ConstantColourAttribute"));
        if (c.colour) v->GetParams()->SetMember("colour", c.colour);
        std::unique_ptr<Effects::ConstantColourAttribute> a(Build<Effects::ConstantColourAttribute>(v.get()));
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(c.packed, a->colour);
    }

    std::unique_ptr<ObjectValue> fading(Object("FadingColourAttribute", {{"startColour", rgb(0, 0, 1)}}));
    std::unique_ptr<Effects::FadingColourAttribute> f(Build<Effects::FadingColourAttribute>(fading.get()));
    EXPECT_EQ(0, f->r0);
    EXPECT_EQ(0, f->g0);
    EXPECT_EQ(255, f->b0);
    EXPECT_EQ(1.0f, f->fadeTime);

    std::unique_ptr<ObjectValue> alpha(Object("FadingAlphaAttribute", {{"startAlpha", Float(0.5f)}}));
    std::unique_ptr<Effects::FadingAlphaColourAttribute> fa(Build<Effects::FadingAlphaColourAttribute>(alpha.get()));
    // The starting alpha is held as a byte of its own, 0.5 truncated to 127, apart from the packed
    // colour.
    EXPECT_EQ(127, fa->startAlpha);
    EXPECT_EQ(0x00FFFFFFu, fa->colour); // packed with alpha 255; the attribute keeps red, green and blue
    EXPECT_EQ(1.0f, fa->fadeTime);
}

TEST_F(Constructors, MovementAttributes) {
    std::unique_ptr<ObjectValue> plane(Object("PlaneCollisionAttribute"));
    std::unique_ptr<Effects::PlaneCollisionAttribute> p(Build<Effects::PlaneCollisionAttribute>(plane.get()));
    EXPECT_TRUE(p->rebound);
    EXPECT_EQ(0.25f, p->reboundStrength);
    // The plane is not a parameter. The coefficients 0, 1, 0, 0 describe the level plane y = 0,
    // and they stay the same when rebound is turned off below.
    EXPECT_EQ(0.0f, p->plane.a);
    EXPECT_EQ(1.0f, p->plane.b);
    EXPECT_EQ(0.0f, p->plane.c);
    EXPECT_EQ(0.0f, p->plane.d);
    std::unique_ptr<ObjectValue> dead(Object("PlaneCollisionAttribute", {{"rebound", Raw("bool", false)}}));
    p.reset(Build<Effects::PlaneCollisionAttribute>(dead.get()));
    EXPECT_FALSE(p->rebound);
    EXPECT_EQ(1.0f, p->plane.b);

    std::unique_ptr<ObjectValue> projectile(Object("ProjectileAttribute"));
    std::unique_ptr<Effects::ProjectileAttribute> pr(Build<Effects::ProjectileAttribute>(projectile.get()));
    EXPECT_EQ((Vec3f{0, -970, 0}), pr->gravity);

    // A name the constructor does not declare is never read.
    std::unique_ptr<ObjectValue> fluid(Object("FluidMotionAttribute", {{"buoyancy", Float(5)}, {"Gravity", Vec3(1, 1, 1)}}));
    std::unique_ptr<Effects::FluidMotionAttribute> fl(Build<Effects::FluidMotionAttribute>(fluid.get()));
    // Parameter names match exactly. The declared member is spelled bouyancy and gravity is lower
    // case, so both values set above are ignored and the defaults of 1 and zero remain.
    EXPECT_EQ((Vec3f{0, 0, 0}), fl->gravity);
    EXPECT_EQ(1.0f, fl->drag);
    EXPECT_EQ(1.0f, fl->bouyancy);

    std::unique_ptr<ObjectValue> current(Object("DirectionalCurrentAttribute", {{"current", Vec3(5, 0, -2)}}));
    std::unique_ptr<Effects::DirectionalCurrentAttribute> c(Build<Effects::DirectionalCurrentAttribute>(current.get()));
    EXPECT_EQ((Vec3f{5, 0, -2}), c->current);
    EXPECT_EQ(0.0001f, c->turbulence);
    EXPECT_EQ(0.0f, c->gustStrength);
    EXPECT_EQ(0.0f, c->gustFrequency);
    EXPECT_EQ(c->stillPoint, c->windyPoint); // coincident points: weight 1 everywhere
}

// One particle born at time 0 at p with velocity v, moved by the
// registry-built attributes in a running system.
struct OneParticle {
    // Everything is handed to the system before Initialise, and ok stays false if Initialise or
    // Start fails, so tests must check it before stepping. The closing Update(0) runs the moment
    // of birth, so a test's first step starts from the particle's initial state.
    OneParticle(std::initializer_list<Effects::IParticleAttribute*> attributes, Vec3f p, Vec3f v)
        : system(&Effects::default_allocator_object) {
        const float r[6] = {p.x, p.y, p.z, v.x, v.y, v.z};
        std::memcpy(record, r, sizeof r);
        emitter = new fxkit::ScriptEmitter;
        // The emitter holds a pointer into this object's own array of position and velocity, so a
        // OneParticle must not be copied or moved.
        emitter->record = record;
        emitter->births.assign(1, 0.0f);
        system.SetEmitter(emitter);
        system.SetRenderer(new fxkit::NullRenderer);
        for (Effects::IParticleAttribute* a : attributes) system.AddAttribute(a);
        system.SetMaximumParticles(4);
        system.SetEventHandler(&deaths);
        ok = system.Initialise() && system.Start(0.0f);
        if (ok) system.Update(0.0f);
    }
    // Reads slot 0 of the state buffer, where the single particle lives, so it is meaningful only
    // while that particle is alive.
    Vec3f Get(int channel) {
        Effects::ParticleAccessor a(0, system.stateBuffer->GetElementAddress(0), system.channels);
        Vec3f out{0, 0, 0};
        a.GetChannel(channel, out);
        return out;
    }
    float record[6];
    fxkit::ScriptEmitter* emitter;
    fxkit::Deaths deaths;
    // Declared after record and deaths on purpose or not, the order matters: members are destroyed
    // in reverse, so the system goes first, while what it and its emitter point to still exists.
    Effects::ParticleSystem system;
    bool ok = false;
};

// The defaults reach the runtime: a still projectile falls at 970 units/s^2;
// the plane at y = 0 rebounds a quarter, or retires the particle on it.
TEST_F(Constructors, MovementDefaultsActInARunningSystem) {
    std::unique_ptr<ObjectValue> projectile(Object("ProjectileAttribute"));
    // Zero gravity keeps the motion in a straight line, so the collision results below can be
    // worked out by hand.
    std::unique_ptr<ObjectValue> still(Object("ProjectileAttribute", {{"gravity", Vec3(0, 0, 0)}}));
    std::unique_ptr<ObjectValue> bounce(Object("PlaneCollisionAttribute"));
    std::unique_ptr<ObjectValue> stop(Object("PlaneCollisionAttribute", {{"rebound", Raw("bool", false)}}));
    {
        OneParticle fall({Build<Effects::IParticleAttribute>(projectile.get())}, {0, 0, 0}, {0, 0, 0});
        ASSERT_TRUE(fall.ok);
        fall.system.Update(1.0f);
        // Half of 970 times one second squared is 485. The exact value after a single large step
        // shows that the fall is computed by formula; one simple Euler step would give 0 or -970.
        fxkit::ExpectNear(Vec3f{0, -485, 0}, fall.Get(Effects::POSITION));
    }
    {
        OneParticle b({Build<Effects::IParticleAttribute>(still.get()), Build<Effects::IParticleAttribute>(bounce.get())},
                      {0, 1, 0}, {3, -4, 0});
        ASSERT_TRUE(b.ok);
        b.system.Update(0.5f);
        // From y = 1 at speed -4 the plane is reached after 0.25 s. The speed comes back as 4
        // times 0.25, which is 1, and the remaining 0.25 s lifts the particle to 0.25. Sideways
        // speed is untouched, so x is 3 times 0.5, or 1.5.
        fxkit::ExpectNear(Vec3f{1.5f, 0.25f, 0}, b.Get(Effects::POSITION));
        fxkit::ExpectNear(Vec3f{3, 1, 0}, b.Get(Effects::MOVEMENT));
    }
    {
        OneParticle s({Build<Effects::IParticleAttribute>(still.get()), Build<Effects::IParticleAttribute>(stop.get())},
                      {0, 1, 0}, {0, -4, 0});
        ASSERT_TRUE(s.ok);
        s.system.Update(0.5f);
        ASSERT_EQ(1u, s.deaths.positions.size());
        // The death is reported at the point of impact, not at y = -1, where the full half second
        // would have taken the particle.
        fxkit::ExpectNear(Vec3f{0, 0, 0}, s.deaths.positions[0]);
    }
}

// An engine whose point-sprite renderer knows one texture, "smoke", at 5.
struct OneTextureEngine : testengine::BareEngine {
    struct Sprites : Vorn::PointSpriteRenderer {
        Sprites() : Vorn::PointSpriteRenderer(1, 0) {}
        // Returns -1 for an unknown name and for a null one; the null test has to come first
        // because the string is built from the pointer.
        int FindTexture(const RsrcManager::ResourceHandle& h) override {
            return h.name && std::string(h.name) == "smoke" ? 5 : -1;
        }
    };
    // Returns a new renderer on every call and counts the calls, which lets the test see how many
    // lookups the builds made.
    Vorn::IPrimitiveRenderer* GetPointSpriteRenderer(int, int) override {
        ++made;
        return new Sprites;
    }
    int made = 0;
};

TEST_F(Constructors, SizeTextureLifetimeAndBlend) {
    const struct {
        IValue* size;
        float expected;
    } sizes[] = {{Float(0.25f, "Metres"), 25.0f}, {nullptr, 10.0f}};
    // Sizes are scaled by 100 like the speeds: 0.25 becomes 25, and the default of 0.1 becomes 10.
    for (auto s : sizes) {
        std::unique_ptr<ObjectValue> v(Object("ConstantSizeAttribute"));
        if (s.size) v->GetParams()->SetMember("size", s.size);
        std::unique_ptr<Effects::ConstantSizeAttribute> a(Build<Effects::ConstantSizeAttribute>(v.get()));
        EXPECT_EQ(s.expected, a->size);
    }
    std::unique_ptr<ObjectValue> fading(Object("FadingSizeAttribute", {{"startSize", Float(0.25f)}}));
    std::unique_ptr<Effects::FadingSizeAttribute> fs(Build<Effects::FadingSizeAttribute>(fading.get()));
    // The starting size is declared as a plain float, not Metres, so it is not scaled: 0.25 stays
    // 0.25 and the default 10 stays 10.
    EXPECT_EQ(0.25f, fs->startSize);
    std::unique_ptr<ObjectValue> fadingDefault(Object("FadingSizeAttribute"));
    fs.reset(Build<Effects::FadingSizeAttribute>(fadingDefault.get()));
    EXPECT_EQ(10.0f, fs->startSize);
    EXPECT_EQ(1.0f, fs->fadeTime);
    EXPECT_EQ(1.0f, fs->GetMaximumParticleLifetime());

    OneTextureEngine engine;
    Vorn::IVorn* saved = Vorn::theVornEngine;
    // Swaps the global engine for a local one. Only EXPECT checks stand between here and the
    // restore, because the early return of a failed ASSERT would leave the global pointing at a
    // destroyed object.
    Vorn::theVornEngine = &engine;
    const struct {
        IValue* texture;
        int index;
    } textures[] = {{nullptr, -1}, {Texture(""), -1}, {Texture("fire"), -1}, {Texture("smoke"), 5}};
    for (auto t : textures) {
        std::unique_ptr<ObjectValue> v(Object("ConstantTextureAttribute"));
        if (t.texture) v->GetParams()->SetMember("texture", t.texture);
        std::unique_ptr<Effects::ConstantTextureAttribute> a(Build<Effects::ConstantTextureAttribute>(v.get()));
        EXPECT_EQ(t.index, a->texture);
    }
    EXPECT_EQ(4, engine.made); // one lookup renderer per build
    Vorn::theVornEngine = saved;

    std::unique_ptr<ObjectValue> life(Object("ConstantLifetimeAttribute"));
    std::unique_ptr<ConstantLifetimeAttribute> l(Build<ConstantLifetimeAttribute>(life.get()));
    EXPECT_EQ(10.0f, l->lifetime);

    std::unique_ptr<ObjectValue> blend(Object("ConstantBlendAttribute"));
    std::unique_ptr<Effects::ConstantBlendAttribute> b(Build<Effects::ConstantBlendAttribute>(blend.get()));
    EXPECT_EQ(4, b->blend);
    std::unique_ptr<ObjectValue> opaque(
        Object("ConstantBlendAttribute", {{"blend", Enum("Vorn::DatumBlendingValue", "Vorn::BLENDING_OPAQUE")}}));
    b.reset(Build<Effects::ConstantBlendAttribute>(opaque.get()));
    EXPECT_EQ(0, b->blend);
}

// Opening the dependency handler fills the registry and says so; opening
// again changes nothing.
using Handler = RegistryTest;
TEST_F(Handler, OpeningFillsTheRegistry) {
    EffectsTrace trace;
    OpenDependencyHandler();
    OpenDependencyHandler();
    const std::string lines = trace.Lines();
    CloseDependencyHandler();
    // Each opening writes its own line, but both carry the same totals, so the second one added
    // nothing. The trace is copied before closing, and the registry is still read after it.
    EXPECT_EQ(2, CountOf(lines, "effects: registry opened: 24 types, 19 constructors\n")) << lines;
    EXPECT_EQ(24u, env.types.size());
    EXPECT_EQ(19u, env.constructors.size());
    ASSERT_NE(nullptr, env.GetType("Vorn::DatumBlendingValue"));
    EXPECT_EQ(5, env.GetType("Vorn::DatumBlendingValue")->GetEnumTypeInterface()->GetNumMembers());
    for (const char* loadOnly : {"int", "Vec4f", "Matrix"}) EXPECT_EQ(nullptr, env.GetType(loadOnly)) << loadOnly;
    // Every constructor builds from its defaults alone, even with no
    // parameter value at all, but the particle system, whose required
    // members default to nothing.
    for (auto& [name, c] : env.constructors) {
        // With a null description each constructor has only its default block to work from.
        void* object = c->Construct(nullptr);
        if (name == "SimpleParticleSystem") {
            EXPECT_EQ(nullptr, object);
            continue;
        }
        EXPECT_NE(nullptr, object) << name;
        // Construct returns a void pointer, so the role name has to supply the type for the
        // delete. Every role but the renderer's and the emitter's falls to the last branch,
        // including IParticleColourAttribute*; a new role that is not an IParticleAttribute would
        // need its own branch.
        const std::string role = c->GetReturnType()->GetName();
        if (role == "Effects::IParticleRenderer*") delete static_cast<Effects::IParticleRenderer*>(object);
        else if (role == "Effects::IParticleEmitter*") delete static_cast<Effects::IParticleEmitter*>(object);
        else delete static_cast<Effects::IParticleAttribute*>(object);
    }
}

} // namespace constructors_test
