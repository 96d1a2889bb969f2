// The voice-command layer over the speech-recognition wrapper.
#include "game/player/VEXAVoiceRecognition.h"

#include <string>

#include "FrontEnd/GameInfo.h"
#include "game/flow/Game.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "world/World.h"

VEXAVoiceRecognition* VEXAVoiceRecognition::ms_pVoiceRec = nullptr;

namespace {

bool VoiceLayerTrace() { return platform::TraceOn("voice"); }

// Three red pulses of 0.3 s with gaps of 0.3 s. The last ends at 1.5 s, the moment Run ends the
// flash, so the two must change together.
bool VoiceIconRed(float t) { return (t >= 0.0f && t < 0.3f) || (t >= 0.6f && t < 0.9f) || (t >= 1.2f && t < 1.5f); }

} // namespace

// The newest object becomes the shared instance. A zero countdown lets the first Run do its work
// without waiting.
VEXAVoiceRecognition::VEXAVoiceRecognition() {
    for (int d = 0; d < kDevices; ++d) {
        LatestTimer[d] = 0.0f;
        LatestCommand[d] = -1;
        LatestPhrase[d] = 0;
        LatestConfidence[d] = 0.0f;
        for (int c = 0; c < NUM_VOICE_COMMANDS; ++c) CommandActive[d][c] = 0;
        HasActiveCommands[d] = 0;
        IconColour[d] = 0;
        IconColour2[d] = 0;
        IconFlash[d] = 0;
        IconFlashTimer[d] = 0.0f;
        IconBrightness[d] = 0.0f;
    }
    ms_pVoiceRec = this;
    LastRun = EntityTime::GetCurrent();
    RunCountdown = 0.0f;
}

VEXAVoiceRecognition::~VEXAVoiceRecognition() {
    // An older object that dies late must not clear the pointer of its successor.
    if (ms_pVoiceRec == this) ms_pVoiceRec = nullptr;
}

// All players share device 0, so state set for one player is seen by the others.
bool VEXAVoiceRecognition::DeviceFromPlayer(int, int* device) {
    if (device) *device = 0;
    return true;
}

void VEXAVoiceRecognition::StartRecognition(int player) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device)) return;
    // HasActiveCommands is raised by RefreshCommandList, not by ActivateCommand, so a newly
    // activated command does not start listening until the list is refreshed.
    const bool enabled = pGameInfo && player >= 0 && player < GameInfo::kPlayers && pGameInfo->VoiceControlEnabled[player];
    if (IsDeviceAvailable(device) && enabled && HasActiveCommands[device]) PushToTalk(device);
}

void VEXAVoiceRecognition::ReceiveVoiceCommand(int device, int phrase, float confidence) {
    if (device < 0 || device >= kDevices) return;
    if (phrase < 1 || phrase > 85) {
        if (VoiceLayerTrace()) platform::ConsolePrintf(0, "voice: phrase %d ignored: no command has it\n", phrase);
        return;
    }
    // Five phrases in a row belong to one command: phrases 1 to 5 give command 0, 6 to 10 give 1,
    // and 85 gives 16.
    const int command = (phrase - 1) / 5;
    if (!CommandActive[device][command]) {
        if (VoiceLayerTrace())
            platform::ConsolePrintf(0, "voice: command %s (phrase %d) ignored: not active\n",
                                    VoiceCommandIdentifiers[command], phrase);
        return;
    }
    IconFlash[device] = 1;
    // A command accepted during a flash restarts it from the first red pulse.
    IconFlashTimer[device] = 0.0f;
    LatestCommand[device] = command;
    // The command stays readable for about 0.1 s of frame steps, then Run sets it back to -1.
    // Phrase and confidence outlast it until ClearLatest or the next accepted command.
    LatestTimer[device] = 0.1f;
    LatestPhrase[device] = phrase;
    LatestConfidence[device] = confidence;
    if (VoiceLayerTrace())
        platform::ConsolePrintf(0, "voice: command %s (phrase %d) accepted, confidence %g; icon flashes\n",
                                VoiceCommandIdentifiers[command], phrase, static_cast<double>(confidence));
}

int VEXAVoiceRecognition::GetLatestCommand(int player) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device)) return -1;
    return LatestCommand[device];
}

int VEXAVoiceRecognition::GetLatestPhrase(int) {
    int device = 0;
    if (!DeviceFromPlayer(0, &device)) return -1;
    return LatestPhrase[device];
}

float VEXAVoiceRecognition::GetLatestConfidence(int) {
    int device = 0;
    if (!DeviceFromPlayer(0, &device)) return -1.0f;
    return LatestConfidence[device];
}

// Lets a reader consume a command so that it is not acted on twice. The icon flash goes on.
void VEXAVoiceRecognition::ClearLatest(int player) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device)) return;
    LatestCommand[device] = -1;
    LatestPhrase[device] = 0;
    LatestConfidence[device] = 0.0f;
}

bool VEXAVoiceRecognition::IsLatestAgentOrder(int player) {
    const int command = GetLatestCommand(player);
    // Relies on the agent orders standing together in the command enumeration, from VOICE_FALLIN
    // to VOICE_TAKEDOWN.
    return command >= VOICE_FALLIN && command <= VOICE_TAKEDOWN;
}

// Answers true only when the command was inactive before, so false covers both a bad index and no
// change. Call RefreshCommandList after a group of changes.
bool VEXAVoiceRecognition::ActivateCommand(int player, int command) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device) || command < 0 || command >= NUM_VOICE_COMMANDS) return false;
    if (CommandActive[device][command]) return false;
    CommandActive[device][command] = 1;
    return true;
}

bool VEXAVoiceRecognition::DeactivateCommand(int player, int command) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device) || command < 0 || command >= NUM_VOICE_COMMANDS) return false;
    if (!CommandActive[device][command]) return false;
    CommandActive[device][command] = 0;
    return true;
}

void VEXAVoiceRecognition::ClearCommandList(int player) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device)) return;
    for (int c = 0; c < NUM_VOICE_COMMANDS; ++c) CommandActive[device][c] = 0;
    // Lowered here directly, so StartRecognition refuses at once without a refresh.
    HasActiveCommands[device] = 0;
}

void VEXAVoiceRecognition::RefreshCommandList(int device) {
    // Without a device or an engine the flag keeps its old value, so the refresh has to be
    // repeated once both are there.
    if (device < 0 || !IsDeviceAvailable(device) || g_hEngine == 0) return;
    bool any = false;
    for (int c = 0; c < NUM_VOICE_COMMANDS; ++c) any = any || CommandActive[device][c];
    HasActiveCommands[device] = any;
    TraceActiveSet(device);
}

void VEXAVoiceRecognition::TraceActiveSet(int device) {
    if (!VoiceLayerTrace()) return;
    int set = 0;
    for (int c = 0; c < NUM_VOICE_COMMANDS; ++c)
        if (CommandActive[device][c]) set |= 1 << c;
    // The set is a bit mask, with commands 0 and 2 giving 1 + 4 = 5. Comparing it with the last
    // one printed keeps repeated refreshes from filling the console.
    if (set == tracedSet) return;
    tracedSet = set;
    std::string names;
    for (int c = 0; c < NUM_VOICE_COMMANDS; ++c)
        if (set & (1 << c)) names += std::string(" ") + VoiceCommandIdentifiers[c];
    platform::ConsolePrintf(0, "voice: active:%s\n", names.empty() ? " none" : names.c_str());
}

// Either pointer may be null. On false the outputs are left untouched, so the caller must not read
// them.
bool VEXAVoiceRecognition::GetIconColours(int player, unsigned* colour2, unsigned* colour) {
    int device = 0;
    if (!DeviceFromPlayer(player, &device) || !Game::Instance()) return false;
    if (colour2) *colour2 = IconColour2[device];
    if (colour) *colour = IconColour[device];
    return true;
}

void VEXAVoiceRecognition::Run() {
    ++runs;
    // 1.
    const EntityTime now = EntityTime::GetCurrent();
    const float elapsed = (now - LastRun).ToSeconds();
    // Updated before the early return, so that time skipped by the countdown is not subtracted
    // twice.
    LastRun = now;
    RunCountdown -= elapsed;
    if (RunCountdown > 0.0f) return;
    // Set afresh instead of added to, so a long pause leads to one pass and not a run of catch-up
    // passes.
    RunCountdown = 0.016667f;
    PS2VoiceRec::Run();
    // 2. Player 0 only.
    const int player = 0;
    int device = 0;
    if (!DeviceFromPlayer(player, &device)) return;
    // Cleared before the checks below, so the icon vanishes when voice control is off, the device
    // is gone or no game runs.
    IconColour[device] = 0;
    IconColour2[device] = 0;
    if (!pGameInfo || !pGameInfo->VoiceControlEnabled[player] || !IsDeviceAvailable(device)) return;
    const float frame = WorldFrameStep();
    LatestTimer[device] -= frame;
    if (LatestTimer[device] < 0.0f) {
        LatestTimer[device] = 0.0f;
        LatestCommand[device] = -1;
    }
    const Save_Data* profile = pGameInfo->ActiveProfile[player];
    const bool pushToTalk = profile && profile->U8(SaveOffset::VoiceOption) != 0;
    const bool game = Game::Instance() != nullptr;
    // Listening restarts by itself unless the profile asks for push-to-talk and a game is running;
    // then StartRecognition has to be called from elsewhere.
    if (!IsActive(device) && (!pushToTalk || !game)) StartRecognition(player);
    if (!game) return;
    float& brightness = IconBrightness[device];
    if (!IconFlash[device]) {
        IconColour[device] = kIconColour;
        IconColour2[device] = kIconColour;
        // Halves the distance to full or to dark in a pass: from 0 it goes 0.5, 0.75, 0.875.
        // Outside a flash the icon lights up only while push-to-talk is listening.
        brightness = pushToTalk && IsActive(device) ? (brightness + 1.0f) / 2.0f : brightness / 2.0f;
    } else {
        IconFlashTimer[device] += frame;
        IconColour[device] = VoiceIconRed(IconFlashTimer[device]) ? kIconFlashColour : kIconColour;
        IconColour2[device] = kIconColour;
        if (IconFlashTimer[device] >= 1.5f) {
            IconFlash[device] = 0;
            IconFlashTimer[device] = 0.0f;
        }
        // A flash brightens the icon even when nothing is listening, so the confirmation can be
        // seen.
        brightness = (brightness + 1.0f) / 2.0f;
    }
    // Halving alone would creep towards the ends; the snap finishes a full fade in about ten
    // passes.
    if (brightness > 0.999f) brightness = 1.0f;
    if (brightness < 0.001f) brightness = 0.0f;
    const unsigned alpha = static_cast<unsigned>(brightness * 255.0f);
    // The mask keeps the low 24 colour bits and limits the top byte to the alpha; brightness 0.5
    // gives 127.
    IconColour[device] &= (alpha << 24) | 0x00FFFFFFu;
    IconColour2[device] &= (alpha << 24) | 0x00FFFFFFu;
}
