/*
 * Shows a muzzle flash model for the weapon its parent entity uses and keeps it flickering.
 * ChangeTo picks or drops the model, UpdatePosition then switches it to a random submodel, and
 * GetRenderMatrix rolls it by a random angle. The state loop does no drawing work; it only watches
 * for the parent, and asks for removal once the parent or the world is gone.
 */
#include "GameEntities/HEADERS/GunFlare.h"

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/MathLib/RandKnuth.h"
#include "game/player/PlayerTrace.h"
#include "world/World.h"
#include "world/WorldEntities.h"

constinit EntityFactoryOf<GunFlare> GunFlareFactoryBase{"GunFlare", "ENTITYsentient", 0, 0};

// Null means no flash, and makes ChangeTo drop the model; an unlisted type such as 23 still gets
// the assault rifle flash.
const char* GunFlare::FlashModelName(int weaponType, bool thirdPerson) {
    switch (weaponType) {
    case 21:
    case 22:
    case 32:
        return nullptr;
    case 24:
    case 25:
        return thirdPerson ? "Fx\\muzzleflash\\tp_shotgun.mtxt" : "Fx\\muzzleflash\\fp_shotgun.mtxt";
    case 27:
        return thirdPerson ? "Fx\\muzzleflash\\tp_machine_gun.mtxt" : "Fx\\muzzleflash\\fp_machine_gun.mtxt";
    default:
        return thirdPerson ? "Fx\\muzzleflash\\tp_assault_rifle.mtxt" : "Fx\\muzzleflash\\fp_assault_rifle.mtxt";
    }
}

void GunFlare::ChangeTo(int weaponType, bool thirdPerson) {
    const char* name = FlashModelName(weaponType, thirdPerson);
    if (name) {
        ENTITYLoadModel(name, nullptr);
    } else if (model) {
        DeleteModelModifiers();
        delete model;
        // UpdatePosition tests this pointer, so it must not keep the deleted address.
        model = nullptr;
    }
    // The trace names the flash each time it changes, and whether its model
    // was found.
    if (name != shownFlash) {
        shownFlash = name;
        PlayerTrace("flare %d: %s%s", id, name ? name : "none", name && !model ? " (no model)" : "");
    }
}

void GunFlare::UpdatePosition() {
    ENTITYsentient::UpdatePosition();
    if (!model) return;
    const int n = model->GetNumSubModels();
    if (n <= 0) return;
    const int k = theWorld ? theWorld->WORLDRandRangeInt(0, n) : 0;
    // A draw outside 0 to n - 1 falls back to submodel 0: with n = 4, a k of 4 selects 0.
    model->SetSubModel(k >= 0 && k < n ? k : 0);
}

MathLib::Matrix GunFlare::GetRenderMatrix() const {
    const MathLib::Matrix m = ENTITYsentient::GetRenderMatrix();
    // Drawn afresh on each call, so two calls in one frame return different matrices.
    const float a = MathLib::gRandKnuth.RandSigned().x * MathLib::gPI;
    const MathLib::Matrix R(m.row[2], a, MathLib::Vec4f{0, 0, 0, 1});
    MathLib::Matrix out = m;
    // The roll axis is row 2, so that row keeps its direction; row 3 stays as copied from m.
    for (int i = 0; i < 3; ++i) out.row[i] = R.TransformDirection(m.row[i]);
    return out;
}

int GunFlare::Init() {
    SetGravity(false);
    return 1;
}

int GunFlare::MainLoop() {
    for (;;) {
        WorldEntities* w = EntityWorld();
        // Asked of the world rather than done here: the thread runs on its stack.
        if (!w || !w->GetEntityFromWorld(parentId)) Entity::RemoveEntityFromWorld(id);
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void GunFlare::Despatch(int state, bool isTrigger) {
    // The first entry is state -3, which puts Init at 0 and MainLoop at 1, the value Init returns.
    static int (GunFlare::*const kStates[])() = {&GunFlare::FlagScriptScheduleManager, &GunFlare::RunScript,
                                                 &GunFlare::FlagScriptExecutionManager, &GunFlare::Init,
                                                 &GunFlare::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
