/*
 * Loads a level's own refusal recordings and offers them to NPCSoundManager::PlayNoComplySound
 * through the global registry. FromMap fills noComply from the map record, the Init state then
 * registers the list, and MainLoop sleeps from there on. The registry holds plain pointers, so
 * both the destructor and RemoveMeFromWorld take the list out of it.
 */
#include "game/ai/NPCSoundList.h"

#include "core/DbgPrint.h"
#include "game/ai/AITrace.h"
#include "game/ai/NPCSoundManager.h"
#include "world/PersistData.h"

constinit EntityFactoryOf<NPCSoundList> NPCSoundListFactoryBase{"NPCSoundList", "ENTITYsentient", 0x2fa8, 1};

NPCSoundList::~NPCSoundList() {
    LeaveSlot();
}

int NPCSoundList::SlotOf(int listNumber) {
    // The result always fits the five-slot registry. List 3 goes to slot 2, while a list numbered
    // 0 or 7 lands in slot 0 and competes with list 1 for it.
    return listNumber >= 1 && listNumber <= 5 ? listNumber - 1 : 0;
}

void NPCSoundList::ClearRegistry() {
    for (NPCSoundList*& slot : gpLevelNPCSoundList) slot = nullptr;
}

void NPCSoundList::LeaveSlot() {
    // Comparing with this protects a later list that has taken over the slot: the replaced list
    // leaves without clearing its successor.
    for (NPCSoundList*& slot : gpLevelNPCSoundList)
        if (slot == this) slot = nullptr;
}

void NPCSoundList::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    int header = 0;
    int values[5] = {0, -1, -1, -1, -1};
    bool ok = record->ReadHeader(&header);
    int read = 0;
    for (int i = 0; ok && i < 5; ++i) {
        ok = record->ReadIntData(&values[i]);
        if (ok) ++read;
    }
    if (!ok)
        DbgPrint("WARNING: NPCSoundList: map record %d holds %d of its 5 values; the rest are empty\n", mapIndex,
                 read);
    listNumber = values[0];
    for (int i = 0; i < 4; ++i) {
        if (i + 1 >= read) { // the record ended before this line's index
            noComply[i] = nullptr;
            continue;
        }
        const char* name = values[i + 1] >= 0 ? record->GetFixupString(values[i + 1]) : nullptr;
        if (!name || !*name) {
            DbgPrint("WARNING: NPCSoundList: map record %d names no sound for line %d\n", mapIndex, i);
            noComply[i] = nullptr;
            continue;
        }
        noComply[i] = Sound_Load(name);
    }
}

void NPCSoundList::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
    // This is set before the block is checked, so a list spawned without a block is not registered
    // by Init either.
    spawned = true;
    if (!block) return;
    listNumber = block->ReadSpawnBlockINT();
    for (int i = 0; i < 4; ++i) block->ReadSpawnBlockINT(); // not sound handles: ignored
}

void NPCSoundList::RemoveMeFromWorld(bool fromOwnBehaviour) {
    LeaveSlot();
    ENTITYsentient::RemoveMeFromWorld(fromOwnBehaviour);
}

KAV::ISndResource* NPCSoundList::MySoundResource(int i) const {
    return i >= 0 && i < 4 ? noComply[i] : nullptr;
}

void NPCSoundList::SetGlobalSoundList() {
    const int slot = SlotOf(listNumber);
    gpLevelNPCSoundList[slot] = this;
    AITrace("sound list %d registered for row %d", listNumber, slot);
}

int NPCSoundList::Init() {
    if (!spawned) SetGlobalSoundList();
    return 1;
}

int NPCSoundList::MainLoop() {
    for (;;) {
        // A negative result keeps the list asleep; zero or more leaves the loop as the next state.
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void NPCSoundList::Despatch(int state, bool isTrigger) {
    static int (NPCSoundList::*const kStates[])() = {&NPCSoundList::FlagScriptScheduleManager,
                                                    &NPCSoundList::RunScript,
                                                    &NPCSoundList::FlagScriptExecutionManager,
                                                    &NPCSoundList::Init, &NPCSoundList::MainLoop};
    // With -3 as the number of the first entry, Init is state 0 and MainLoop is state 1, which is
    // the value Init returns.
    DespatchStates(this, state, isTrigger, kStates, -3);
}
