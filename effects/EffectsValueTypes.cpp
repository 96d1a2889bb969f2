// The value types effect descriptions are written in (numbers with and
// without a unit, vectors, the matrix, colours, the texture resource), the
// unit conversions, the object types naming the particle roles, and the
// old-style creation functions.
#include "effects/EffectsUtil.h"

namespace EffectsUtil {

namespace {

void RegisterRaw(const char* name, int size) {
    Registry().RegisterType(new RawType(name, size));
}

// A struct of float members (or of another struct's members) at fixed
// offsets; its default block is zeros.
struct FieldSpec {
    // The member's type by its registered name: "float", or another struct, such as Vec4f for the
    // rows of Matrix.
    const char* type;
    const char* name;
    // Bytes from the start of the struct: alpha in Rgba follows three floats, so it sits at 12.
    int offset;
};
// N is deduced from the braced list, so a new member needs no count changed. The size is not
// derived from the fields and must be kept in step by hand: in Rgba the last float starts at 12
// and ends at 16.
template <std::size_t N> void RegisterStruct(const char* name, int size, const FieldSpec (&fields)[N]) {
    auto* t = new StructType(name, size);
    for (const FieldSpec& f : fields) t->AddMember(f.type, f.name, f.offset);
    // Registered only once its members are in, so the registry receives a complete type.
    Registry().RegisterType(t);
}

// The star is part of the registered name: "Effects::IParticleSystem" becomes
// "Effects::IParticleSystem*", the spelling the particle editor asks for when it creates its root
// menu. Callers pass the name without it.
void RegisterInterface(const char* name) {
    Registry().RegisterType(new ObjectType(std::string(name) + "*"));
}

} // namespace

void Register_Bool() { RegisterRaw("bool", 1); }
void Register_Int() { RegisterRaw("int", 4); }
void Register_Float() { RegisterRaw("float", 4); }
// The unit types have the size of a float; here only the registered name tells a time from a
// length or an angle.
void Register_Seconds() { RegisterRaw("Seconds", 4); }
void Register_Metres() { RegisterRaw("Metres", 4); }
void Register_MetresPerSecond() { RegisterRaw("MetresPerSecond", 4); }
void Register_Hertz() { RegisterRaw("Hertz", 4); }
void Register_Degrees() { RegisterRaw("Degrees", 4); }

void Register_TextureResource() {
    Registry().RegisterType(new ResourceType("TextureResource"));
}

void Register_Vec3f() {
    RegisterStruct("Vec3f", 12, {{"float", "x", 0}, {"float", "y", 4}, {"float", "z", 8}});
}

void Register_Vec4f() {
    RegisterStruct("Vec4f", 16, {{"float", "x", 0}, {"float", "y", 4}, {"float", "z", 8}, {"float", "w", 12}});
}

void Register_Matrix() {
    // The rows below name Vec4f as their type, so it is registered first and callers need not do
    // it.
    Register_Vec4f();
    RegisterStruct("Matrix", 64, {{"Vec4f", "v0", 0}, {"Vec4f", "v1", 16}, {"Vec4f", "v2", 32}, {"Vec4f", "v3", 48}});
}

void Register_Rgb() {
    RegisterStruct("Rgb", 12, {{"float", "red", 0}, {"float", "green", 4}, {"float", "blue", 8}});
}

void Register_Rgba() {
    RegisterStruct("Rgba", 16,
                   {{"float", "red", 0}, {"float", "green", 4}, {"float", "blue", 8}, {"float", "alpha", 12}});
}

// One metre is 100 local units, so 2.5 becomes 250.
float MetresToLocal(float metres) {
    return metres * 100.0f;
}

float Deg2Rad(float degrees) {
    // Goes by way of the fraction of a full turn: 90 degrees gives 0.25, then 0.5 half turns, then
    // about 1.5708. Folding the steps into one factor could change the last bit of the result.
    float r = degrees * (1.0f / 360.0f);
    r = r * 2.0f;
    r = r * 3.14159265358979f;
    return r;
}

void Register_Effects_IParticleSystem() { RegisterInterface("Effects::IParticleSystem"); }
void Register_Effects_IParticleRenderer() { RegisterInterface("Effects::IParticleRenderer"); }
void Register_Effects_IParticleEmitter() { RegisterInterface("Effects::IParticleEmitter"); }
void Register_Effects_IParticleAttribute() { RegisterInterface("Effects::IParticleAttribute"); }
void Register_IParticleColourAttribute() { RegisterInterface("IParticleColourAttribute"); }
void Register_IParticleSizeAttribute() { RegisterInterface("IParticleSizeAttribute"); }
void Register_IParticleTextureAttribute() { RegisterInterface("IParticleTextureAttribute"); }
void Register_IParticleBlendAttribute() { RegisterInterface("IParticleBlendAttribute"); }
void Register_IParticleMovementAttribute() { RegisterInterface("IParticleMovementAttribute"); }

void RegisterParticleInterfaces() {
    Register_Effects_IParticleSystem();
    Register_Effects_IParticleRenderer();
    Register_Effects_IParticleEmitter();
    Register_Effects_IParticleAttribute();
    Register_IParticleColourAttribute();
    Register_IParticleSizeAttribute();
    Register_IParticleTextureAttribute();
    Register_IParticleBlendAttribute();
    Register_IParticleMovementAttribute();
}

// ---- the old-style creation functions ------------------------------------------
// They store their arguments in the runtime's classes; the caller hands the
// object to a particle system, which owns it from then on.

Effects::IParticleAttribute* CreateConstantLifetimeAttribute(float lifetime) {
    return new ConstantLifetimeAttribute(lifetime);
}

// The digit in s, f and z names the term UpdateParticle applies it to: 0 the saturating term, 1
// the constant, 2 the linear and 3 the square. Colour has no saturating term, so c0 is already its
// constant. With z0 = 2, z1 = 1 and the rest 0, the size at time 1 is 2 * 0.5 + 1 = 2.
Effects::IParticleAttribute* CreateOldStylePolynomialAttribute(
    MathLib::Matrix const& matrix, float SpreadTimeScale, MathLib::Vec3f const& s0, MathLib::Vec3f const& s1, MathLib::Vec3f const& s2,
    MathLib::Vec3f const& s3, MathLib::Vec3f const& f0, MathLib::Vec3f const& f1, MathLib::Vec3f const& f2, MathLib::Vec3f const& f3, MathLib::Vec4f const& c0,
    MathLib::Vec4f const& c1, MathLib::Vec4f const& c2, float z0, float z1, float z2, float z3, float TimeOffsetScaleSpread,
    float TimeOffsetScaleForce, float TimeOffsetScaleColourAndAlpha, float TimeOffsetScaleSize) {
    OldStylePolynomialAttribute::Coefficients k;
    k.spreadTimeScale = SpreadTimeScale;
    const MathLib::Vec3f spread[4] = {s0, s1, s2, s3};
    const MathLib::Vec3f force[4] = {f0, f1, f2, f3};
    for (int i = 0; i < 4; ++i) {
        k.spread[i] = spread[i];
        k.force[i] = force[i];
    }
    k.colour[0] = c0;
    k.colour[1] = c1;
    k.colour[2] = c2;
    const float size[4] = {z0, z1, z2, z3};
    // UpdateParticle picks these by index, each with the particle's random number of the same
    // index, so the order spread, force, colour, size must stay.
    const float offsets[4] = {TimeOffsetScaleSpread, TimeOffsetScaleForce, TimeOffsetScaleColourAndAlpha,
                              TimeOffsetScaleSize};
    for (int i = 0; i < 4; ++i) {
        k.size[i] = size[i];
        k.timeOffsetScale[i] = offsets[i];
    }
    return new OldStylePolynomialAttribute(matrix, k);
}

// The whole count is created in the first update after Start, which also finishes the emitter; a
// count of 0 or less creates nothing but still finishes.
Effects::IParticleEmitter* CreateInstantaneousEmitter(int count) {
    return new InstantaneousEmitter(count);
}
// The rate is not checked here: Start returns false unless it is above 0 and finite. A rate of 20
// puts emissions 0.05 apart.
Effects::IParticleEmitter* CreateConstantEmitter(float frequency) {
    return new ConstantEmitter(frequency);
}
// The lifetime runs from Start, not from creation. The inner emitter must not be null, since Start
// and Update call straight through it.
Effects::IParticleEmitter* CreateLimitedLifetimeEmitter(float lifetime, Effects::IParticleEmitter* emitter) {
    return new LimitedLifetimeEmitter(lifetime, emitter);
}

} // namespace EffectsUtil
