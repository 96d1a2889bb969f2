/*
 * Turns camera positions into ambient sound volumes, region by region. Bound boxes are kept in a
 * list, and each Run measures them against the nearest camera, reports crossings to the source
 * entity, and raises the volume wanted for the region's sound. A second pass then starts, stops or
 * adjusts the voices and applies the loudest reverb. Voice entries are keyed by sound pointer, so
 * regions sharing a sound share one voice. The emitter is made on first need and the voices belong
 * to its playback, so Reset drops emitter, voices and regions together.
 */
#include "world/AmbientSoundManager.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "GameEntities/HEADERS/Sound_BBoxSource.h"
#include "collision/RayCast.h"
#include "world/World.h"

namespace {

bool Inside(const MathLib::Vec3f& p, const MathLib::Vec3f& lo, const MathLib::Vec3f& hi) {
    return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
}

float Distance(const MathLib::Vec3f& a, const MathLib::Vec3f& b) {
    MathLib::Vec3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

IAmbientSoundManager* IAmbientSoundManager::Create(BrondelsWorld* world) {
    return new AmbientSoundManager(world);
}

AmbientSoundManager::~AmbientSoundManager() {
    Reset();
}

// Keeps the source's id, not its pointer, so Run can look the entity up afresh. A region starts as
// outside, so a camera already in the box triggers the enter event on the next Run.
void AmbientSoundManager::BindSoundToRegion(Sound_BBoxSource* source, KAV::ISndResource* sound,
                                            const MathLib::BBox3& box) {
    if (!sound) return;
    regions.push_back({source ? source->id : -1, box, sound, false});
}

// The result points into the voices vector, and adding another entry may move it, so use it before
// the next call. Null means there is no emitter or the sound is a placeholder. Neither outcome is
// stored, so the next call tries again.
AmbientSoundManager::VoiceInfo* AmbientSoundManager::GetOrCreateVoice(KAV::ISndResource* sound) {
    for (auto& entry : voices)
        if (entry.first == sound) return &entry.second;
    if (!emitter) {
        IWorldAudio* audio = world ? world->GetWorldAudio() : nullptr;
        emitter = audio ? audio->CreateEmitter("Game3D", 2, 0) : nullptr;
        if (!emitter) return nullptr;
        const unsigned short priority = kEmitterPriority;
        emitter->Set(KAV::AUDIOCMD_PRIORITY, &priority);
        const unsigned int headMode = 1;
        emitter->Set(KAV::AUDIOCMD_HEADMODE, &headMode);
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        emitter->Set(KAV::AUDIOCMD_POSITION, origin);
    }
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME;
    // The flag is tested again after the call, so the name is compared only if it was filled in. A
    // sound without a name still gets an entry.
    if (sound->GetDescriptor(&desc) && (desc.flags & KAV::OBJDESC_NAME)) {
        const char* placeholder = sound->GetResourceID() == KAV::IID_ISndPrivateReverb ? "generic.xbr" : "default.wav";
        if (strcasecmp(desc.name, placeholder) == 0) return nullptr;
    }
    voices.emplace_back(sound, VoiceInfo());
    return &voices.back().second;
}

void AmbientSoundManager::Run(float) {
    if (!world || !world->WORLDGetRenderCam(0)) return;
    // Volumes are rebuilt from zero on each run and regions only raise them, so a sound that no
    // region reaches ends at 0 and is stopped below.
    for (auto& entry : voices) entry.second.volume = 0.0f;
    // The choice carries over between regions. Every scene view is still compared for each one,
    // and a tie keeps the camera already chosen.
    WorldCamera* chosen = world->WORLDGetRenderCam(0);
    for (RegionInfo& region : regions) {
        for (int i = 0; i < world->GetNumSceneViews(); ++i) {
            WorldCamera* other = world->WORLDGetRenderCam(i);
            if (other && other != chosen &&
                Distance(other->Position(), region.box.centre) < Distance(chosen->Position(), region.box.centre))
                chosen = other;
        }
        const MathLib::Vec3f c = chosen->Position();
        // The id may have come to name another entity since the binding: only
        // a region source is written.
        auto* source = dynamic_cast<Sound_BBoxSource*>(region.sourceId >= 0 ? world->GetEntityFromWorld(region.sourceId)
                                                                           : nullptr);
        if (Inside(c, region.box.min, region.box.max)) {
            // The stored state makes the event fire once per crossing, not on every frame spent
            // inside.
            if (!region.inside) {
                region.inside = true;
                if (source) {
                    source->inside = 1;
                    source->RegionCrossed(true);
                    source->ScriptStart(source->enterEvent, true);
                }
            }
            if (VoiceInfo* v = GetOrCreateVoice(region.sound)) v->volume = 1.0f;
        } else {
            if (region.inside) {
                region.inside = false;
                if (source) {
                    source->inside = 0;
                    source->RegionCrossed(false);
                    source->ScriptStart(source->leaveEvent, true);
                }
            }
            const MathLib::Vec3f m{kFadeMargin, kFadeMargin, kFadeMargin};
            // Regions beyond the margin create no voice entry.
            if (Inside(c, region.box.min - m, region.box.max + m)) {
                if (VoiceInfo* v = GetOrCreateVoice(region.sound)) {
                    float dx = std::fabs(c.x - region.box.centre.x) - region.box.extents.x;
                    float dy = std::fabs(c.y - region.box.centre.y) - region.box.extents.y;
                    float dz = std::fabs(c.z - region.box.centre.z) - region.box.extents.z;
                    // The distance is the largest overshoot on one axis, not the straight-line
                    // distance. At 100 units past a face the volume is 1 - 0.0025 * 100 = 0.75. It
                    // reaches 0 at 400, so the last 50 units of the margin are silent.
                    float d = std::fmax(dx, std::fmax(dy, dz));
                    float vol = 1.0f - kFadeSlope * d;
                    vol = vol < 0.0f ? 0.0f : (vol > 1.0f ? 1.0f : vol);
                    // Where regions share a sound the loudest one wins, whatever their order.
                    if (vol > v->volume) v->volume = vol;
                }
            }
        }
    }
    auto* driver3d =
        theSndSystem ? static_cast<KAV::ISndDriver3D*>(theSndSystem->GetInterface(KAV::IID_ISndDriver3D)) : nullptr;
    KAV::ISndReverbParam* reverb = nullptr;
    float best = 0.0f;
    for (auto& [sound, v] : voices) {
        if (sound->GetResourceID() == KAV::IID_ISndPrivateReverb) {
            if (driver3d && v.volume != 0.0f) {
                auto* param = static_cast<KAV::ISndReverbParam*>(sound->GetInterface(KAV::IID_ISndPrivateReverb));
                // The first reverb found is taken, then only a louder one replaces it. Reverb
                // entries never reach the voice code below.
                if (param && (!reverb || v.volume > best)) {
                    reverb = param;
                    best = v.volume;
                }
            }
            continue;
        }
        // The emitter cannot be null here, because an entry is added only once it exists and Reset
        // clears both.
        if (v.volume > 0.0f && !v.voice) v.voice = emitter->Play(sound);
        if (v.volume == 0.0f && v.voice) {
            emitter->Stop(v.voice, 2);
            v.voice = nullptr;
        }
        // A finished voice keeps its pointer, so the sound is played again only after its volume
        // has dropped to 0.
        if (v.voice && emitter->GetStatus(v.voice) != KAV::SNDVOICE_FINISHED)
            v.voice->Set(KAV::VOICECMD_VOLUME, &v.volume);
    }
    if (reverb) driver3d->SetReverb(reverb);
}

void AmbientSoundManager::Reset() {
    if (emitter) {
        // The typed null selects the overload of Stop that takes a resource.
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        emitter->Release();
        emitter = nullptr;
    }
    voices.clear();
    regions.clear();
}

void AmbientSoundManager::DebugRenderRegions() {
    if (!world) return;
    const MathLib::Matrix identity(MathLib::Vec4f{1.0f, 0.0f, 0.0f, 0.0f}, MathLib::Vec4f{0.0f, 1.0f, 0.0f, 0.0f},
                                   MathLib::Vec4f{0.0f, 0.0f, 1.0f, 0.0f}, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    for (const RegionInfo& region : regions)
        world->DrawBBOX(region.box, identity, MathLib::Vec4f{1.0f, 0.5f, 0.0f, 1.0f});
}

// Casts a ray from the camera to the box and returns true if it hits something. The target is the
// camera position with one coordinate moved onto the nearer face, along the axis with the largest
// offset from the centre. For a box centred on 0 with max.x 10 and a camera at (50, 20, 0), the
// target is (10, 20, 0).
bool AmbientSoundManager::TestOcclusion(const MathLib::BBox3& box, const WorldCamera& camera) {
    const MathLib::Vec3f p = camera.Position();
    const MathLib::Vec3f d = p - box.centre;
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    int axis = 0;
    if (ay >= ax) axis = 1;
    if (az >= ay && az >= ax) axis = 2;
    MathLib::Vec3f t = p;
    float* tc = axis == 0 ? &t.x : (axis == 1 ? &t.y : &t.z);
    const float dc = axis == 0 ? d.x : (axis == 1 ? d.y : d.z);
    const float hi = axis == 0 ? box.max.x : (axis == 1 ? box.max.y : box.max.z);
    const float lo = axis == 0 ? box.min.x : (axis == 1 ? box.min.y : box.min.z);
    *tc = dc > 0.0f ? hi : lo;
    return RayCast(p, t, 1, 0xffff, 0x21ffff, nullptr) != nullptr;
}
