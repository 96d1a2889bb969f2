/*
 * Two entity classes that each keep one looping animation running on a humanoid.
 * InitialiseAnimationMaps puts a one-row action map on slot 0, and Run asks for that row again
 * after the base step. Despatch maps state numbers to methods: Init leads on to MainLoop, which
 * sleeps until the entity is forced into another state.
 */
#include "game/ai/AnimPlayers.h"

#include "game/ai/AITrace.h"

const ENTITYanimatedsentient::animactionmap AnimPlayerTechOperateAnimMap[1] = {
    {"APTO_HACKDEVICECYCLE", nullptr, -1, "SA_HackDeviceCycle", nullptr},
};
const ENTITYanimatedsentient::animactionmap AnimPlayerTestAnimMap[1] = {
    {"LOOPANIM", nullptr, -1, "loopanim", nullptr},
};

constinit EntityFactoryOf<AnimPlayerTechOperate> AnimPlayerTechOperateFactoryBase{
    "AnimPlayerTechOperate", "ENTITYVEXAAnimPlayer", 0x4277, 0};
constinit EntityFactoryOf<AnimPlayerTest> AnimPlayerTestFactoryBase{"AnimPlayerTest", "ENTITYVEXAAnimPlayer", 0x4277,
                                                                    0};

namespace {

// Installs the one-row map on slot 0 and makes its row the main action.
void InstallLoop(ENTITYanimatedsentient* e, const ENTITYanimatedsentient::animactionmap (&map)[1]) {
    e->InitialiseActionMap(map, 0);
    // A missing register entry is passed over; the map is then installed without a main action.
    if (ENTITYanimatedsentient::RegisteredAnimation* slot = e->GetAnimationRegisterEntry(0)) slot->SetMainAction(0);
}

} // namespace

void AnimPlayerTechOperate::InitialiseAnimationMaps() {
    InstallLoop(this, AnimPlayerTechOperateAnimMap);
}

void AnimPlayerTest::InitialiseAnimationMaps() {
    InstallLoop(this, AnimPlayerTestAnimMap);
}

// The one action keeps playing.
void AnimPlayerTechOperate::Run() {
    ENTITYVEXAAnimPlayer::Run();
    MainActionChange(0, 0, ACTION_NORMAL);
}

void AnimPlayerTest::Run() {
    ENTITYVEXAAnimPlayer::Run();
    MainActionChange(0, 0, ACTION_NORMAL);
}

int AnimPlayerTechOperate::Init() {
    // This class brings its own model; AnimPlayerTest loads none in its Init.
    ENTITYLoadModel("ANIMSKINS\\BRONDELS\\VEXATECH.AMF", nullptr);
    AITrace("animation player %d plays APTO_HACKDEVICECYCLE", id);
    return 1;
}

int AnimPlayerTest::Init() {
    AITrace("animation player %d plays LOOPANIM", id);
    return 1;
}

int AnimPlayerTechOperate::MainLoop() {
    for (;;) {
        const int forced = SleepInState();
        // A negative result means sleep again; 0 or more is the state to go to, handed back to the
        // dispatcher.
        if (forced >= 0) return forced;
    }
}

int AnimPlayerTest::MainLoop() {
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void AnimPlayerTechOperate::Despatch(int state, bool isTrigger) {
    static int (AnimPlayerTechOperate::*const kStates[])() = {
        &AnimPlayerTechOperate::FlagScriptScheduleManager, &AnimPlayerTechOperate::RunScript,
        &AnimPlayerTechOperate::FlagScriptExecutionManager, &AnimPlayerTechOperate::Init,
        &AnimPlayerTechOperate::MainLoop};
    // The first row has state number -3, so Init is state 0 and MainLoop state 1, the value Init
    // returns. A row added before them would shift both.
    DespatchStates(this, state, isTrigger, kStates, -3);
}

void AnimPlayerTest::Despatch(int state, bool isTrigger) {
    static int (AnimPlayerTest::*const kStates[])() = {
        &AnimPlayerTest::FlagScriptScheduleManager, &AnimPlayerTest::RunScript,
        &AnimPlayerTest::FlagScriptExecutionManager, &AnimPlayerTest::Init, &AnimPlayerTest::MainLoop};
    DespatchStates(this, state, isTrigger, kStates, -3);
}
