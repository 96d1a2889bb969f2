/*
 * Keeps a carried gun in the world for as long as its parent is there: Init turns gravity off,
 * then Idle looks the parent up on each wake and asks for the gun's removal once it is gone.
 */
#include "GameEntities/HEADERS/ThirdPersonGun.h"

#include "world/WorldEntities.h"

constinit EntityFactoryOf<ThirdPersonGun> ThirdPersonGunFactoryBase{"ThirdPersonGun", "ENTITYsentient", 0, 0};

int ThirdPersonGun::Init() {
    SetGravity(false);
    return 1;
}

int ThirdPersonGun::Idle() {
    for (;;) {
        WorldEntities* w = EntityWorld();
        // Asked of the world rather than done here: the thread runs on its stack.
        if (!w || !w->GetEntityFromWorld(parentId)) Entity::RemoveEntityFromWorld(id);
        // Still reached after a removal request; a forced state ends the loop.
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ThirdPersonGun::Despatch(int state, bool isTrigger) {
    static int (ThirdPersonGun::*const kStates[])() = {
        &ThirdPersonGun::FlagScriptScheduleManager, &ThirdPersonGun::RunScript,
        &ThirdPersonGun::FlagScriptExecutionManager, &ThirdPersonGun::Init, &ThirdPersonGun::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
