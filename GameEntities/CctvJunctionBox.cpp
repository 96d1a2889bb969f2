/*
 * Runs a box that can be hacked repeatedly. Active offers the box and waits for an activation;
 * Hacked withdraws the offer for kBlindSeconds and then goes back to Active. Hackable carries the
 * offer into the selection and enquiry replies, while Activation holds a received message until a
 * state uses it.
 */
#include "GameEntities/HEADERS/CctvJunctionBox.h"

#include "GameEntities/HEADERS/MissionTrace.h"
#include "world/World.h"

constinit EntityFactoryOf<CctvJunctionBox> CctvJunctionBoxFactoryBase{"CctvJunctionBox", "ENTITYVEXAOperatable",
                                                                      233316, 0};

void CctvJunctionBox::InitialiseEntityMembers() {
    ENTITYVEXAOperatable::InitialiseEntityMembers();
    Hackable = false;
    Activation = devices::Pending{};
}

void CctvJunctionBox::ProcessMyMessages() {
    devices::Take(*this, MSG_ACTIVATE, Activation);
    ENTITYVEXAOperatable::ProcessMyMessages();
    devices::AnswerOperateInfo(*this, MathLib::Vec3f{1.0f, 5.0f, 0.0f});
}

void CctvJunctionBox::SemaphoreSelectionData(int requesterId) {
    devices::SendSelectOperatable(*this, requesterId, 1, 0, Hackable ? 1 : 0, 0, -1);
}

void CctvJunctionBox::EnquireMethod(int requesterId) {
    devices::SendEnquire(*this, requesterId, 1, 0, Hackable ? 1 : 0, 0, 5.0f, -1);
}

int CctvJunctionBox::Init() {
    forced = -1;
    // The default model is loaded only if ENTITY_MAP_MODEL is clear.
    if (!(flagsA & ENTITY_MAP_MODEL)) ENTITYLoadModel(kDefaultModel, nullptr);
    SetGravity(false);
    return 1;
}

int CctvJunctionBox::Active() {
    if (!Hackable) MissionTrace("junction box %d: hackable", id);
    Hackable = true;
    // An activation already stored by ProcessMyMessages counts as much as one taken here. Clearing
    // seen afterwards lets each one hack the box once.
    if (!Activation.seen && !devices::Take(*this, MSG_ACTIVATE, Activation)) return 1;
    MissionTrace("junction box %d: hacked by %d, cameras blinded", id, Activation.sender);
    Activation.seen = false;
    return 2;
}

int CctvJunctionBox::Hacked() {
    Hackable = false;
    // Activations while hacked are dropped.
    if (!devices::Wait(*this, kBlindSeconds, forced)) return forced;
    // Without this, an activation stored during the wait would send Active straight back to
    // Hacked.
    Activation.seen = false;
    return 1;
}

void CctvJunctionBox::Despatch(int s, bool isTrigger) {
    static int (CctvJunctionBox::*const kStates[])() = {
        &CctvJunctionBox::FlagScriptScheduleManager, &CctvJunctionBox::RunScript,
        &CctvJunctionBox::FlagScriptExecutionManager, &CctvJunctionBox::Init, &CctvJunctionBox::Active,
        &CctvJunctionBox::Hacked};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
