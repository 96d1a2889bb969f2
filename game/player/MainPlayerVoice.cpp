// The squad leader's voice update: the voice commands active in the aim
// context, the cover shortcut and listening carried on while an order is
// being composed.
#include "FrontEnd/GameInfo.h"
#include "game/player/OrderWords.h"
#include "game/player/Player.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

namespace {

// The commands each aim context offers once agents are selected.
struct VoiceContextRefill {
    // Only this many leading entries of commands are activated; the zeros after them are padding.
    int count;
    int commands[5];
};
// Indexed directly by AimContext, so the order of the rows matters: row 4 is a person and row 5 a
// door, as SquadAimContext numbers them.
constexpr VoiceContextRefill kVoiceRefill[9] = {
    {4, {VOICE_FALLIN, VOICE_CANCEL, VOICE_COVER, VOICE_MOVE, 0}},
    {3, {VOICE_FALLIN, VOICE_CANCEL, VOICE_COVER, 0, 0}},
    {3, {VOICE_FALLIN, VOICE_CANCEL, VOICE_COVER, 0, 0}},
    {1, {VOICE_TARGET, 0, 0, 0, 0}},
    {3, {VOICE_TARGET, VOICE_TAKEDOWN, VOICE_RESTRAIN, 0, 0}},
    {5, {VOICE_BREACH, VOICE_OPEN, VOICE_OPERATE, VOICE_COVER, VOICE_ENTER_AND_CLEAR}},
    {5, {VOICE_BREACH, VOICE_PICKLOCK, VOICE_OPERATE, VOICE_COVER, VOICE_HACK}},
    {5, {VOICE_BREACH, VOICE_OPERATE, VOICE_PICKLOCK, VOICE_COVER, VOICE_ENTER_AND_CLEAR}},
    {2, {VOICE_HACK, VOICE_OPERATE, 0, 0, 0}},
};

} // namespace

// Compares the current selection and aim with the values kept from the previous update and acts on
// the differences. The steps only collect changed, clear and refill where the list must be
// rebuilt, so that it is cleared, filled and refreshed once, in that order, at the end.
void ENTITYVEXAMainPlayer::OrdersVoiceRecognitionUpdate() {
    if (!pGameInfo || PlayerNumber < 0 || PlayerNumber >= GameInfo::kPlayers) return;
    if (!pGameInfo->VoiceControlEnabled[PlayerNumber]) return;
    VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance();
    if (!voice) return;
    if (pGameInfo->PlayerPort[PlayerNumber] == GameInfo::kNoPort) return;
    const int device = pGameInfo->PlayerController[PlayerNumber];
    bool changed = false;
    bool clear = false;
    bool refill = false;
    // 1.
    if (voice->IsActive(device)) VoiceListenPending = 1;
    // 2.
    if (voice->ActivateCommand(PlayerNumber, VOICE_FALLIN)) changed = true;
    if (voice->ActivateCommand(PlayerNumber, VOICE_COVER)) changed = true;
    // 3. Cover needs no selection.
    if (OrderAgents == 0 && OrderStatus[2] == 1 && voice->GetLatestCommand(PlayerNumber) == VOICE_COVER) {
        // Cleared before the order is processed, so that one spoken word isn't taken again on the
        // next update.
        voice->ClearLatest(PlayerNumber);
        ProcessOrderCommand(OrderWords::MSG_ORDER_COVER, 3, LookPoint, GetAimID(), 1);
    }
    // 4.
    if (OrderAgents == 0) {
        for (int c : {VOICE_TEAM, VOICE_TECH, VOICE_SNIPER})
            if (voice->ActivateCommand(PlayerNumber, c)) changed = true;
    }
    // 5.
    if (!AgentSelectActive && VoicePrevAgentSelectActive) {
        // Runs only on the update where agent selection closes, and takes the agent names back out
        // of the list.
        changed = true;
        for (int c : {VOICE_TEAM, VOICE_TECH, VOICE_SNIPER}) voice->DeactivateCommand(PlayerNumber, c);
    }
    // 6.
    if (OrderAgents != 0 && !VoicePrevAgentsSelected) {
        refill = true;
        // Loaded on first use and kept for later selections.
        if (!VoiceSquelchSound) VoiceSquelchSound = Sound_Load("Sfx\\Strat-specific\\radio\\squelch-pop.wav");
        Sound_SetRange(200.0f, 2000.0f);
        Sound_Play(VoiceSquelchSound, nullptr);
        if (platform::TraceOn("voice")) platform::ConsolePrintf(0, "voice: agents %d selected: squelch\n", OrderAgents);
    } else if (OrderAgents == 0 && VoicePrevAgentsSelected) {
        // Forgets the pending listening, so that the next selection doesn't resume it through step
        // 12.
        VoiceListenPending = 0;
        clear = true;
    }
    // 7.
    if (OrderAgents != 0 && AimContext != VoicePrevAimContext) {
        // A new context needs both flags, or the old context's words would remain beside the new
        // ones. A first selection with unchanged aim only refills, which keeps fall-in and cover
        // from step 2.
        clear = true;
        refill = true;
    }
    // 8.
    if (clear) {
        changed = true;
        // Must come before the refill, which would otherwise be wiped at once.
        voice->ClearCommandList(PlayerNumber);
    }
    // 9.
    if (refill) {
        changed = true;
        // A context outside the nine rows adds no commands, but the list is still refreshed.
        if (AimContext >= 0 && AimContext < 9) {
            const VoiceContextRefill& r = kVoiceRefill[AimContext];
            for (int i = 0; i < r.count; ++i) voice->ActivateCommand(PlayerNumber, r.commands[i]);
        }
    }
    // 10.
    if (changed) {
        // Added again on each change because the clear above may have removed it. The refresh
        // follows last, so it sees the finished list; it takes the controller device, not the
        // player number.
        voice->ActivateCommand(PlayerNumber, VOICE_COMPLIANCE);
        voice->RefreshCommandList(device);
    }
    // 11.
    VoicePrevAimContext = AimContext;
    // Stored after the comparisons in steps 5 to 7, which would otherwise see no difference. The
    // early returns at the top leave the old values standing.
    VoicePrevAgentSelectActive = AgentSelectActive ? 1 : 0;
    VoicePrevAgentsSelected = OrderAgents != 0 ? 1 : 0;
    // 12. Listening carries on through the composition of an order.
    if (!voice->IsActive(device) && VoiceListenPending && (AgentSelectActive || OrderAgents != 0))
        voice->StartRecognition(PlayerNumber);
}

// Returns -1 when there is no recogniser, so callers need no check of their own.
int ENTITYVEXAMainPlayer::GetLatestVoiceCommand() const {
    VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance();
    return voice ? voice->GetLatestCommand(PlayerNumber) : -1;
}

void ENTITYVEXAMainPlayer::ClearLatestVoiceCommand() {
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance()) voice->ClearLatest(PlayerNumber);
}
