// The music manager entity: plays and stops the music table's controls on
// its own "Music" emitter when scripts ask.
#include "GameEntities/HEADERS/Sound_MusicManager.h"

#include "GameEntities/HEADERS/PropsTrace.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldAudio.h"

constinit EntityFactoryOf<Sound_MusicManager> Sound_MusicManagerFactoryBase{"Sound_MusicManager", "ENTITYsentient", 0,
                                                                            1};

void Sound_MusicManager::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    // A spawned manager gets no music table, so Controls reports that and no track is played.
    firstSound = musicTable = nullptr;
}

void Sound_MusicManager::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    firstSound = musicTable = nullptr;
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // The record holds two string indices in this order, the first sound and then the music table.
    KAV::ISndResource** slots[2] = {&firstSound, &musicTable};
    for (KAV::ISndResource** slot : slots) {
        int index = -1;
        // A failed read counts as -1, which gives an empty name and leaves the slot null.
        if (!record->ReadIntData(&index)) index = -1;
        const char* name = index >= 0 ? record->GetFixupString(index) : "";
        *slot = name && *name ? Sound_Load(name) : nullptr;
    }
}

void Sound_MusicManager::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    eventWeight = 0.0f;
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    // Stays null without a world or world audio; Controls checks for that before any track is
    // played.
    emitter = audio ? audio->CreateEmitter("Music", 1, 0) : nullptr;
    // The manager initialised last takes over from an earlier one.
    BrondelsWorld::theMusicManager = this;
}

void Sound_MusicManager::RemoveMeFromWorld(bool fromOwnThread) {
    // Only while it names this manager: removing an earlier manager must not
    // leave the level without music control.
    if (BrondelsWorld::theMusicManager == this) BrondelsWorld::theMusicManager = nullptr;
    if (emitter) {
        // A null resource stops whatever the emitter plays, as in StopMusic, and this has to come
        // before the release.
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        emitter->Release();
        emitter = nullptr;
    }
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

KAV::ISndResource* Sound_MusicManager::MySoundResource(int i) const {
    return i == 0 ? firstSound : i == 1 ? musicTable : nullptr;
}

// Gives the table's control interface, or null after tracing the first reason that applies. The
// resource id is checked before the cast, because static_cast does not verify the type itself.
// Callers need no message of their own and simply return on null.
KAV::ISndCtrlParam* Sound_MusicManager::Controls(const char* track) {
    const char* why = nullptr;
    if (!emitter)
        why = "no emitter";
    else if (!musicTable)
        why = "no music table";
    else if (musicTable->GetResourceID() != KAV::IID_ISndPrivateControl)
        why = "the music table is not a control table";
    KAV::ISndCtrlParam* controls =
        why ? nullptr
            : static_cast<KAV::ISndCtrlParam*>(musicTable->GetInterface(KAV::IID_ISndPrivateControl, nullptr));
    if (!why && !controls) why = "the music table has no controls";
    if (why) PropsTrace("music: %s: nothing (%s)", track ? track : "(all)", why);
    return controls;
}

// Looks up the control by its name and plays it on the manager's own emitter. A null track is
// ignored, unlike in StopMusic, where it means everything.
void Sound_MusicManager::ChangeMusicTrack(const char* track) {
    if (!track) return;
    KAV::ISndCtrlParam* controls = Controls(track);
    if (!controls) return;
    const int control = controls->GetIDFromControlName(track);
    const int played = controls->Play(control, emitter, 0, nullptr);
    PropsTrace("music: %s: control %d %s", track, control, played ? "played" : "refused");
}

// A null track stops the whole emitter, a name just the one control. Both ways go through Controls
// first, so without a usable music table even the null form stops nothing.
void Sound_MusicManager::StopMusic(const char* track) {
    if (!track) {
        if (!emitter || !Controls(nullptr)) return;
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        PropsTrace("music: everything stopped");
        return;
    }
    KAV::ISndCtrlParam* controls = Controls(track);
    if (!controls) return;
    const int control = controls->GetIDFromControlName(track);
    // An unknown name stops nothing (-1 would stop every control).
    if (control < 0) {
        PropsTrace("music: %s: no such control: nothing stopped", track);
        return;
    }
    controls->Stop(control, 0, nullptr);
    PropsTrace("music: %s: control %d stopped", track, control);
}

// Holds the manager back until one unit of frame time has passed, sleeping between the additions:
// with a step of 0.25 it sleeps four times. A result of zero or more from SleepInState is a state
// to go to at once, so it is returned and the rest of the wait is dropped.
int Sound_MusicManager::Init() {
    SetGravity(false);
    float waited = 0.0f;
    while (waited < 1.0f) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
        waited += theWorld ? theWorld->frameStep : 0.0f;
    }
    return 1;
}

// Tracks change only through ChangeMusicTrack and StopMusic, so this state just returns its own
// number.
int Sound_MusicManager::MainLoop() {
    return 1;
}

void Sound_MusicManager::Despatch(int state, bool isTrigger) {
    // The first entry is state -3, so Init is 0 and MainLoop is 1, the number both return.
    static int (Sound_MusicManager::*const kStates[])() = {
        &Sound_MusicManager::FlagScriptScheduleManager, &Sound_MusicManager::RunScript,
        &Sound_MusicManager::FlagScriptExecutionManager, &Sound_MusicManager::Init, &Sound_MusicManager::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
