// The particle system's constructor, the root of every effect description:
// it assembles a system from a renderer, an emitter and five attributes
// (and any further ones), and ties the emitter to the entity or transform
// the effect loader has bound. Also the two renderer constructors without
// parameters.
#include <cstdint>

#include "core/DbgPrint.h"
#include "effects/EffectsUtil.h"
#include "effects/Emitters.h"
#include "effects/ParticleRenderers.h"
#include "world/World.h"

namespace EffectsUtil {

namespace {

// Registers the array type and later finds the element type for ReleaseNativeArray. The
// miscAttributes member below repeats the same name inside Array<...>, so a change here has to be
// made there too.
const char kAttributeArrayElement[] = "Effects::IParticleAttribute*";

// Asked anew for each system built: the world's allocator when a world exists and has one,
// otherwise the malloc-backed default.
Interfaces::IAllocator* EffectsHeap() {
    if (theWorld && theWorld->effectsAllocator) return theWorld->effectsAllocator;
    return &Effects::default_allocator_object;
}

// Gives the emitter its place: attached to the bound entity, else placed at
// the bound transform. Returns the emitter the system is to use.
Effects::IParticleEmitter* BindEmitter(Effects::IParticleEmitter* emitter) {
    Effects::IPositionableParticleEmitter* positionable = emitter->GetPositionableInterface();
    // An emitter without the positionable interface has no place to set and goes back unchanged.
    if (!positionable) return emitter;
    // The entity comes first: when both an entity id and a transform are bound, the transform is
    // not looked at.
    if (IValue* id = Registry().GetValue("EntityId")) {
        std::int32_t entityId = -1;
        Instantiate(id, &entityId);
        // The attachment wraps the positionable interface and is returned in the emitter's stead,
        // so the caller must go on with the returned pointer and not with the one it passed in.
        auto* attachment = new Effects::EmitterAttachment(positionable);
        Effects::EntityAttachment record;
        record.entityId = entityId;
        record.boneIndex = -1;
        record.offset = MathLib::Matrix::_identity;
        record.flags = Effects::ATTACH_POSITION | Effects::ATTACH_ORIENTATION;
        attachment->Attach(record);
        return attachment;
    }
    if (IValue* transform = Registry().GetValue("Transform")) {
        MathLib::Matrix m = MathLib::Matrix::_identity;
        Instantiate(transform, &m);
        positionable->SetTransform(m);
        return emitter;
    }
    // Not an error for the effect: the emitter is still returned and the system is built, with no
    // placement made here.
    DbgPrint("WARNING: Couldn't find entity id or transform to bind emitter to.\n");
    return emitter;
}

} // namespace

void Register_SimpleParticleSystem() {
    RegisterParticleInterfaces();
    RegisterArray(kAttributeArrayElement);
    class Gubbins {
    public:
        // Serves two calls with one member list. With construct false it describes the members and
        // registers itself as the builder; with construct true it fills the locals from params and
        // builds the system. Keeping a single list means the description and the reading of it
        // cannot drift apart.
        static void* Do(bool construct, IStructValue* params) {
            // The pointers start null so that a member left unfilled is caught by the check
            // further down.
            Effects::IParticleRenderer* renderer = nullptr;
            Effects::IParticleEmitter* emitter = nullptr;
            Effects::IParticleAttribute* colour = nullptr;
            Effects::IParticleAttribute* size = nullptr;
            Effects::IParticleAttribute* texture = nullptr;
            Effects::IParticleAttribute* blend = nullptr;
            Effects::IParticleAttribute* movement = nullptr;
            NativeArray miscAttributes;
            MemberVisitor m(construct, params);
            m.Member("Effects::IParticleRenderer*", "renderer", renderer, 4);
            m.Member("Effects::IParticleEmitter*", "emitter", emitter, 4);
            // The five attributes have different type names in the description but share one C++
            // type here, so swapping two variables would still compile.
            m.Member("IParticleColourAttribute*", "colour", colour, 4);
            m.Member("IParticleSizeAttribute*", "size", size, 4);
            m.Member("IParticleTextureAttribute*", "texture", texture, 4);
            m.Member("IParticleBlendAttribute*", "blend", blend, 4);
            m.Member("IParticleMovementAttribute*", "movement", movement, 4);
            m.Member("Array<Effects::IParticleAttribute*>", "miscAttributes", miscAttributes, 8);
            if (!construct) {
                m.Register("SimpleParticleSystem", "Simple Particle System", "Effects::IParticleSystem*", &Do);
                return nullptr;
            }
            // Fetched ahead of the check because both ways out release the array with it.
            IType* elementType = Registry().GetType(kAttributeArrayElement);
            auto** misc = static_cast<Effects::IParticleAttribute**>(miscAttributes.elements);
            // miscAttributes is not tested: it is optional, and its loops accept a null element
            // pointer.
            if (!renderer || !emitter || !colour || !size || !texture || !blend || !movement) {
                // A description missing a required member builds nothing:
                // what was built for the others is destroyed, not leaked.
                delete renderer;
                delete emitter;
                delete colour;
                delete size;
                delete texture;
                delete blend;
                delete movement;
                for (int i = 0; misc && i < miscAttributes.count; ++i) delete misc[i];
                ReleaseNativeArray(miscAttributes, elementType);
                return nullptr;
            }
            // Has to follow the check, since BindEmitter dereferences the emitter and may create
            // an attachment that the clean-up above knows nothing about.
            emitter = BindEmitter(emitter);
            auto* system = new Effects::ParticleSystem(EffectsHeap());
            system->SetRenderer(renderer);
            system->SetEmitter(emitter);
            system->AddAttribute(colour);
            system->AddAttribute(size);
            system->AddAttribute(texture);
            system->AddAttribute(blend);
            system->AddAttribute(movement);
            for (int i = 0; misc && i < miscAttributes.count; ++i) system->AddAttribute(misc[i]);
            // Only after the loop, which still reads the pointers out of the array.
            ReleaseNativeArray(miscAttributes, elementType);
            // ParticleSystem has several bases, so it is converted to the registered interface
            // before it becomes a void pointer. The system is returned neither initialised nor
            // started.
            return static_cast<Effects::IParticleSystem*>(system);
        }
    };
    Gubbins::Do(false, nullptr);
}

void Register_Effects_VornPointSpriteParticleRenderer() {
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            MemberVisitor m(construct, params);
            if (!construct) {
                m.Register("PointSpriteRenderer", "Point Sprite Renderer", "Effects::IParticleRenderer*", &Do);
                return nullptr;
            }
            using R = Effects::VornBillboardParticleRenderer;
            // This entry builds a billboard renderer with fixed arguments; the
            // VornPointSpriteParticleRenderer class is what the limited-size entry below builds.
            return static_cast<Effects::IParticleRenderer*>(new R(R::POSITIVE_Y_AXIS, R::POSITIVE_Z_AXIS, 20, 22,
                                                                  MathLib::Vec3f{0.0f, 0.0f, 0.0f},
                                                                  MathLib::Vec3f{0.0f, 0.0f, 0.0f}));
        }
    };
    // Passes null params, so the describing branch must not read them.
    Gubbins::Do(false, nullptr);
}

void Register_Effects_VornLimitedSizePointSpriteParticleRenderer() {
    class Gubbins {
    public:
        static void* Do(bool construct, IStructValue* params) {
            MemberVisitor m(construct, params);
            if (!construct) {
                m.Register("LimitedSizePointSpriteRenderer", "Limited Size Point Sprite Renderer",
                           "Effects::IParticleRenderer*", &Do);
                return nullptr;
            }
            return static_cast<Effects::IParticleRenderer*>(new Effects::VornPointSpriteParticleRenderer);
        }
    };
    Gubbins::Do(false, nullptr);
}

} // namespace EffectsUtil
