/*
 * Maps class ids to factories and builds entities through them. AddFactoryList walks a library's
 * count and get functions and files each factory under its own id; Spawn and Instantiate look an
 * id up and call Create. The map holds bare pointers, so a factory must stay alive for as long as
 * it is registered.
 */
#include "Components/EntityLibs/EntityFactory.h"

#include "core/DbgPrint.h"
#include "world/PersistData.h"

EntityList theEntityList;

int EntityClassIDFromName(const char* name) {
    unsigned int sum = 0;
    for (unsigned int i = 0; name && name[i]; ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // The first character is multiplied by 0, so names that differ only there share an id:
        // "ab" and "cb" both give 'B' * 1 = 66.
        sum += static_cast<unsigned int>(static_cast<int>(static_cast<signed char>(c))) * i;
    }
    return static_cast<int>(sum);
}

void EntityList::AddFactoryList(FactoryCountProc count, FactoryGetProc get) {
    if (!count || !get) {
        DbgPrint("Unable to find procedures within lib!\n");
        return;
    }
    int n = count();
    DbgPrint("NumF = %d\n", n);
    for (int i = 0; i < n; ++i) {
        EntityFactory* f = get(i);
        if (!f) continue;
        DbgPrint("Fact%d = '%s' [0x%x]\n", i, f->GetName(), f->GetEntityID());
        // A later factory with the same id replaces the earlier one.
        factories[f->GetEntityID()] = f;
    }
}

void EntityList::Clear() {
    for (auto& entry : factories) entry.second->DeleteThis();
    factories.clear();
}

EntityFactory* EntityList::FindEntityFactory(int classId) const {
    auto it = factories.find(classId);
    return it == factories.end() ? nullptr : it->second;
}

Entity* EntityList::Spawn(int classId, int, SpawnData*) {
    EntityFactory* f = FindEntityFactory(classId);
    if (!f) {
        DbgPrint("ERROR: EntityList: no factory for class id 0x%x\n", classId);
        return nullptr;
    }
    return f->Create();
}

Entity* EntityList::Instantiate(PersistData* record) {
    if (!record) return nullptr;
    EntityFactory* f = FindEntityFactory(record->classId);
    if (!f) {
        DbgPrint("ERROR: EntityList: no factory for class id 0x%x of a map record\n", record->classId);
        return nullptr;
    }
    // The versions are only printed; a mismatch does not stop the creation.
    DbgPrint("ENT CLASS ID %d ENT VERSION ID %d FACTORY VERSION ID %d\n", record->classId, record->version,
             f->GetVersionID());
    return f->Create();
}
