// The team agent (least form: the six calls the cutscenes make; the agents'
// own class replaces this header). Visibility is the entity's hidden flag;
// the active weapon slot and the held apparatus are kept as plain values.
#pragma once

#include "game/ai/GenericNPC.h"

class BrondelAgent : public ENTITYVEXAGenericNPC {
public:
    // The active weapon slot, 0 to 2.
    int GetWeaponSlotActive() const { return WeaponSlotActive; }
    void SetWeaponSlotActive(int slot) { WeaponSlotActive = slot; }
    int IsVisible() const { return (flagsA & ENTITY_INVISIBLE) ? 0 : 1; }
    // 0 hides the agent, any other value shows it.
    void SetVisible(int visible) {
        if (visible)
            flagsA &= ~ENTITY_INVISIBLE;
        else
            flagsA |= ENTITY_INVISIBLE;
    }
    // Rebuilds the held apparatus when its type or subtype changed; -1, -1
    // holds none.
    void SyncApparatus(int type, int subType) {
        ApparatusType = type;
        ApparatusSubType = subType;
    }
    // The entity id of the held apparatus (-1 none).
    int GetApparatusID() const { return ApparatusID; }

    int WeaponSlotActive = 0;
    int ApparatusType = -1;
    int ApparatusSubType = -1;
    int ApparatusID = -1;
};
