/*
 * Plays spoken lines through one emitter, made on the first Speak that needs it, and keeps a list
 * entry for each line started. Run drops an entry once its voice has finished and sets the
 * caller's done flag then, so a caller waiting on a started line depends on Run being called.
 * IsSpeaking just searches that list.
 */
#include "world/RadioManager.h"

#include "world/World.h"

IRadioManager* IRadioManager::Create() {
    return new RadioManager;
}

RadioManager::~RadioManager() {
    lines.clear();
    if (emitter) {
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        emitter->Release();
        emitter = nullptr;
    }
}

bool RadioManager::IsSpeaking(Speaker speaker) {
    for (const VoiceInfo& line : lines)
        if (line.speaker == speaker) return true;
    return false;
}

void RadioManager::Speak(Speaker speaker, KAV::ISndResource* sound, bool* done, unsigned short priority) {
    // A line that cannot start ends at once for a caller waiting on it.
    if (!sound) {
        if (done) *done = true;
        return;
    }
    if (!emitter) {
        IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
        emitter = audio ? audio->CreateEmitter("Speaker", 1, 0) : nullptr;
        if (!emitter) {
            if (done) *done = true;
            return;
        }
        emitter->Set(KAV::AUDIOCMD_PRIORITY, &priority);
    }
    KAV::ISndVoice* voice = emitter->Play(sound);
    if (done) *done = false;
    lines.push_back({speaker, voice, done});
}

void RadioManager::Stop() {
    // The entries stay listed, so IsSpeaking still finds them until a later Run sees their voices
    // finished.
    if (emitter) emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
}

void RadioManager::Run(float) {
    if (!emitter) return;
    for (std::size_t i = 0; i < lines.size();) {
        if (emitter->GetStatus(lines[i].voice) == KAV::SNDVOICE_FINISHED) {
            if (lines[i].done) *lines[i].done = true;
            // The erase moves the next entry to index i, so i advances only in the other branch.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The line itself plays on; a caller uses this before its flag goes out of scope.
void RadioManager::WithdrawDoneFlag(bool* done) {
    if (!done) return;
    for (VoiceInfo& line : lines)
        if (line.done == done) line.done = nullptr;
}
