// The AI NPC's script commands by body state, flag-script events, scripted
// speech and vocal sounds on its voice emitter, the wounded moan and the
// heard-sound record.
#include <cstdlib>

#include "Components/EntityLibs/Behaviour.h"
#include "Components/EntityLibs/ScriptCommands.h"
#include "audio/KAV.h"
#include "core/CRand.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/ai/NPCSoundManager.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "world/PersistData.h"
#include "world/World.h"

// The C library's draw for flag-script choices (tests may replace it).
int (*gFlagScriptRand)() = [] { return crand::Rand(); };

namespace {

// Commands of the sentient base class that wait frame by frame: outside a
// behaviour thread (in the brain's update) they cannot wait, so they are
// not run from there.
bool SentientCommandWaits(int code) {
    // The codes here and in IsBrainCommand overlap without being the same set. Codes -1, 24, 48
    // and 51 wait but are not brain commands, so off a behaviour thread SentientCommand drops
    // them; code 4 is a brain command that does not wait and can still fall back to the base
    // class.
    switch (code) {
    case -1:
    case 0:
    case 1:
    case 2:
    case 3:
    case 44:
    case 6:
    case 21:
    case 7:
    case 8:
    case 13:
    case 14:
    case 15:
    case 24:
    case 48:
    case 51:
        return true;
    default:
        return false;
    }
}

bool IsBrainCommand(int code) {
    return (code >= 0 && code <= 8) || code == 13 || code == 14 || code == 15 || code == 20 || code == 21 ||
           (code >= 30 && code <= 37) || code == 39 || code == 44 || code == 45 || code == 54;
}

} // namespace

bool ENTITYVEXAAINPC::SentientCommand(ScriptCommandCallbackObject* command) {
    // A dropped command still returns true, the same answer as a handled one, so the warning is
    // the one sign that it was not run.
    if (!Thread::Running() && SentientCommandWaits(command->opcode)) {
        DbgPrint("WARNING: ENTITYVEXAAINPC::ScriptCommandCallback: script command %d waits and is not run from the "
                 "brain.\n",
                 command->opcode);
        return true;
    }
    return ENTITYsentient::ScriptCommandCallback(command);
}

bool ENTITYVEXAAINPC::ScriptCommandCallback(ScriptCommandCallbackObject* command) {
    if (!command) return true;
    // A script run on the entity's own behaviour thread keeps the sentient's
    // handling, which may wait frame by frame.
    if (Thread::Running()) return ENTITYsentient::ScriptCommandCallback(command);
    const int code = command->opcode;
    // Dead, dying, restrained, being restrained, wounded and dropping bodies accept a short list
    // of commands. The others are swallowed with true and do not reach the brain.
    switch (bodyState) {
    case 0:
    case 1:
    case 7:
    case 8:
    case 10:
    case 12:
        switch (code) {
        // None of these nine codes waits, so SentientCommand passes them straight to the base
        // class.
        case 10:
        case 11:
        case 16:
        case 18:
        case 19:
        case 23:
        case 27:
        case 42:
        case 43:
            return SentientCommand(command);
        default:
            break;
        }
        // A sleeping NPC says nothing.
        if (bodyState == 10 && flags.IsFlagSet(NPCF_TRANQUILLISED)) return true;
        if (code == 25 || code == 26) PlayScriptedSound(static_cast<ScriptCommandCallbackPlaySoundObject*>(command));
        return true;
    default:
        break;
    }
    // This comes before the dispatch because PlayScriptedSound may set the flag again for a sound
    // that is waited for. A command that gets this far therefore ends the wait for earlier speech.
    flags.ClearFlag(NPCF_SCRIPTED_SPEECH);
    if (IsBrainCommand(code)) {
        // The brain has the first say. If it declines or is missing, the base class is asked,
        // where a waiting code such as 0 is dropped and a code such as 4 is run.
        if (brain && brain->ReadScriptCommand(command)) return true;
        return SentientCommand(command);
    }
    switch (code) {
    case 25:
    case 26:
        PlayScriptedSound(static_cast<ScriptCommandCallbackPlaySoundObject*>(command));
        return true;
    case 38: {
        auto* c = static_cast<ScriptCommandCallbackPlaySoundObject*>(command);
        // The wait is written into the caller's own command before playing, so PlayScriptedSound
        // raises the speech flag and the brain then reads the changed command. The brain's answer
        // is not used.
        c->wait = true;
        PlayScriptedSound(c);
        if (brain) brain->ReadScriptCommand(command);
        return true;
    }
    case 55:
        SetHealth(static_cast<float>(static_cast<ScriptCommandCallbackIntObject*>(command)->value));
        return true;
    case 56:
        if (Game* game = Game::Instance())
            game->NotifyGameEvent(GE_ADJUST_COUNTDOWN,
                                  &static_cast<ScriptCommandCallbackTimeAttackAddTimeObject*>(command)->seconds);
        return true;
    default:
        return SentientCommand(command);
    }
}

bool ENTITYVEXAAINPC::FlagScriptEventInitHandler(int event, int parameter) {
    // A dead or brainless NPC keeps its old event. Past this line the event and parameter are
    // stored even when the event turns out to have no options.
    if (bodyState == 0 || !brain) return true;
    flagEvent = event;
    flagScriptParameter = parameter;
    // The event's options from the map entity's table; a spawned NPC (no
    // record) or an event outside the table delivers nothing.
    WorldMapEntity* entry = theWorld ? theWorld->GetWorldMap().GetMapEntity(mapIndex) : nullptr;
    PersistData* record = entry ? entry->record : nullptr;
    if (!record || event < 0 || event >= static_cast<int>(record->flagEvents.size())) {
        AITrace("%d: flag-script event %d has no options", id, event);
        return true;
    }
    const auto& options = record->flagEvents[static_cast<size_t>(event)].alternatives;
    if (options.empty()) {
        AITrace("%d: flag-script event %d has no options", id, event);
        return true;
    }
    size_t choice = 0;
    if (options.size() >= 2) {
        // Both bounds are exclusive and the first match in table order wins. With options 0 to 50
        // and 50 to 100, a draw of 30 takes the first and 70 the second, while 50 matches neither
        // and leaves choice at 0. A single option is taken without a draw.
        const int r = gFlagScriptRand() % 100;
        for (size_t k = 0; k < options.size(); ++k) {
            if (options[k].low < r && r < options[k].high) {
                choice = k;
                break;
            }
        }
    }
    auto* m = new BrainMessage;
    m->kind = 13;
    m->id = options[choice].script;
    m->position = {0, 0, 0};
    m->extra = parameter;
    brain->DeliverMessage(m);
    AITrace("%d: flag-script event %d starts script %d", id, event, m->id);
    return true;
}

void ENTITYVEXAAINPC::FlagScriptEventTerminateHandler() {
    if (brain) brain->ClearInstructionStack();
}

void ENTITYVEXAAINPC::PlayScriptedSound(ScriptCommandCallbackPlaySoundObject* command) {
    if (bodyState == 0 || !command) return;
    KAV::ISndResource* sound = theWorld ? theWorld->LoadSound(command->name) : nullptr;
    // The flag is raised even when the sound did not load or there is no emitter.
    // EmitterFinishedPlayingScriptedSound then finds nothing to wait for and clears it.
    if (command->wait) flags.SetFlag(NPCF_SCRIPTED_SPEECH);
    scriptedSoundLoaded = sound != nullptr;
    if (voiceEmitter && ThePlayer[0] && sound) {
        // Stopping first lets the new line replace what the emitter was playing. Range and
        // position are set before Play so that the sound starts with them.
        voiceEmitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        const float range[2] = {100.0f, 1500.0f};
        voiceEmitter->Set(KAV::AUDIOCMD_RANGE, range);
        const MathLib::Vec3f p = matrix.row[3].Xyz();
        const float position[3] = {p.x, p.y, p.z};
        voiceEmitter->Set(KAV::AUDIOCMD_POSITION, position);
        scriptedVoice = voiceEmitter->Play(sound);
    } else {
        scriptedVoice = nullptr;
    }
    AITrace("%d: scripted sound \"%s\"%s", id, command->name, command->wait ? ", waited for" : "");
}

bool ENTITYVEXAAINPC::EmitterFinishedPlayingScriptedSound() {
    // Without an emitter, a voice or a loaded sound nothing plays: finished.
    // A voice the emitter no longer knows reports ended.
    if (!voiceEmitter || !scriptedVoice || !scriptedSoundLoaded ||
        voiceEmitter->GetStatus(scriptedVoice) == KAV::SNDVOICE_FINISHED) {
        scriptedVoice = nullptr;
        flags.ClearFlag(NPCF_SCRIPTED_SPEECH);
        return true;
    }
    return false;
}

// Cries share the emitter with scripted speech and stop it, but scriptedVoice is left alone. A
// line cut off this way is noticed when EmitterFinishedPlayingScriptedSound asks for that voice's
// status.
void ENTITYVEXAAINPC::PlayEmitterSound(KAV::ISndResource* sound) {
    if (!voiceEmitter || !ThePlayer[0] || !sound) return;
    voiceEmitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
    const float range[2] = {100.0f, 1500.0f};
    voiceEmitter->Set(KAV::AUDIOCMD_RANGE, range);
    const MathLib::Vec3f p = matrix.row[3].Xyz();
    const float position[3] = {p.x, p.y, p.z};
    voiceEmitter->Set(KAV::AUDIOCMD_POSITION, position);
    voiceEmitter->Play(sound);
}

void ENTITYVEXAAINPC::WoundedMoanOrSnore() {
    if (silent != 0 || !moanTimer.TimerExpired() || bodyState != 10) return;
    // Entering state 10 sets a first wait of 1 to 5 seconds; later requests are 5 to 10 apart.
    // Moan or snore is settled when the sound is played, by the tranquillised flag in
    // PlayWoundedSound.
    moanTimer.SetDuration(5.0f, 10.0f);
    moanTimer.StartTimer();
    if (TheAIController && TheAIController->GetNPCSoundManager())
        TheAIController->GetNPCSoundManager()->RequestSound(1, id);
}

bool ENTITYVEXAAINPC::UpdateAudioStatus(int code, MathLib::Vec3f) {
    // While game flag 3 is set, the old audioStatus stays and the caller gets true. The position
    // is not used.
    const bool silenced = theWorld && theWorld->GetWorldMap().IsGameFlagSet(3);
    if (!silenced) audioStatus = code;
    return silenced;
}
