// Placed sound sources: point and camera sources that play a sound at start
// or on a trigger, the region source that binds two ambient sounds to a box
// and gates its flag events on the listener being inside, and the reverb
// source that works out a room-reverb set for the camera's distance.
#include "GameEntities/HEADERS/SoundSources.h"

#include <cmath>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/Operatable.h"
#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/SceneView.h"
#include "world/World.h"
#include "world/WorldManagers.h"

constinit EntityFactoryOf<Sound_PointSource> Sound_PointSourceFactoryBase{"Sound_PointSource", "ENTITYsentient",
                                                                          0x414ed881, 1};
constinit EntityFactoryOf<Sound_CameraSource> Sound_CameraSourceFactoryBase{"Sound_CameraSource", "ENTITYsentient",
                                                                            0xdd40c3, 1};
constinit EntityFactoryOf<Sound_BBoxSource> Sound_BBoxSourceFactoryBase{"Sound_BBoxSource", "ENTITYsentient",
                                                                        0x1210dfdf, 1};
constinit EntityFactoryOf<Sound_ReverbSource> Sound_ReverbSourceFactoryBase{"Sound_ReverbSource", "Entity", 0xc53a7e,
                                                                            1};

namespace {

// Zero without a world, so a wait counts no time until there is one.
float SourceFrameStep() {
    return theWorld ? theWorld->frameStep : 0.0f;
}

// A sound named by a fix-up index of the record; null without one.
KAV::ISndResource* SourceSound(PersistData* record, int index) {
    // The map readers pass -1 when no index could be read. It becomes an empty name here, and an
    // empty or missing name gives no sound instead of a load.
    const char* name = index >= 0 ? record->GetFixupString(index) : "";
    return name && *name ? Entity::Sound_Load(name) : nullptr;
}

int SourceReadInt(PersistData* record, int fallback) {
    int v = fallback;
    // A failed read resets v too, since the call was given its address and may have written to it.
    if (!record->ReadIntData(&v)) v = fallback;
    return v;
}

float SourceReadFloat(PersistData* record, float fallback) {
    float v = fallback;
    // NaN and infinity count as failed reads, so ranges, delays and radii from a record are finite
    // when later arithmetic uses them.
    if (!record->ReadFloatData(&v) || !std::isfinite(v)) v = fallback;
    return v;
}

unsigned int SourceReadBool(PersistData* record) {
    unsigned int v = 0;
    if (!record->ReadBoolData(&v)) v = 0;
    return v;
}

// Waits, frame by frame, until the frame steps reach the delay; a forced
// state (0 or more) ends the wait.
int SourceWait(ENTITYsentient* self, float delay) {
    // Each step is added before the next comparison, so the wait ends on the first frame at or
    // past the delay: with 1.0 s and steps of 0.3 s it sleeps four times and ends at 1.2 s. The
    // caller has to return a forced state at once; -1 tells it to go on.
    float waited = 0.0f;
    while (waited < delay) {
        const int forced = self->SleepInState();
        if (forced >= 0) return forced;
        waited += SourceFrameStep();
    }
    return -1;
}

bool SourceTriggered(Entity* self) {
    // Both are looked for, so both leave the mailbox together.
    const bool activate = self->LookForMessage(MSG_ACTIVATE);
    const bool trigger = self->LookForMessage(MSG_TRIGGER);
    return activate || trigger;
}

} // namespace

// ---- Sound_PointSource -------------------------------------------------------------

void Sound_PointSource::FromSpawn(int parentId, SpawnData* block) {
    // The block is read as a stream, so the order of the calls is its layout. No sound is taken
    // from it: a source made this way starts with a null sound. A null block leaves the other
    // settings as they were.
    ENTITYsentient::FromSpawn(parentId, block);
    sound = nullptr;
    if (!block) return;
    nearRange = block->ReadSpawnBlockFLOAT();
    farRange = block->ReadSpawnBlockFLOAT();
    farRange = block->ReadSpawnBlockFLOAT(); // the third value replaces the far range
    volume = block->ReadSpawnBlockFLOAT();
    playAtStart = block->ReadSpawnBlockBOOL();
    delay = block->ReadSpawnBlockFLOAT();
    playOnce = block->ReadSpawnBlockBOOL();
}

void Sound_PointSource::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    sound = nullptr;
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // Here a sound index stands between the ranges and the volume. Each bad field falls back on
    // its own: 0 for the ranges and the delay, 1.0 for the volume, false for the two flags.
    nearRange = SourceReadFloat(record, 0.0f);
    farRange = SourceReadFloat(record, 0.0f);
    sound = SourceSound(record, SourceReadInt(record, -1));
    volume = SourceReadFloat(record, 1.0f);
    playAtStart = SourceReadBool(record);
    delay = SourceReadFloat(record, 0.0f);
    playOnce = SourceReadBool(record);
}

int Sound_PointSource::Init() {
    SetGravity(false);
    // State numbers are places in the Despatch table counted from Init as 0, so 2 goes straight to
    // Play and 1 waits for a trigger.
    return playAtStart ? 2 : 1;
}

int Sound_PointSource::WaitForTrigger() {
    return SourceTriggered(this) ? 2 : 1;
}

int Sound_PointSource::Play() {
    // The delay comes before every play, also after a trigger. A forced state during it drops the
    // play before the range is set or the sound started.
    if (delay > 0.0f) {
        PropsTrace("sound %d: waiting %.2f s", id, static_cast<double>(delay));
        const int forced = SourceWait(this, delay);
        if (forced >= 0) return forced;
    }
    Sound_SetRange(nearRange, farRange);
    Sound_PlayWithVolume(sound, volume, nullptr, 0);
    PropsTrace("sound %d: playing%s", id, sound ? "" : " (no sound)");
    // A spent source sleeps in state 3; any other goes back to state 1 and can be triggered again.
    return playOnce ? 3 : 1;
}

int Sound_PointSource::FakeRemoveFromWorld() {
    PropsTrace("sound %d: spent", id);
    // The entity stays in the world but no longer looks for messages. Nothing except a forced
    // state leaves this loop.
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void Sound_PointSource::Despatch(int state, bool isTrigger) {
    static int (Sound_PointSource::*const kStates[])() = {&Sound_PointSource::FlagScriptScheduleManager,
                                                          &Sound_PointSource::RunScript,
                                                          &Sound_PointSource::FlagScriptExecutionManager,
                                                          &Sound_PointSource::Init,
                                                          &Sound_PointSource::WaitForTrigger,
                                                          &Sound_PointSource::Play,
                                                          &Sound_PointSource::FakeRemoveFromWorld};
    // The -3 puts the first entry at state -3, so the three script states take -3 to -1 and Init
    // is 0. Reordering the table changes what the numbers returned by the states mean.
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Sound_CameraSource ------------------------------------------------------------

void Sound_CameraSource::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    sound = nullptr;
    if (!block) return;
    // No ranges are read, because Play uses the fixed kNear and kFar.
    volume = block->ReadSpawnBlockFLOAT();
    playAtStart = block->ReadSpawnBlockBOOL();
    delay = block->ReadSpawnBlockFLOAT();
    playOnce = block->ReadSpawnBlockBOOL();
}

void Sound_CameraSource::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    sound = nullptr;
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // The same layout as the point source's record without its two leading ranges.
    sound = SourceSound(record, SourceReadInt(record, -1));
    volume = SourceReadFloat(record, 1.0f);
    playAtStart = SourceReadBool(record);
    delay = SourceReadFloat(record, 0.0f);
    playOnce = SourceReadBool(record);
}

int Sound_CameraSource::Init() {
    SetGravity(false);
    // The frame trigger names state 1, MaintainPosition, which Init, WaitForTrigger and Play never
    // return. Following the camera is thus kept apart from waiting and playing.
    AddGlobalTrigger(1, TRIGGER_FRAMES, 0, 1.0f);
    return playAtStart ? 3 : 2;
}

int Sound_CameraSource::MaintainPosition() {
    WorldCamera* camera = theWorld ? theWorld->WORLDGetRenderCam(0) : nullptr;
    if (camera) {
        // The whole camera matrix is copied, so the source turns with the view. It is then moved
        // kAbove units along the camera's own up axis, not the world's: a rolled camera shifts it
        // sideways. Without a camera the last placement stays.
        matrix = camera->matrix;
        const MathLib::Vec4f up = camera->matrix.row[1];
        matrix.row[3] = MathLib::Vec4f{matrix.row[3].x + kAbove * up.x, matrix.row[3].y + kAbove * up.y,
                                       matrix.row[3].z + kAbove * up.z, matrix.row[3].w};
    }
    return 1;
}

int Sound_CameraSource::WaitForTrigger() {
    return SourceTriggered(this) ? 3 : 2;
}

int Sound_CameraSource::Play() {
    if (delay > 0.0f) {
        PropsTrace("sound %d: waiting %.2f s", id, static_cast<double>(delay));
        const int forced = SourceWait(this, delay);
        if (forced >= 0) return forced;
    }
    Sound_SetRange(kNear, kFar);
    Sound_PlayWithVolume(sound, volume, nullptr, 0);
    PropsTrace("sound %d: playing at the camera%s", id, sound ? "" : " (no sound)");
    return playOnce ? 4 : 2;
}

int Sound_CameraSource::FakeRemoveFromWorld() {
    PropsTrace("sound %d: spent", id);
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void Sound_CameraSource::Despatch(int state, bool isTrigger) {
    static int (Sound_CameraSource::*const kStates[])() = {&Sound_CameraSource::FlagScriptScheduleManager,
                                                           &Sound_CameraSource::RunScript,
                                                           &Sound_CameraSource::FlagScriptExecutionManager,
                                                           &Sound_CameraSource::Init,
                                                           &Sound_CameraSource::MaintainPosition,
                                                           &Sound_CameraSource::WaitForTrigger,
                                                           &Sound_CameraSource::Play,
                                                           &Sound_CameraSource::FakeRemoveFromWorld};
    // MaintainPosition takes state 1, so waiting, playing and spent are 2, 3 and 4 here, one
    // higher than in the point source.
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Sound_BBoxSource --------------------------------------------------------------

void Sound_BBoxSource::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    sound1 = sound2 = nullptr;
    if (!block) return;
    block->ReadSpawnBlockVECTOR();
    halfExtents = block->ReadSpawnBlockVECTOR(); // the second vector is the extents
    link1 = block->ReadSpawnBlockEFFECT();
    link1 = block->ReadSpawnBlockEFFECT(); // the second link replaces the first
    link2 = block->ReadSpawnBlockEFFECT();
    // Copied once both links are final: the enter event comes from the block's second link and the
    // leave event from its third.
    enterEvent = link1.script;
    leaveEvent = link2.script;
}

void Sound_BBoxSource::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    sound1 = sound2 = nullptr;
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    float v[3] = {0, 0, 0};
    // The extents are taken whole or not at all: one bad component, as in (4, NaN, 2), keeps the
    // earlier box size.
    if (record->ReadVectorData(v) && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
        halfExtents = MathLib::Vec3f{v[0], v[1], v[2]};
    sound1 = SourceSound(record, SourceReadInt(record, -1));
    // A failed read resets the link, so the event copied below cannot come from a half-filled one.
    if (!record->ReadEffectData(&link1)) link1 = effect{0, -1};
    sound2 = SourceSound(record, SourceReadInt(record, -1));
    if (!record->ReadEffectData(&link2)) link2 = effect{0, -1};
    enterEvent = link1.script;
    leaveEvent = link2.script;
}

KAV::ISndResource* Sound_BBoxSource::MySoundResource(int i) const {
    // Index 0 is the sound Init binds together with this entity, 1 the one it binds without it.
    return i == 0 ? sound1 : i == 1 ? sound2 : nullptr;
}

bool Sound_BBoxSource::FlagScriptEventInitHandler(int event, int priority) {
    // Events 0 to 31 get a bit of their own, event 5 being 0x20. Others get none, which also keeps
    // the shift within the width of the word.
    const unsigned bit = event >= 0 && event < 32 ? 1u << event : 0u;
    // Outside the region the event is swallowed: the base handler is not called, yet the result is
    // true. The bit limits the trace, so event 5 arriving twice outside is traced the first time
    // only, while an event without a bit is traced each time.
    if (!inside) {
        if (!bit || !(outsideTraced & bit))
            PropsTrace("region %d: flag event %d taken outside, not run", id, event);
        outsideTraced |= bit;
        return true;
    }
    // Lets the event be traced again when it next arrives outside. Leaving the region does not
    // clear the bit by itself.
    outsideTraced &= ~bit;
    PropsTrace("region %d: flag event %d armed", id, event);
    return ENTITYsentient::FlagScriptEventInitHandler(event, priority);
}

void Sound_BBoxSource::RegionCrossed(bool entered) {
    // Only the trace happens here; the inside flag that gates the flag events is not changed.
    PropsTrace("region %d: %s", id, entered ? "entered" : "left");
}

int Sound_BBoxSource::Init() {
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    // The box is centred on the present position: at (10, 0, 5) with half extents (2, 3, 4) it
    // runs from (8, -3, 1) to (12, 3, 9). It is worked out once, so moving the entity later does
    // not move the region.
    region = MathLib::BBox3(at - halfExtents, at + halfExtents);
    if (IAmbientSoundManager* ambient = theWorld ? theWorld->GetAmbientSoundManager() : nullptr) {
        // Both sounds share the box, but just the first binding passes this entity. Without a
        // manager nothing is bound and the state still moves on.
        ambient->BindSoundToRegion(this, sound1, region);
        ambient->BindSoundToRegion(nullptr, sound2, region);
    }
    return 1;
}

int Sound_BBoxSource::MainLoop() {
    return 1;
}

void Sound_BBoxSource::Despatch(int state, bool isTrigger) {
    static int (Sound_BBoxSource::*const kStates[])() = {
        &Sound_BBoxSource::FlagScriptScheduleManager, &Sound_BBoxSource::RunScript,
        &Sound_BBoxSource::FlagScriptExecutionManager, &Sound_BBoxSource::Init, &Sound_BBoxSource::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- Sound_ReverbSource ------------------------------------------------------------

void Sound_ReverbSource::FromSpawn(int parentId, SpawnData* block) {
    Entity::FromSpawn(parentId, block);
    if (!block) return;
    // Read to keep the place in the block; without it every later value would shift by one.
    unused = block->ReadSpawnBlockFLOAT();
    radius = block->ReadSpawnBlockFLOAT();
    room = block->ReadSpawnBlockINT();
    roomHF = block->ReadSpawnBlockINT();
    decayTime = block->ReadSpawnBlockFLOAT();
    decayHFRatio = block->ReadSpawnBlockFLOAT();
    reflections = block->ReadSpawnBlockINT();
    reflectionsDelay = block->ReadSpawnBlockFLOAT();
    reverb = block->ReadSpawnBlockINT();
    reverbDelay = block->ReadSpawnBlockFLOAT();
    diffusion = block->ReadSpawnBlockFLOAT();
    density = block->ReadSpawnBlockFLOAT();
    hfReference = block->ReadSpawnBlockFLOAT();
    flags = block->ReadSpawnBlockINT();
}

void Sound_ReverbSource::FromMap(PersistData* record, int mapIndex) {
    Entity::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    unused = SourceReadFloat(record, 0.0f);
    // A radius that cannot be read becomes 0, which keeps the source silent in Run, as no distance
    // is below 0.
    radius = SourceReadFloat(record, 0.0f);
    room = SourceReadInt(record, 0);
    roomHF = SourceReadInt(record, 0);
    decayTime = SourceReadFloat(record, 0.0f);
    decayHFRatio = SourceReadFloat(record, 0.0f);
    reflections = SourceReadInt(record, 0);
    reflectionsDelay = SourceReadFloat(record, 0.0f);
    reverb = SourceReadInt(record, 0);
    reverbDelay = SourceReadFloat(record, 0.0f);
    diffusion = SourceReadFloat(record, 0.0f);
    density = SourceReadFloat(record, 0.0f);
    hfReference = SourceReadFloat(record, 0.0f);
    flags = SourceReadInt(record, 0);
}

void Sound_ReverbSource::InitialiseEntityMembers() {
    Entity::InitialiseEntityMembers();
    // Sends the first Run through its set-up step, so the radius has to be read before that.
    runState = 0;
}

int Sound_ReverbSource::RoomLevelAt(float distance) const {
    // Worked in double and clamped before it becomes an int: at the radius
    // the logarithm has no finite value.
    const double left = 1.0 - double(distance) * double(inverseRadius);
    // The stored level counts in steps of 100 mB, and the fall-off is 2000 times the logarithm of
    // the share. With room -10, radius 100 and distance 50 the share is 0.5, and -1000 plus -602
    // gives -1602. With no share left, -1e9 ends at the lower limit.
    double level = double(room) * 100.0 + (left > 0.0 ? std::trunc(2000.0 * std::log10(left)) : -1e9);
    // The negated test sends NaN to -10000 as well, before the conversion to int.
    if (!(level >= -10000.0)) level = -10000.0;
    if (level > 0.0) level = 0.0;
    return static_cast<int>(level);
}

ReverbSet Sound_ReverbSource::SetAt(float distance) const {
    ReverbSet s;
    // The room level alone depends on the distance; the other values are the same anywhere in the
    // radius.
    s.room = RoomLevelAt(distance);
    // Integer levels are scaled by 100 like the room level, but not clamped here.
    s.roomHF = roomHF * 100;
    s.roomRolloffFactor = 0.0f;
    s.decayTime = decayTime;
    s.decayHFRatio = decayHFRatio;
    s.reflections = reflections * 100;
    s.reflectionsDelay = reflectionsDelay;
    s.reverb = reverb * 100;
    s.reverbDelay = reverbDelay;
    s.diffusion = diffusion;
    s.density = density;
    s.hfReference = hfReference;
    s.flags = flags;
    return s;
}

void Sound_ReverbSource::Run() {
    Entity::Run();
    if (runState == 0) {
        // The first call only prepares the inverse and returns. The 1.0 avoids a division by zero
        // and is not used by Run afterwards, since a zero radius contains no distance.
        inverseRadius = radius != 0.0f ? 1.0f / radius : 1.0f;
        runState = 1;
        return;
    }
    WorldCamera* camera = theWorld ? theWorld->WORLDGetRenderCam(0) : nullptr;
    // Without a camera the last set and the holding flag stay as they were.
    if (!camera) return;
    const MathLib::Vec3f d = camera->Position() - matrix.row[3].Xyz();
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (distance < radius) {
        // The set is worked out and kept; it is not handed to the audio
        // library (the region sources' presets are what the driver hears).
        const ReverbSet set = SetAt(distance);
        // The trace marks the step into the radius; the set is worked out anew on each run inside
        // it.
        if (!holding)
            PropsTrace("reverb %d: reverb set computed: room %d mB at %.0f", id, set.room,
                       static_cast<double>(distance));
        lastSet = set;
        holding = true;
    } else if (holding) {
        holding = false;
        PropsTrace("reverb %d: camera outside the radius", id);
    }
}
