/*
 * Door entities that differ in their sounds share one strat. Init, state 0, makes sure there is a
 * model, sets up the action map and calls AddKindSounds, which the kinds below supply. It then
 * hands over to DoNothing, state 1, which runs the door once a frame and returns to itself.
 * GenericDoor takes its sounds from the map record, while the others load fixed files.
 */
#include "GameEntities/HEADERS/DoorKinds.h"

#include "world/PersistData.h"

constinit EntityFactoryOf<GenericDoor> GenericDoorFactoryBase{"GenericDoor", "ENTITYVEXAGenericDoor",
                                                              static_cast<int>(0xf0303d48), 1};
constinit EntityFactoryOf<BlastDoors> BlastDoorsFactoryBase{"BlastDoors", "ENTITYVEXAGenericDoor",
                                                            static_cast<int>(0xcb67c2f0), 0};
constinit EntityFactoryOf<Underground46MDoor> Underground46MDoorFactoryBase{"Underground46MDoor",
                                                                            "ENTITYVEXAGenericDoor",
                                                                            static_cast<int>(0xcb67c2f0), 0};
constinit EntityFactoryOf<Underground6MDoor> Underground6MDoorFactoryBase{"Underground6MDoor", "ENTITYVEXAGenericDoor",
                                                                          static_cast<int>(0xcb67c2f0), 0};
constinit EntityFactoryOf<UndergroundSpecialDoor> UndergroundSpecialDoorFactoryBase{
    "UndergroundSpecialDoor", "ENTITYVEXAGenericDoor", static_cast<int>(0xcb67c2f0), 0};

// ---- the strat every kind shares -------------------------------------------------

KAV::ISndResource* DoorKind::MySoundResource(int i) const {
    // Only the two base slots exist here; GenericDoor answers for nine, with the same two first.
    if (i == 0) return ShutSound;
    if (i == 1) return LockSound;
    return nullptr;
}

int DoorKind::Init() {
    // A model that came with the map is kept; the default is loaded only when that flag is clear.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(DefaultModel(), nullptr);
    InitialiseActionMap(defaultAnimationActionMap, kActionCount, 0);
    AddKindSounds();
    return 1;
}

int DoorKind::DoNothing() {
    const int forced = HACKRunDoor();
    // A non-negative result is a state forced on the door during its run, so it is returned at
    // once instead of being replaced by 1.
    if (forced >= 0) return forced;
    // One run a frame: the run may have waited inside, but the strat sleeps
    // before the next one.
    sleptInState = false;
    return 1;
}

void DoorKind::Despatch(int state, bool isTrigger) {
    static int (DoorKind::*const kStates[])() = {&DoorKind::FlagScriptScheduleManager, &DoorKind::RunScript,
                                                 &DoorKind::FlagScriptExecutionManager, &DoorKind::Init,
                                                 &DoorKind::DoNothing};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- GenericDoor ---------------------------------------------------------------

void GenericDoor::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAGenericDoor::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    // The record holds one sound index per slot in this order, so reordering the list would give
    // slots each other's sounds. A failed read counts as -1 for that slot and the loop goes on
    // with the next.
    for (KAV::ISndResource** s : {&PushSound1, &PushSound2, &PushSound3, &KickSound1, &KickSound2, &KickSound3,
                                  &CheckSound}) {
        int index = -1;
        if (!record->ReadIntData(&index)) index = -1;
        *s = FixupSound(record, index);
    }
}

KAV::ISndResource* GenericDoor::MySoundResource(int i) const {
    KAV::ISndResource* const slots[9] = {ShutSound,  LockSound,  PushSound1, PushSound2, PushSound3,
                                         KickSound1, KickSound2, KickSound3, CheckSound};
    // The base pair sits at 0 and 1, the push sounds at 2 to 4, the kick sounds at 5 to 7 and the
    // check sound at 8; an index of -1 or 9 gives null.
    return i >= 0 && i < 9 ? slots[i] : nullptr;
}

void GenericDoor::AddKindSounds() {
    AddPushOpeningSound(PushSound1);
    AddPushOpeningSound(PushSound2);
    AddPushOpeningSound(PushSound3);
    AddKickOpeningSound(KickSound1);
    AddKickOpeningSound(KickSound2);
    AddKickOpeningSound(KickSound3);
    AddCheckingSound(CheckSound);
}

// ---- the other kinds: fixed sounds ------------------------------------------------

void BlastDoors::AddKindSounds() {
    // Of the fixed-sound kinds, only this one adds closing and unlocking sounds besides the
    // opening one.
    AddPushOpeningSound(Sound_Load("Sfx\\Strat-specific\\BlastDoors\\blastdoors-open-anim.wav"));
    AddClosingSound(Sound_Load("Sfx\\Strat-specific\\BlastDoors\\blastdoors-close-anim.wav"));
    AddUnlockingSound(Sound_Load("Sfx\\Strat-specific\\BlastDoors\\blastdoors-unlock-anim.wav"));
}

void Underground46MDoor::AddKindSounds() {
    AddPushOpeningSound(Sound_Load("Sfx\\Strat-specific\\GenericDoor\\uts-baropen.wav"));
}

void Underground6MDoor::AddKindSounds() {
    AddPushOpeningSound(Sound_Load("Sfx\\Strat-specific\\GenericDoor\\uts-baropen.wav"));
}

void UndergroundSpecialDoor::AddKindSounds() {
    AddPushOpeningSound(Sound_Load("Sfx\\Strat-specific\\GenericDoor\\uts-barrier.wav"));
}
