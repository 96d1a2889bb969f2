// The registered renderer, emitter and attribute constructors and their
// enumerations. Each constructor's member visitor (Gubbins::Do) declares
// its members in order: registering, it grows the parameter struct from the
// locals' defaults; constructing, it reads the locals from the parameter
// value and builds the native object.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

namespace EffectsUtil {

// The Member calls below pass byte counts written as literals, 12 for a vector, so a change in
// these types would make those counts wrong. The build stops instead.
static_assert(sizeof(MathLib::Vec3f) == 12 && sizeof(MathLib::Vec4f) == 16 && sizeof(MathLib::Matrix) == 64,
              "the vector and matrix types are the registry's native forms");

namespace {

// Names of the interface a constructor builds. Colour, texture, size, movement and blend
// attributes are registered under names of their own, written out at their Register calls.
const char kRenderer[] = "Effects::IParticleRenderer*";
const char kEmitter[] = "Effects::IParticleEmitter*";
const char kAttribute[] = "Effects::IParticleAttribute*";

// The registered type names the interface, so the void* must hold the interface's address. Going
// through the parameter type makes that conversion first; a concrete pointer turned straight into
// void* could hold another address if the interface were not its first base. Null stays null.
void* AsRenderer(Effects::IParticleRenderer* r) {
    return r;
}
void* AsEmitter(Effects::IParticleEmitter* e) {
    return e;
}
void* AsAttribute(Effects::IParticleAttribute* a) {
    return a;
}

// Three floats in a row, 12 bytes, the size the Rgb Member calls pass.
struct ColourRgb {
    float red, green, blue;
};
// 16 bytes with alpha last, although PackColour takes alpha first.
struct ColourRgba {
    float red, green, blue, alpha;
};

void Refuse(const char* name, const std::string& fault) {
    // A refusal is silent unless the effects trace is on; the caller otherwise sees only the null
    // pointer.
    if (platform::TraceOn("effects")) scePrintf("effects: %s refused: %s\n", name, fault.c_str());
}

// Why a particle lifetime (a fade time or a lifetime) cannot size a system:
// a negative one gives it a negative capacity. Empty when it can.
std::string LifetimeFault(const char* what, float seconds) {
    // Zero passes. NaN fails the comparison too and is refused with the same message.
    if (seconds >= 0.0f) return {};
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "the %s %g s is negative", what, double(seconds));
    return buffer;
}

// A point emitter's six members, shared by the axial and radial emitters.
struct PointEmitterMembers {
    // Velocities are in metres per second and the spread in degrees here. Build converts them, so
    // Fault and the registry work with the units the parameters are written in.
    float emissionFrequency = 10.0f;
    float emissionPeriod = 0.0f;
    float minVelocity = 0.5f;
    float maxVelocity = 1.0f;
    float spread = 30.0f;
    float distribution = 1.0f;
    // One list for three users: both emitters' constructors and EmitterFault. A name, type or
    // default changed here changes for all of them, so the check reads the same values the emitter
    // is built from.
    void Visit(MemberVisitor& m) {
        m.Member("Hertz", "emissionFrequency", emissionFrequency, 4);
        m.Member("Hertz", "emissionPeriod", emissionPeriod, 4);
        m.Member("MetresPerSecond", "minVelocity", minVelocity, 4);
        m.Member("MetresPerSecond", "maxVelocity", maxVelocity, 4);
        m.Member("Degrees", "spread", spread, 4);
        m.Member("float", "distribution", distribution, 4);
    }
    // Why the emitter cannot run: a negative period (it would never start)
    // or a schedule whose step is lost in rounding (it would never finish an
    // update). Empty when it can.
    std::string Fault() const {
        // Written as a negated test so that NaN is refused as well; the default of 0 passes.
        if (!(emissionPeriod >= 0.0f)) {
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "the emission period %g s is negative", double(emissionPeriod));
            return buffer;
        }
        return Effects::EmissionStepFault(emissionFrequency, emissionPeriod);
    }
    // An emitter that cannot run is refused, its reason on the trace.
    template <class E> Effects::IParticleEmitter* Build(const char* name) const {
        // Checked before anything is allocated. The result is nullptr for a refused emitter, and
        // callers must allow for it.
        const std::string fault = Fault();
        if (!fault.empty()) {
            Refuse(name, fault);
            return nullptr;
        }
        // The two vectors are fixed, not parameters. Velocities are converted to local units and
        // the spread to radians; frequency, period and distribution pass as they are.
        return new E(MathLib::Vec3f{0.0f, 0.0f, 0.0f}, MathLib::Vec3f{0.0f, 1.0f, 0.0f}, emissionFrequency,
                     emissionPeriod, MetresToLocal(minVelocity), MetresToLocal(maxVelocity), Deg2Rad(spread),
                     distribution);
    }
};

void RegisterPointEmitterTypes() {
    // The type names Visit uses are registered ahead of it. Both emitters make these calls, and
    // some attributes repeat them, so each registration must stand being made more than once.
    Register_Float();
    Register_Hertz();
    Register_MetresPerSecond();
    Register_Degrees();
}

} // namespace

std::uint8_t ComponentToByte(float c) {
    // 0.5 gives 127.5 and so 127; -0.2 gives 0 and 1.5 gives 255. Only values above 0 and below
    // 255 reach the cast, where the conversion to int is well defined.
    const float scaled = c * 255.0f;
    // Truncated towards zero, then clamped; values too large for an int
    // (and NaN) are settled before the conversion.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return std::uint8_t(int(scaled));
}

std::uint32_t PackColour(std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Each shifted byte is widened first: promoted to int instead, an alpha of 128 or more shifted
    // by 24 would run into the sign bit. PackColour(255, 255, 128, 0) gives 0xFFFF8000.
    return (std::uint32_t(alpha) << 24) | (std::uint32_t(red) << 16) | (std::uint32_t(green) << 8) | blue;
}

// ---- renderers --------------------------------------------------------------

void Register_Effects_VornBillboardParticleRenderer_Axis() {
    // A negative axis is its positive one plus 4, which leaves 3 unused. Do casts the stored
    // integer straight to R::Axis, so these values must match that enumeration.
    auto* t = new EnumType("Effects::VornBillboardParticleRenderer::Axis");
    t->AddMember("Effects::VornBillboardParticleRenderer::POSITIVE_X_AXIS", "Positive X Axis", 0);
    t->AddMember("Effects::VornBillboardParticleRenderer::POSITIVE_Y_AXIS", "Positive Y Axis", 1);
    t->AddMember("Effects::VornBillboardParticleRenderer::POSITIVE_Z_AXIS", "Positive Z Axis", 2);
    t->AddMember("Effects::VornBillboardParticleRenderer::NEGATIVE_X_AXIS", "Negative X Axis", 4);
    t->AddMember("Effects::VornBillboardParticleRenderer::NEGATIVE_Y_AXIS", "Negative Y Axis", 5);
    t->AddMember("Effects::VornBillboardParticleRenderer::NEGATIVE_Z_AXIS", "Negative Z Axis", 6);
    Registry().RegisterType(t);
}

void Register_Effects_ChannelID() {
    // The channels offered for the billboard's two directions. The numbers reach the renderer as
    // they are, so they must equal the channel identifiers it works with.
    auto* t = new EnumType("Effects::ChannelID");
    t->AddMember("Effects::MOVEMENT", "Movement", 2);
    t->AddMember("Effects::FIXED_AXIS", "Fixed Axis", 19);
    t->AddMember("Effects::CAMERA_X", "Camera X", 20);
    t->AddMember("Effects::CAMERA_Y", "Camera Y", 21);
    t->AddMember("Effects::CAMERA_Z", "Camera Z", 22);
    Registry().RegisterType(t);
}

void Register_Effects_VornBillboardParticleRenderer() {
    Register_Effects_VornBillboardParticleRenderer_Axis();
    Register_Effects_ChannelID();
    Register_Vec3f();
    class Gubbins {
    public:
        // Runs in two ways. The call at the end of the Register function, with construct false and
        // no parameters, declares the members and records Do itself; a call with construct true
        // builds the object. Both pass through the same Member lines, so names, order and sizes
        // agree.
        static void* Do(bool construct, IStructValue* params) {
            // By default the positive Y axis is paired with Movement (2) and the positive Z axis
            // with Camera Z (22).
            std::int32_t fixedAxis = 1, alignedAxis = 2, fixedChannel = 2, alignedChannel = 22;
            MathLib::Vec3f fixedVector{0.0f, 0.0f, 0.0f}, alignedVector{0.0f, 0.0f, 0.0f};
            MemberVisitor m(construct, params);
            m.Member("Effects::VornBillboardParticleRenderer::Axis", "fixedAxis", fixedAxis, 4);
            m.Member("Effects::VornBillboardParticleRenderer::Axis", "alignedAxis", alignedAxis, 4);
            m.Member("Effects::ChannelID", "fixedChannel", fixedChannel, 4);
            m.Member("Effects::ChannelID", "alignedChannel", alignedChannel, 4);
            m.Member("Vec3f", "fixedVector", fixedVector, 12);
            m.Member("Vec3f", "alignedVector", alignedVector, 12);
            // Register comes after the Member calls because the parameter struct is complete only
            // then.
            if (!construct) {
                m.Register("BillboardRenderer", "Billboard Renderer", kRenderer, &Do);
                return nullptr;
            }
            using R = Effects::VornBillboardParticleRenderer;
            return AsRenderer(new R(R::Axis(fixedAxis), R::Axis(alignedAxis), fixedChannel, alignedChannel,
                                    fixedVector, alignedVector));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_StretchyParticleRenderer() {
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // There are no Member calls because this renderer takes no parameters; the visitor is
            // needed only to register the constructor.
            MemberVisitor m(construct, params);
            if (!construct) {
                m.Register("StretchyRenderer", "Stretchy Renderer", kRenderer, &Do);
                return nullptr;
            }
            return AsRenderer(new StretchyParticleRenderer);
        }
    };
    Gubbins::Do(false, nullptr);
}

// ---- emitters ---------------------------------------------------------------

std::string EmitterFault(IValue* value) {
    // Tells whether a value's emitter would be refused, without building it. Null values, values
    // that are not objects and constructors other than the two point emitters give an empty
    // string, which means only that no fault is known for them.
    IObjectValue* o = value ? value->GetObjectValueInterface() : nullptr;
    IConstructor* c = o ? o->GetConstructor() : nullptr;
    const char* name = c ? c->GetName() : nullptr;
    if (!name || (std::strcmp(name, "AxialPointEmitter") != 0 && std::strcmp(name, "RadialPointEmitter") != 0))
        return {};
    // The members as the constructor reads them (defaults for those unset).
    PointEmitterMembers e;
    // Constructing mode here only reads the parameters into e; no emitter is made, because Build
    // is not called.
    MemberVisitor m(true, o->GetParams());
    e.Visit(m);
    const std::string fault = e.Fault();
    // The text names the constructor, as in "AxialPointEmitter: the emission period -1 s is
    // negative".
    return fault.empty() ? fault : std::string(name) + ": " + fault;
}

std::string AttributeFault(IValue* value) {
    // The same test for attributes that carry a time: the three fading ones and the constant
    // lifetime. The names compared must match those given to Register, since a renamed constructor
    // would be reported as having no fault.
    IObjectValue* o = value ? value->GetObjectValueInterface() : nullptr;
    IConstructor* c = o ? o->GetConstructor() : nullptr;
    const char* name = c ? c->GetName() : nullptr;
    if (!name) return {};
    const bool fading = std::strcmp(name, "FadingColourAttribute") == 0 ||
                        std::strcmp(name, "FadingAlphaAttribute") == 0 || std::strcmp(name, "FadingSizeAttribute") == 0;
    const bool lifetime = std::strcmp(name, "ConstantLifetimeAttribute") == 0;
    if (!fading && !lifetime) return {};
    // The member as the constructor reads it (its default when unset).
    float seconds = fading ? 1.0f : 10.0f;
    // The defaults just above, 1 for a fade time and 10 for a lifetime, repeat those in the four
    // Do functions and must be changed with them.
    MemberVisitor m(true, o->GetParams());
    // Only the time is asked for, as no other member can get one of these constructors refused.
    m.Member("Seconds", fading ? "fadeTime" : "lifetime", seconds, 4);
    const std::string fault = LifetimeFault(fading ? "fade time" : "lifetime", seconds);
    return fault.empty() ? fault : std::string(name) + ": " + fault;
}

void Register_Effects_AxialPointEmitter() {
    RegisterPointEmitterTypes();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            PointEmitterMembers e;
            MemberVisitor m(construct, params);
            e.Visit(m);
            if (!construct) {
                m.Register("AxialPointEmitter", "Axial Point Emitter", kEmitter, &Do);
                return nullptr;
            }
            return AsEmitter(e.Build<Effects::AxialPointEmitter>("AxialPointEmitter"));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_RadialPointEmitter() {
    RegisterPointEmitterTypes();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // The same parameters and defaults as the axial emitter; only the class built differs.
            PointEmitterMembers e;
            MemberVisitor m(construct, params);
            e.Visit(m);
            if (!construct) {
                m.Register("RadialPointEmitter", "Radial Point Emitter", kEmitter, &Do);
                return nullptr;
            }
            return AsEmitter(e.Build<Effects::RadialPointEmitter>("RadialPointEmitter"));
        }
    };
    Gubbins::Do(false, nullptr);
}

// ---- colour and alpha -------------------------------------------------------

void Register_Effects_ConstantColourAttribute() {
    Register_Rgba();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            ColourRgba colour{1.0f, 1.0f, 1.0f, 1.0f};
            MemberVisitor m(construct, params);
            m.Member("Rgba", "colour", colour, 16);
            if (!construct) {
                m.Register("ConstantColourAttribute", "Constant Colour Attribute", "IParticleColourAttribute*", &Do);
                return nullptr;
            }
            // Components run from 0 to 1 and are clamped on the way to bytes: red 1, green 0.5,
            // blue 0 and alpha 1 pack to 0xFFFF7F00.
            const std::uint32_t packed = PackColour(ComponentToByte(colour.alpha), ComponentToByte(colour.red),
                                                    ComponentToByte(colour.green), ComponentToByte(colour.blue));
            return AsAttribute(new Effects::ConstantColourAttribute(packed));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_FadingColourAttribute() {
    Register_Float();
    Register_Rgb();
    Register_Seconds();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            ColourRgb startColour{1.0f, 1.0f, 1.0f};
            float fadeTime = 1.0f;
            MemberVisitor m(construct, params);
            m.Member("Rgb", "startColour", startColour, 12);
            m.Member("Seconds", "fadeTime", fadeTime, 4);
            if (!construct) {
                m.Register("FadingColourAttribute", "Fading Colour Attribute", "IParticleColourAttribute*", &Do);
                return nullptr;
            }
            // A fade time of zero is accepted: the attribute then expires a particle on its first
            // update.
            if (const std::string fault = LifetimeFault("fade time", fadeTime); !fault.empty()) {
                Refuse("FadingColourAttribute", fault);
                return nullptr;
            }
            // The 255 only fills the alpha byte: the attribute unpacks red, green and blue and
            // writes full alpha itself.
            const std::uint32_t packed = PackColour(255, ComponentToByte(startColour.red),
                                                    ComponentToByte(startColour.green),
                                                    ComponentToByte(startColour.blue));
            return AsAttribute(new Effects::FadingColourAttribute(packed, fadeTime));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_FadingAlphaAttribute() {
    Register_Float();
    Register_Rgb();
    Register_Seconds();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            ColourRgb colour{1.0f, 1.0f, 1.0f};
            // A fraction from 0 to 1, turned into a byte below: 0.5 starts the fade at 127.
            float startAlpha = 1.0f;
            float fadeTime = 1.0f;
            MemberVisitor m(construct, params);
            m.Member("Rgb", "colour", colour, 12);
            m.Member("float", "startAlpha", startAlpha, 4);
            m.Member("Seconds", "fadeTime", fadeTime, 4);
            if (!construct) {
                m.Register("FadingAlphaAttribute", "Fading Alpha Attribute", "IParticleColourAttribute*", &Do);
                return nullptr;
            }
            if (const std::string fault = LifetimeFault("fade time", fadeTime); !fault.empty()) {
                Refuse("FadingAlphaAttribute", fault);
                return nullptr;
            }
            // The alpha packed here is masked off by the attribute, which takes its starting alpha
            // from the separate argument.
            const std::uint32_t packed = PackColour(255, ComponentToByte(colour.red), ComponentToByte(colour.green),
                                                    ComponentToByte(colour.blue));
            return AsAttribute(
                new Effects::FadingAlphaColourAttribute(packed, ComponentToByte(startAlpha), fadeTime));
        }
    };
    Gubbins::Do(false, nullptr);
}

// ---- movement -----------------------------------------------------------------

void Register_Effects_PlaneCollisionAttribute() {
    Register_Float();
    Register_Bool();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // By default a particle bounces back with a quarter of its speed along the normal.
            bool rebound = true;
            float reboundStrength = 0.25f;
            MemberVisitor m(construct, params);
            m.Member("bool", "rebound", rebound, 1);
            m.Member("float", "reboundStrength", reboundStrength, 4);
            if (!construct) {
                m.Register("PlaneCollisionAttribute", "Plane Collision Attribute", kAttribute, &Do);
                return nullptr;
            }
            // The plane is y = 0 with its normal pointing up, and is not a parameter. The normal
            // has unit length, which the attribute's rebound formulas rely on.
            const MathLib::Plane plane{0.0f, 1.0f, 0.0f, 0.0f};
            return AsAttribute(new Effects::PlaneCollisionAttribute(plane, rebound, reboundStrength));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_ProjectileAttribute() {
    Register_Vec3f();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // Goes to the attribute unconverted, so it is given in local units, unlike the
            // emitters' velocities, which are entered in metres per second.
            MathLib::Vec3f gravity{0.0f, -970.0f, 0.0f};
            MemberVisitor m(construct, params);
            m.Member("Vec3f", "gravity", gravity, 12);
            if (!construct) {
                m.Register("ProjectileAttribute", "Projectile Attribute", "IParticleMovementAttribute*", &Do);
                return nullptr;
            }
            return AsAttribute(new Effects::ProjectileAttribute(gravity));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_FluidMotionAttribute() {
    Register_Vec3f();
    Register_Float();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // With zero gravity the terminal velocity is 0, so the defaults only slow a particle
            // down: after 1 s it keeps exp(-1), about 37%, of its speed. A drag of 0 is allowed
            // and selects constant acceleration.
            MathLib::Vec3f gravity{0.0f, 0.0f, 0.0f};
            float drag = 1.0f;
            float bouyancy = 1.0f;
            MemberVisitor m(construct, params);
            m.Member("Vec3f", "gravity", gravity, 12);
            m.Member("float", "drag", drag, 4);
            m.Member("float", "bouyancy", bouyancy, 4);
            if (!construct) {
                m.Register("FluidMotionAttribute", "Fluid Motion Attribute", "IParticleMovementAttribute*", &Do);
                return nullptr;
            }
            return AsAttribute(new Effects::FluidMotionAttribute(gravity, drag, bouyancy));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_DirectionalCurrentAttribute() {
    Register_Vec3f();
    Register_Float();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // With the defaults the drift is 0 and only the turbulence acts, shifting a particle
            // by at most 0.0001 per axis in an update. A current set alone blows evenly
            // everywhere, because the two points are equal, and steadily, because the gust
            // strength is 0.
            MathLib::Vec3f current{0.0f, 0.0f, 0.0f};
            float turbulence = 0.0001f;
            float gustStrength = 0.0f;
            float gustFrequency = 0.0f;
            MathLib::Vec3f stillPoint{0.0f, 0.0f, 0.0f}, windyPoint{0.0f, 0.0f, 0.0f};
            MemberVisitor m(construct, params);
            m.Member("Vec3f", "current", current, 12);
            m.Member("float", "turbulence", turbulence, 4);
            m.Member("float", "gustStrength", gustStrength, 4);
            m.Member("float", "gustFrequency", gustFrequency, 4);
            m.Member("Vec3f", "stillPoint", stillPoint, 12);
            m.Member("Vec3f", "windyPoint", windyPoint, 12);
            if (!construct) {
                m.Register("DirectionalCurrentAttribute", "Directional Current Attribute", kAttribute, &Do);
                return nullptr;
            }
            return AsAttribute(new Effects::DirectionalCurrentAttribute(current, turbulence, gustStrength,
                                                                        gustFrequency, stillPoint, windyPoint));
        }
    };
    Gubbins::Do(false, nullptr);
}

// ---- size, texture, lifetime and blend -------------------------------------------

void Register_Effects_ConstantSizeAttribute() {
    Register_Metres();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            float size = 0.1f;
            MemberVisitor m(construct, params);
            m.Member("Metres", "size", size, 4);
            if (!construct) {
                m.Register("ConstantSizeAttribute", "Constant Size Attribute", "IParticleSizeAttribute*", &Do);
                return nullptr;
            }
            return AsAttribute(new Effects::ConstantSizeAttribute(MetresToLocal(size)));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_FadingSizeAttribute() {
    Register_Float();
    Register_Seconds();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // Registered as a plain float and passed on unconverted, so it is in local units,
            // whereas ConstantSizeAttribute takes metres.
            float startSize = 10.0f;
            float fadeTime = 1.0f;
            MemberVisitor m(construct, params);
            m.Member("float", "startSize", startSize, 4);
            m.Member("Seconds", "fadeTime", fadeTime, 4);
            if (!construct) {
                m.Register("FadingSizeAttribute", "Fading Size Attribute", "IParticleSizeAttribute*", &Do);
                return nullptr;
            }
            // A negative fade time would also turn the attribute's step negative and make the size
            // grow.
            if (const std::string fault = LifetimeFault("fade time", fadeTime); !fault.empty()) {
                Refuse("FadingSizeAttribute", fault);
                return nullptr;
            }
            return AsAttribute(new Effects::FadingSizeAttribute(startSize, fadeTime));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_ConstantTextureAttribute() {
    Register_TextureResource();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            Resource texture;
            MemberVisitor m(construct, params);
            m.Member("TextureResource", "texture", texture, 4);
            if (!construct) {
                m.Register("ConstantTextureAttribute", "Constant Texture Attribute", "IParticleTextureAttribute*",
                           &Do);
                return nullptr;
            }
            // Resolved once, through a renderer made for the lookup alone.
            int index;
            {
                // The block ends the lookup renderer's life before the attribute is built; only
                // the index is kept. Registering returns earlier, so no renderer is made until a
                // texture attribute is constructed.
                Effects::VornPointSpriteParticleRenderer lookup;
                index = lookup.FindTexture(texture.GetName().c_str());
            }
            return AsAttribute(new Effects::ConstantTextureAttribute(index));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_ConstantLifetimeAttribute() {
    Register_Seconds();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            float lifetime = 10.0f;
            MemberVisitor m(construct, params);
            m.Member("Seconds", "lifetime", lifetime, 4);
            if (!construct) {
                m.Register("ConstantLifetimeAttribute", "Constant Lifetime Attribute", kAttribute, &Do);
                return nullptr;
            }
            // Zero is allowed, negative values and NaN are not, as with the fade times.
            if (const std::string fault = LifetimeFault("lifetime", lifetime); !fault.empty()) {
                Refuse("ConstantLifetimeAttribute", fault);
                return nullptr;
            }
            return AsAttribute(new ConstantLifetimeAttribute(lifetime));
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Vorn_DatumBlendingValue() {
    // The chosen number passes through ConstantBlendAttribute to the BLEND channel as it is, so
    // these values must match what the reader of that channel expects.
    auto* t = new EnumType("Vorn::DatumBlendingValue");
    t->AddMember("Vorn::BLENDING_OPAQUE", "Opaque", 0);
    t->AddMember("Vorn::BLENDING_ADDITIVE", "Additive", 1);
    t->AddMember("Vorn::BLENDING_ALPHA", "Alpha", 2);
    t->AddMember("Vorn::BLENDING_ALPHA_PREMULTIPLIED", "Alpha Premultiplied", 3);
    t->AddMember("Vorn::BLENDING_ALPHA_ADDITIVE", "Alpha Additive", 4);
    Registry().RegisterType(t);
}

void Register_Effects_ConstantBlendAttribute() {
    Register_Vorn_DatumBlendingValue();
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            // 4 is Alpha Additive. The attribute's own default of -1 is not used on this path.
            std::int32_t blend = 4;
            MemberVisitor m(construct, params);
            m.Member("Vorn::DatumBlendingValue", "blend", blend, 4);
            if (!construct) {
                m.Register("ConstantBlendAttribute", "Constant Blend Attribute", "IParticleBlendAttribute*", &Do);
                return nullptr;
            }
            return AsAttribute(new Effects::ConstantBlendAttribute(blend));
        }
    };
    Gubbins::Do(false, nullptr);
}

void RegisterParticleConstructors() {
    // Each of these registers the type names its own members use before its constructor, so no
    // call relies on an earlier one for them. A new constructor has to be added here to be
    // registered with the rest.
    Register_Effects_VornBillboardParticleRenderer();
    Register_StretchyParticleRenderer();
    Register_Effects_AxialPointEmitter();
    Register_Effects_RadialPointEmitter();
    Register_Effects_ConstantColourAttribute();
    Register_Effects_FadingColourAttribute();
    Register_Effects_FadingAlphaAttribute();
    Register_Effects_PlaneCollisionAttribute();
    Register_Effects_ProjectileAttribute();
    Register_Effects_FluidMotionAttribute();
    Register_Effects_DirectionalCurrentAttribute();
    Register_Effects_ConstantSizeAttribute();
    Register_Effects_FadingSizeAttribute();
    Register_Effects_ConstantTextureAttribute();
    Register_ConstantLifetimeAttribute();
    Register_Vorn_DatumBlendingValue();
    Register_Effects_ConstantBlendAttribute();
}

} // namespace EffectsUtil
