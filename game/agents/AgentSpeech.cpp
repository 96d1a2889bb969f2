// The agents' radio lines (per category, a list of line keys; one chosen
// at random, spoken when the radio is free and the agent may speak) and
// their footsteps.
#include "game/agents/AgentTrace.h"
#include "game/agents/BrondelAgent.h"
#include "hud/UniCode.h"
#include "world/World.h"
#include "world/WorldAudio.h"

namespace {
// The sound name of a line key: the text manager's when it knows one, else
// our own table's.
const char* AgentSoundNameOf(unsigned int key) {
    // A null answer from the text manager is not final: the table gets its turn, and only when
    // that fails too does the caller see null and go without a sound.
    if (pUniCode)
        if (const char* name = pUniCode->ReturnSound(key)) return name;
    return AgentLineSoundName(key);
}

KAV::ISndResource* AgentLoadLine(const char* name) {
    // A missing world, missing audio or null name all end in null, so callers need to test just
    // the result.
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    return audio && name ? audio->LoadSound(name, 0) : nullptr;
}
} // namespace

void BrondelAgent::InitSound() {
    for (auto& l : soundLists) l.clear();
    for (auto& l : speechLists) l.clear();
    soundTimer = 0.0f;
}

// A category outside the lists is dropped without a word. The sound pointer is stored as given,
// null included.
void BrondelAgent::AddSound(int category, KAV::ISndResource* sound) {
    if (category >= 0 && category < kSpeechCategories) soundLists[category].push_back(sound);
}

void BrondelAgent::AddLocalisedSound(int category, unsigned int textId) {
    if (category < 0 || category >= kSpeechCategories) return;
    // The key is kept even when no sound name exists for it. The loaded resource is not stored,
    // because PlayLocalisedSound looks the name up and loads again from the key.
    speechLists[category].push_back(textId);
    if (const char* name = AgentSoundNameOf(textId)) AgentLoadLine(name);
}

void BrondelAgent::LoadSound() {
    AddSound(0, Sound_Load("Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar01.wav"));
    // The line tables are indexed 0 for the sniper and 1 for every other agent.
    const int agent = agentIndex == AGENT_SNIPER ? 0 : 1;
    // Starts at 1 because category 0 was filled above, as a plain sound in soundLists rather than
    // as line keys.
    for (int c = 1; c < kSpeechCategories; ++c)
        for (int n = 0; n < AgentLineCount(agent, c); ++n) AddLocalisedSound(c, AgentLineKey(agent, c, n));
}

int BrondelAgent::IsSoundPlaying() {
    IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
    if (!radio) return 0;
    // The agent's own speaker is tested along with six fixed ones, so a line on any of them holds
    // this agent back as well.
    const int speakers[] = {GetSpeaker(), 0, 3, 4, 5, 6, 8};
    for (int s : speakers)
        if (radio->IsSpeaking(static_cast<IRadioManager::Speaker>(s))) return 1;
    return 0;
}

// Measures unbroken silence: one busy frame puts it back to zero, and CanPlaySound then refuses
// until 3.0 has built up again.
void BrondelAgent::UpdateSoundTimer() {
    if (IsSoundPlaying())
        soundTimer = 0.0f;
    else
        soundTimer += WorldFrameStep();
}

int BrondelAgent::CanPlaySound() {
    if (scriptActive || IsSoundPlaying()) return 0;
    return soundTimer < 3.0f ? 0 : 1;
}

void BrondelAgent::PlayLocalisedSound(int category, int forced) {
    // A forced line skips the script test and the 3.0 of silence, but the busy test further down
    // still applies, so it does not cut into a running line.
    if (!forced && !CanPlaySound()) return;
    // Categories outside the 25 lists are ignored.
    if (category < 0 || category >= kSpeechCategories || speechLists[category].empty()) return;
    const int n = static_cast<int>(speechLists[category].size());
    const int pick = theWorld ? theWorld->WORLDRandRangeInt(0, n) : 0;
    // A pick outside the list is dropped, not clamped, which keeps the index below valid. The
    // radio is tested here because a forced call has not been through CanPlaySound.
    if (pick < 0 || pick >= n || IsSoundPlaying()) return;
    const unsigned int key = speechLists[category][static_cast<size_t>(pick)];
    const char* name = AgentSoundNameOf(key);
    if (!name) return;
    KAV::ISndResource* sound = AgentLoadLine(name);
    IRadioManager* radio = theWorld ? theWorld->GetRadioManager() : nullptr;
    // A sound that did not load speaks nothing.
    if (!sound || !radio) return;
    radio->Speak(static_cast<IRadioManager::Speaker>(GetSpeaker()), sound, nullptr, 0);
    AgentTrace("%d says line 0x%08x (category %d) on speaker %d", id, key, category, GetSpeaker());
}

void BrondelAgent::FootstepLeft() {
    if (theWorld)
        if (IFootstepManager* steps = theWorld->GetFootstepManager())
            steps->PlayFootstepSoundOnEntity(this, IFootstepManager::Left);
}

void BrondelAgent::FootstepRight() {
    if (theWorld)
        if (IFootstepManager* steps = theWorld->GetFootstepManager())
            steps->PlayFootstepSoundOnEntity(this, IFootstepManager::Right);
}
