// The pane's reading of its records and its choice of sounds.
#include "Components/EntityLibs/SpawnData.h"
#include "GameEntities/HEADERS/GlassPane.h"
#include "world/PersistData.h"

// Fills a pane's members from a spawn block or a map record, both through ReadValues, and picks a
// sound number by area, where larger panes get lower numbers: 79999 gives 3, 80000 gives 2, 400000
// gives 1.
int GlassPane::SoundNumberForArea(float area) {
    if (area < 80000.0f) return 3;
    if (area < 400000.0f) return 2;
    return 1;
}

void GlassPane::ReadValues(float (&v)[6], unsigned int flag, effect link) {
    Left = v[0];
    Right = v[1];
    Up = v[2];
    Down = v[3];
    Unused = v[4];
    ShardFloor = v[5];
    UnusedFlag = flag;
    Link = link;
}

void GlassPane::FromSpawn(int parentId, SpawnData* b) {
    ENTITYsentient::FromSpawn(parentId, b);
    if (!b) return;
    float v[6];
    for (float& f : v) f = b->ReadSpawnBlockFLOAT();
    const unsigned int flag = b->ReadSpawnBlockBOOL();
    ReadValues(v, flag, b->ReadSpawnBlockEFFECT());
}

void GlassPane::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    float v[6];
    // A float that cannot be read becomes 0 and reading goes on, so ReadValues always gets six
    // defined values.
    for (float& f : v)
        if (!record->ReadFloatData(&f)) f = 0.0f;
    unsigned int flag = 0;
    if (!record->ReadBoolData(&flag)) flag = 0;
    effect link{0, -1};
    // A failed read may have touched the link, so the default pair is set again.
    if (!record->ReadEffectData(&link)) link = effect{0, -1};
    ReadValues(v, flag, link);
}
