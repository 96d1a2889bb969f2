/*
 * Plays a cutscene from an activation message to the entity's own removal from the world. Run
 * steps through the phases: an optional fade out, the start of the stream, a start script,
 * playback, an end script and removal. A cutscene without a valid stream takes the same path as a
 * timed placeholder. The two derived classes extend BeginCutscene and EndCutscene: one hides the
 * agents, the other takes over entities of the level as actors. Both record what they changed in
 * Begin so that End can undo it.
 */
#include "GameEntities/HEADERS/Cutscene.h"

#include <cfloat>
#include <strings.h>

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Operatable.h"
#include "Components/Zuld/CutsceneManager.h"
#include "Components/Zuld/TriggerHandlerList.h"
#include "Components/Zuld/Zuld.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "Vorn/VornInternal.h"
#include "audio/KAV.h"
#include "game/agents/BrondelAgent.h"
#include "game/player/Player.h"
#include "world/FadeManager.h"
#include "world/PersistData.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldAudio.h"

constinit EntityFactoryOf<OperatableCutscene> OperatableCutsceneFactoryBase{
    "OperatableCutscene", "ENTITYVEXACutscene", static_cast<int>(0xcc9fe964), 0};
constinit EntityFactoryOf<OperatableCutsceneOverlay> OperatableCutsceneOverlayFactoryBase{
    "OperatableCutsceneOverlay", "ENTITYVEXACutscene", static_cast<int>(0xcc9fe964), 0};

ENTITYVEXACutscene* ENTITYVEXACutscene::current = nullptr;

namespace {
// SetPhase indexes this array with the phase number, so the names must stay in the order of the
// phase constants.
const char* const kCutscenePhaseNames[8] = {"waiting", "fading out", "starting", "start script",
                                            "playing", "ending",     "end script", "finished"};

// The players' group, walked in order.
template <class Visit> void ForEachCutscenePlayer(Visit visit) {
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch("PLAYER"); e; e = search.Next()) visit(e);
}
} // namespace

ENTITYVEXACutscene::~ENTITYVEXACutscene() {
    if (current == this) current = nullptr;
}

void ENTITYVEXACutscene::FromSpawn(int parentId, SpawnData* block) {
    ENTITYsentient::FromSpawn(parentId, block);
}

void ENTITYVEXACutscene::FromMap(PersistData* record, int mapIndex) {
    ENTITYsentient::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    record->ReadHeader(&header);
    int sound = -1;
    if (!record->ReadIntData(&sound)) sound = -1;
    const char* name = sound >= 0 ? record->GetFixupString(sound) : "";
    CutsceneSound = name && *name ? Sound_Load(name) : nullptr;
    // The -1 in the fallback is what Run takes to mean no script, so an unreadable event is
    // skipped.
    if (!record->ReadEffectData(&StartEvent)) StartEvent = effect{0, -1};
    if (!record->ReadEffectData(&EndEvent)) EndEvent = effect{0, -1};
    if (!record->ReadIntData(&SniperWeaponMode)) SniperWeaponMode = 0;
    if (!record->ReadIntData(&TechWeaponMode)) TechWeaponMode = 0;
    unsigned int before = 0, after = 0;
    if (!record->ReadBoolData(&before)) before = 0;
    if (!record->ReadBoolData(&after)) after = 0;
    FadeOutBefore = before != 0;
    FadeInAfter = after != 0;
}

bool ENTITYVEXACutscene::ENTITYLoadModel(const char* model, const char*) {
    // The "model" a map record names is the cutscene stream's name.
    CutsceneName = model ? model : "";
    return false;
}

void ENTITYVEXACutscene::InitialiseEntityMembers() {
    ENTITYsentient::InitialiseEntityMembers();
    flagsA |= ENTITY_INVISIBLE;
    current = this;
    ZULD::globalTriggerHandlerList.AddHandler(&ENTITYVEXACutscene::EndCutsceneHandler);
    SetGravity(false);
    // Run has to keep working during the scene to notice its end. BeginCutscene takes this same
    // flag away from the players.
    flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
    CutsceneEmitter = nullptr;
    CutscenePhase = PHASE_WAITING;
    FadeDone = false;
    // FLT_MAX means that no fade out is planned, since no game time exceeds it.
    FadeOutTime = FLT_MAX;
}

void ENTITYVEXACutscene::StopEmitter() {
    // The null test and the reset below allow repeated calls: EndCutscene stops the emitter, and
    // RemoveMeFromWorld calls this again.
    if (!CutsceneEmitter) return;
    CutsceneEmitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
    CutsceneEmitter->Release();
    CutsceneEmitter = nullptr;
}

void ENTITYVEXACutscene::RemoveMeFromWorld(bool fromOwnThread) {
    ZULD::globalTriggerHandlerList.RemoveHandler(&ENTITYVEXACutscene::EndCutsceneHandler);
    // Only the current cutscene clears the pointer; and the fade manager
    // must not write into a cutscene that is gone.
    if (current == this) current = nullptr;
    if (theWorld && theWorld->GetFadeManager()) theWorld->GetFadeManager()->WithdrawDoneFlag(&FadeDone);
    StopEmitter();
    CutsceneName.clear();
    ENTITYsentient::RemoveMeFromWorld(fromOwnThread);
}

bool ENTITYVEXACutscene::EndCutsceneHandler(const ZULD::AnimationTrigger* trigger, ZULD::Skeleton*) {
    // The comparison ignores case, and a trigger without a name does not match.
    return trigger && trigger->name && strcasecmp(trigger->name, "EndCutscene") == 0;
}

void ENTITYVEXACutscene::PrepareForCutscene() {
    ForEachCutscenePlayer([](Entity* e) {
        if (auto* player = dynamic_cast<ENTITYVEXAPlayer*>(e)) player->RemovingEquipment();
    });
}

void ENTITYVEXACutscene::BeginCutscene() {
    ForEachCutscenePlayer([](Entity* e) {
        e->flagsA |= ENTITY_INVISIBLE;
        e->flagsB &= ~ENTITYB_RUNS_IN_CUTSCENES;
    });
}

void ENTITYVEXACutscene::EndCutscene() {
    ForEachCutscenePlayer([](Entity* e) { e->flagsA &= ~ENTITY_INVISIBLE; });
    StopEmitter();
}

BrondelAgent* ENTITYVEXACutscene::FindAgent(int agent) {
    if (!theWorld) return nullptr;
    // A negative result means that the group has nobody in it. Callers get null for that, and also
    // when there is no world.
    const int found = theWorld->WORLDFind(-1, GetWorldGroupForAgent(static_cast<AGENT>(agent)), 1);
    // A group member that is not an agent is skipped.
    return found < 0 ? nullptr : dynamic_cast<BrondelAgent*>(theWorld->GetEntityFromWorld(found));
}

void ENTITYVEXACutscene::SetPhase(int phase) {
    CutscenePhase = phase;
    MissionTrace("cutscene %d: %s%s%s", id, kCutscenePhaseNames[phase], IsValidCutscene() ? " " : "",
                 CutsceneName.c_str());
}

void ENTITYVEXACutscene::Fade(int direction, bool* done) {
    // Without a fade manager the flag is set at once. Otherwise PHASE_FADING_OUT and the end of
    // playback would wait for a fade that never finishes.
    if (IFadeManager* fades = theWorld ? theWorld->GetFadeManager() : nullptr)
        fades->Do(static_cast<IFadeManager::Direction>(direction), 1.0f, -1, done);
    else if (done)
        *done = true;
}

void ENTITYVEXACutscene::Run() {
    ENTITYsentient::Run();
    if (!theWorld) return;
    CutsceneManager* cutscenes = theWorld->GetCutsceneManager();
    const float now = theWorld->gameTime;
    switch (CutscenePhase) {
    case PHASE_WAITING:
        if (!LookForMessage(MSG_ACTIVATE)) return;
        PrepareForCutscene();
        // The later phases use the manager without testing it, so this check has to come before
        // any of them. Without a manager the scene goes straight to finished and no script runs.
        if (!cutscenes) {
            SetPhase(PHASE_FINISHED);
            return;
        }
        if (FadeOutBefore) {
            Fade(IFadeManager::FADE_OUT, &FadeDone);
            SetPhase(PHASE_FADING_OUT);
        } else {
            SetPhase(PHASE_STARTING);
        }
        return;
    case PHASE_FADING_OUT:
        if (FadeDone) SetPhase(PHASE_STARTING);
        return;
    case PHASE_STARTING:
        if (IsValidCutscene()) {
            flagsA &= ~ENTITY_INVISIBLE;
            // The level's extras archive holds its streams.
            Vorn::IFileManager* files = Vorn::theVornEngine ? Vorn::theVornEngine->GetFileManager() : nullptr;
            const char* level = theWorld->GetLevelName();
            if (files && level) {
                // The archive is opened before Start asks for the stream. Its name is the level
                // name plus a suffix, so a level called "dock" gives "dock.ent.extras.lst".
                const std::string extras = std::string(level) + ".ent.extras.lst";
                files->OpenWAD(extras.c_str(), Vorn::kResourceFile, Vorn::kOpenWadNoPackage);
            }
            cutscenes->Start(CutsceneName.c_str(), &matrix, model ? model->renderable : nullptr, nullptr);
            // Plans the fade out to begin 1.25 before the stream's end: a start at 100 with a
            // length of 20 gives 118.75.
            FadeOutTime = now + cutscenes->GetCurrentLength() - 1.25f;
            BeginCutscene();
        } else {
            FadeOutTime = now + (kPlaceholderSeconds - 1.0f);
            // No stream is started here, so the world's cutscene flag is raised by hand, and
            // PHASE_PLAYING lowers it the same way.
            theWorld->flags |= WORLD_FLAG_CUTSCENE;
        }
        if (CutsceneSound) {
            // An emitter that already exists is reused; a new one is created only if there is
            // none.
            if (!CutsceneEmitter && theWorld->GetWorldAudio())
                CutsceneEmitter = theWorld->GetWorldAudio()->CreateEmitter("cutscene", 1, 0);
            if (CutsceneEmitter) CutsceneEmitter->Play(CutsceneSound);
        }
        if (StartEvent.script != -1) ScriptStart(StartEvent.script, true);
        SetPhase(PHASE_START_SCRIPT);
        [[fallthrough]];
    case PHASE_START_SCRIPT:
        // Holds the scene here until the start script ends. With no script running, playback
        // begins in the same pass that started the stream.
        if (flagsA & ENTITY_SCRIPT_RUNNING) return;
        Fade(IFadeManager::FADE_IN, nullptr);
        // The fade before the scene may have left this true. Uncleared, it would end a placeholder
        // on its first pass, since PHASE_PLAYING reads it as the closing fade being done.
        FadeDone = false;
        SetPhase(PHASE_PLAYING);
        return;
    case PHASE_PLAYING:
        if (!IsValidCutscene()) {
            if (Vorn::theVornEngine && Vorn::theVornEngine->GetWorldManager())
                Vorn::theVornEngine->GetWorldManager()->DebugText("PLACEHOLDER CUTSCENE", 200.0f, 200.0f,
                                                            Vorn::Colour::FromWord(0xFFFFFFFFu));
        }
        if (FadeOutTime < now) {
            Fade(IFadeManager::FADE_OUT, &FadeDone);
            // Prevents the fade from being started again on each later pass.
            FadeOutTime = FLT_MAX;
        }
        // A placeholder has only the fade to end it, whereas a real stream must also have seen the
        // world's cutscene flag go down.
        if (!IsValidCutscene() && FadeDone) {
            theWorld->flags &= ~WORLD_FLAG_CUTSCENE;
            SetPhase(PHASE_ENDING);
        } else if (IsValidCutscene() && !(theWorld->flags & WORLD_FLAG_CUTSCENE) && FadeDone) {
            SetPhase(PHASE_ENDING);
        } else if (theWorld->WORLDControlRead(0, kSkipControl, CONTROLMODE(1)) != 0.0f) {
            // A skip does not wait for the fade out. It stops the stream and lowers the flag
            // itself, then joins the normal ending below.
            cutscenes->Stop();
            theWorld->flags &= ~WORLD_FLAG_CUTSCENE;
            MissionTrace("cutscene %d: skipped", id);
            SetPhase(PHASE_ENDING);
        }
        if (CutscenePhase != PHASE_ENDING) return;
        [[fallthrough]];
    case PHASE_ENDING:
        // EndCutscene is paired with BeginCutscene, which a placeholder never called, so there is
        // nothing to undo for one.
        if (IsValidCutscene()) {
            flagsA |= ENTITY_INVISIBLE;
            EndCutscene();
        }
        if (FadeInAfter) Fade(IFadeManager::FADE_IN, nullptr);
        if (EndEvent.script != -1) ScriptStart(EndEvent.script, true);
        SetPhase(PHASE_END_SCRIPT);
        [[fallthrough]];
    case PHASE_END_SCRIPT:
        // As at the start, removal waits for the end script, so the script is not cut off by the
        // entity leaving the world.
        if (flagsA & ENTITY_SCRIPT_RUNNING) return;
        SetPhase(PHASE_FINISHED);
        return;
    default:
        // Handles PHASE_FINISHED, on the pass after it was set. The phase goes back to waiting
        // before the entity removes itself.
        CutscenePhase = PHASE_WAITING;
        RemoveMeFromWorld(true);
        return;
    }
}

// Waits for the level's camera and then stays: the cutscene itself is
// driven by Run and its phase.
int ENTITYVEXACutscene::Init() {
    return 0;
}

void ENTITYVEXACutscene::Despatch(int state, bool isTrigger) {
    static int (ENTITYVEXACutscene::*const kStates[])() = {
        &ENTITYVEXACutscene::FlagScriptScheduleManager, &ENTITYVEXACutscene::RunScript,
        &ENTITYVEXACutscene::FlagScriptExecutionManager, &ENTITYVEXACutscene::Init};
    DespatchStates(this, state, isTrigger, kStates, -3);
}

// ---- hiding the agents ----------------------------------------------------------------

void OperatableCutscene::InitialiseEntityMembers() {
    ENTITYVEXACutscene::InitialiseEntityMembers();
    HidAgent[0] = HidAgent[1] = 0;
}

void OperatableCutscene::HideAgents() {
    for (int a = 0; a < 2; ++a) {
        BrondelAgent* agent = FindAgent(a);
        // An agent that is already invisible gets no mark, so ShowAgents does not reveal one that
        // something else had hidden.
        if (!agent || !agent->IsVisible()) continue;
        agent->SetVisible(0);
        HidAgent[a] = 1;
        MissionTrace("cutscene %d: hides agent %d", id, agent->id);
    }
}

void OperatableCutscene::ShowAgents() {
    for (int a = 0; a < 2; ++a) {
        if (!HidAgent[a]) continue;
        // The mark is cleared even if the agent can no longer be found, so nothing carries over
        // into a later scene.
        HidAgent[a] = 0;
        if (BrondelAgent* agent = FindAgent(a)) agent->SetVisible(1);
    }
}

void OperatableCutscene::BeginCutscene() {
    ENTITYVEXACutscene::BeginCutscene();
    HideAgents();
}

void OperatableCutscene::EndCutscene() {
    ENTITYVEXACutscene::EndCutscene();
    ShowAgents();
}

// ---- actors of the level --------------------------------------------------------------

void OperatableCutsceneOverlay::InitialiseEntityMembers() {
    ENTITYVEXACutscene::InitialiseEntityMembers();
    SavedWeaponSlot[0] = SavedWeaponSlot[1] = -1;
}

void OperatableCutsceneOverlay::ClearActorMatrices() {
    // The list owns its matrices through raw pointers, so they are deleted here before the entries
    // go. Clearing the list anywhere else would leak them.
    for (ActorMatrix& a : ActorMatrices) delete a.saved;
    ActorMatrices.clear();
}

void OperatableCutsceneOverlay::RemoveMeFromWorld(bool fromOwnThread) {
    ClearActorMatrices();
    ChangedFlags.clear();
    RemovedFlags.clear();
    ENTITYVEXACutscene::RemoveMeFromWorld(fromOwnThread);
}

void OperatableCutsceneOverlay::BeginCutscene() {
    ENTITYVEXACutscene::BeginCutscene();
    // Starts from empty lists, so that EndCutscene undoes only what this scene changed.
    ClearActorMatrices();
    ChangedFlags.clear();
    RemovedFlags.clear();
    CutsceneManager* cutscenes = theWorld ? theWorld->GetCutsceneManager() : nullptr;
    if (cutscenes) {
        std::vector<Entity*> active;
        theWorld->GetActiveEntitiesFromWorld(active);
        for (Entity* e : active) {
            // Actors are matched by the instance name of their renderable, so an entity without a
            // model, renderable or name cannot be one.
            if (!e->model || !e->model->renderable) continue;
            const char* instance = e->model->renderable->GetInstanceName();
            if (!instance || !*instance) continue;
            bool actor = false;
            int index = 0;
            // Only GetEntityName moves index: it takes it by reference and leaves -1 when the
            // names run out. A name that arrives together with -1 is therefore ignored.
            while (index != -1 && !actor) {
                const char* name = cutscenes->GetEntityName(index);
                if (index != -1 && name && std::string(name) == instance) actor = true;
            }
            if (!actor) continue;
            // Recorded only if the flag was clear. An entity that already had it keeps it after
            // the scene, because EndCutscene clears it just for recorded ids.
            if (!(e->flagsB & ENTITYB_CUTSCENE_OVERLAY)) {
                e->flagsB |= ENTITYB_CUTSCENE_OVERLAY;
                ChangedFlags.push_back({e->id, ENTITYB_CUTSCENE_OVERLAY});
            }
            if (e->flagsB & ENTITYB_CASTS_SHADOW) {
                e->flagsB &= ~ENTITYB_CASTS_SHADOW;
                // The model is told as well as the flag changed; EndCutscene reverses both.
                e->model->StencilCastingShadow(false);
                RemovedFlags.push_back({e->id, ENTITYB_CASTS_SHADOW});
            }
            // The copy has to be made before the matrix is set to identity below, as it is what
            // EndCutscene puts back. The id is stored instead of a pointer because the entity may
            // leave the world during the scene.
            ActorMatrices.push_back({e->id, new MathLib::Matrix(e->matrix)});
            e->flagsA &= ~ENTITY_INVISIBLE;
            e->matrix = MathLib::Matrix::_identity;
            MissionTrace("cutscene %d: actor %d \"%s\"", id, e->id, instance);
        }
    }
    // Outside the manager test, so the agents' weapons are set even if no actors were collected.
    AssignAgentWeapons();
}

void OperatableCutsceneOverlay::AssignAgentWeapons() {
    const int modes[2] = {SniperWeaponMode, TechWeaponMode};
    for (int a = 0; a < 2; ++a) {
        BrondelAgent* agent = FindAgent(a);
        if (!agent) continue;
        // Saved before the mode changes the slot; RevertAgentWeapons depends on it.
        SavedWeaponSlot[a] = agent->GetWeaponSlotActive();
        // Mode 0 syncs with -1 and leaves the slot alone, mode 1 selects slot 1 and mode 2 slot 0.
        // Any other value changes nothing.
        if (modes[a] == 0) {
            agent->SyncApparatus(-1, -1);
        } else if (modes[a] == 1 || modes[a] == 2) {
            agent->SetWeaponSlotActive(modes[a] == 1 ? 1 : 0);
            agent->SyncApparatus(0, -1);
        }
        Entity* apparatus = theWorld ? theWorld->GetEntityFromWorld(agent->GetApparatusID()) : nullptr;
        // Looked up after the slot change, so the shadow comes off the apparatus the agent has for
        // the scene. If it was already handled as an actor its flag is clear, and no second entry
        // is added.
        if (apparatus && apparatus->model && (apparatus->flagsB & ENTITYB_CASTS_SHADOW)) {
            apparatus->flagsB &= ~ENTITYB_CASTS_SHADOW;
            apparatus->model->StencilCastingShadow(false);
            RemovedFlags.push_back({apparatus->id, ENTITYB_CASTS_SHADOW});
        }
    }
}

void OperatableCutsceneOverlay::RevertAgentWeapons() {
    for (int a = 0; a < 2; ++a) {
        BrondelAgent* agent = FindAgent(a);
        if (!agent) continue;
        agent->SetWeaponSlotActive(SavedWeaponSlot[a]);
        agent->SyncApparatus(0, -1);
    }
}

void OperatableCutsceneOverlay::EndCutscene() {
    ENTITYVEXACutscene::EndCutscene();
    auto find = [](int entityId) { return theWorld ? theWorld->GetEntityFromWorld(entityId) : nullptr; };
    // Has to run before ClearActorMatrices deletes the saved copies. Entities that have left the
    // world are not found and are skipped.
    for (ActorMatrix& a : ActorMatrices)
        if (Entity* e = find(a.id)) e->matrix = *a.saved;
    ClearActorMatrices();
    for (const FlagChange& c : ChangedFlags)
        if (Entity* e = find(c.id)) e->flagsB &= ~c.bit;
    ChangedFlags.clear();
    for (const FlagChange& c : RemovedFlags) {
        Entity* e = find(c.id);
        if (!e) continue;
        // The stencil shadow needs a model, but the flag below is restored even if the model has
        // gone.
        if (c.bit == ENTITYB_CASTS_SHADOW && e->model) e->model->StencilCastingShadow(true);
        e->flagsB |= c.bit;
    }
    RemovedFlags.clear();
    // Comes last and puts back the slots saved by AssignAgentWeapons, followed by a sync so that
    // the apparatus matches the slot again.
    RevertAgentWeapons();
}
