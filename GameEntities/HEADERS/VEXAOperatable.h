// The game's operatable base: every operable mission entity (doors, devices,
// the airlock wheel, the courtyard gate and its panel) derives from it. It
// adds two questions to the framework's operatable: whether the HUD draws
// brackets round the item, and whether the item is a generic door.
#pragma once

#include "Components/EntityLibs/Operatable.h"

class ENTITYVEXAOperatable : public ENTITYOperatable {
public:
    ~ENTITYVEXAOperatable() override = default;

    // Appended virtuals, in their fixed order.
    virtual bool GetShouldBeBracketed() { return true; }
    virtual bool IsGenericDoor() { return false; }
};
