#include "GameEntities/HEADERS/ParticleSystems.h"

#include "effects/EffectsUtil.h"
#include "effects/ParticleMenu.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<ParticleSystem> ParticleSystemFactoryBase{"ParticleSystem", "ENTITYsentient", 0, 0};
constinit EntityFactoryOf<NewTestParticleSystem> NewTestParticleSystemFactoryBase{"NewTestParticleSystem",
                                                                                  "ENTITYsentient", 0, 0};

namespace {

constexpr unsigned kSwitchedOn = 0x10000000u;

float WorldTime() {
    return theWorld ? theWorld->gameTime : 0.0f;
}

void Say(int id, std::string const& name, const char* what) {
    if (platform::TraceOn("effects")) scePrintf("effects: entity %d %s: %s\n", id, name.c_str(), what);
}

} // namespace

void ParticleSystem::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void ParticleSystem::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
}

bool ParticleSystem::ENTITYLoadModel(const char* model, const char*) {
    effectName = model ? model : "";
    delete system;
    system = EffectsUtil::Load(model, id);
    if (!system) {
        Say(id, effectName, "no effect");
        return true;
    }
    system->Initialise();
    system->Start(WorldTime());
    emitting = true;
    Say(id, effectName, "started");
    return true;
}

void ParticleSystem::RemoveMeFromWorld(bool fromOwnThread) {
    delete system;
    system = nullptr;
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

int ParticleSystem::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kTestEffect, nullptr);
    SetGravity(false);
    return 1;
}

int ParticleSystem::Idle() {
    if (!system || system->IsFinished()) {
        if (system) Say(id, effectName, "finished");
        RemoveMeFromWorld(true);
        return 1;
    }
    const bool on = (flagsA & kSwitchedOn) != 0;
    if (on) {
        system->ContinueEmission();
        if (!emitting) Say(id, effectName, "continued");
    } else {
        system->SuspendEmission();
        if (emitting) Say(id, effectName, "suspended");
    }
    emitting = on;
    system->Update(WorldTime());
    return 1;
}

void ParticleSystem::Despatch(int state, bool isTrigger) {
    static int (ParticleSystem::*const kStates[])() = {
        &ParticleSystem::FlagScriptScheduleManager, &ParticleSystem::RunScript,
        &ParticleSystem::FlagScriptExecutionManager, &ParticleSystem::Init, &ParticleSystem::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- the particle editor's test entity ----

void NewTestParticleSystem::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    EffectsUtil::ParticleMenu::Open();
}

void NewTestParticleSystem::Run() {
    ENTITYsentient::Run();
    EffectsUtil::ParticleMenu::Run(matrix, id);
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    const MathLib::Vec3f axes[3] = {matrix.row[0].Xyz(), matrix.row[1].Xyz(), matrix.row[2].Xyz()};
    const unsigned colours[3] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u};
    for (int i = 0; i < 3; ++i) World::DrawLine(at, at + axes[i] * 20.0f, colours[i]);
}

void NewTestParticleSystem::RemoveMeFromWorld(bool) {
    EffectsUtil::ParticleMenu::Close();
    ENTITYsentient::RemoveMeFromWorld(true);
}

int NewTestParticleSystem::Init() {
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kModel, nullptr);
    SetGravity(false);
    return 1;
}

int NewTestParticleSystem::Idle() {
    return 1;
}

void NewTestParticleSystem::Despatch(int state, bool isTrigger) {
    static int (NewTestParticleSystem::*const kStates[])() = {
        &NewTestParticleSystem::FlagScriptScheduleManager, &NewTestParticleSystem::RunScript,
        &NewTestParticleSystem::FlagScriptExecutionManager, &NewTestParticleSystem::Init,
        &NewTestParticleSystem::Idle};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
