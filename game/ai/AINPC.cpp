/*
 * Carries an AI NPC from creation to removal and loads the voice sounds its kind needs. The
 * constructor takes a ray and a voice emitter, FromMap overlays map options on the defaults,
 * InitialiseEntityMembers makes the brain, and MyInit does the counting, grouping and sound
 * loading once. RemoveMeFromWorld undoes the counts and groups from what MyInit recorded, so the
 * two must stay in step, and the destructor frees what the NPC still owns. The voice tables, the
 * two population counters and the saved collision mask are shared by the NPCs. The remaining
 * methods answer questions about the body, the camera and the model's name.
 */
#include "game/ai/AINPC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/BoneModifiers.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/Behaviour.h"
#include "audio/KAV.h"
#include "collision/Capsule.h"
#include "collision/Collision.h"
#include "FrontEnd/GameInfo.h"
#include "core/DbgPrint.h"
#include "game/ai/AIController.h"
#include "game/ai/AITrace.h"
#include "game/ai/EnemyNPC.h"
#include "game/ai/NPCSoundManager.h"
#include "game/flow/Game.h"
#include "game/player/Player.h"
#include "world/PersistData.h"
#include "world/World.h"
#include "world/WorldAudio.h"

float TAB_KILLED_ENEMY = 15.0f;
float TAB_RESTRAINED_ENEMY = 20.0f;
float TAB_RESTRAINED_FRIENDLY = 10.0f;
float TAB_KILLED_FRIENDLY = -20.0f;
float TAB_UNAUTHORISED_FORCE = -30.0f;

// Raised in MyInit and lowered in RemoveMeFromWorld, both times by the stored countedAsEnemy, so
// one NPC moves the same counter up and down.
int gNumberOfEnemies = 0;
int gNumberOfFriendlies = 0;

namespace {

// The voice files of one group of NPC kinds, by table entry.
struct VoiceEntry {
    // A flat index into a two-dimensional table: LoadVoices turns it into row and column by the
    // table's width. In a table seven wide, entry 16 is row 2, column 2.
    int entry;
    const char* file;
};

// Joined to the literal after it by the compiler, so each use still gives one constant string. It
// is undefined again after the last table.
#define PAIN "Final_Dialogue\\CHARACTER-EMOTIVES\\"
// Entries 0 to 6 are the male files and 7 to 13 the female ones. The injury numbers run on through
// the groups (14 to 20, 21 to 27, 28 to 34), so loading one group never overwrites another's
// slots.
const VoiceEntry kCivilianInjury[] = {
    {0, PAIN "Generic-MalePain\\Male_Pain001.wav"},      {1, PAIN "Generic-MalePain\\Male_Pain002.wav"},
    {2, PAIN "Generic-MalePain\\Male_Pain003.wav"},      {3, PAIN "Generic-MalePain\\Male_Pain004.wav"},
    {4, PAIN "Generic-MalePain\\Male_Pain005.wav"},      {5, PAIN "Generic-MalePain\\Male_Pain006.wav"},
    {6, PAIN "Generic-MalePain\\Male_Pain007.wav"},      {7, PAIN "Generic-FemalePain\\Female_Pain001.wav"},
    {8, PAIN "Generic-FemalePain\\Female_Pain002.wav"},  {9, PAIN "Generic-FemalePain\\Female_Pain003.wav"},
    {10, PAIN "Generic-FemalePain\\Female_Pain004.wav"}, {11, PAIN "Generic-FemalePain\\Female_Pain005.wav"},
    {12, PAIN "Generic-FemalePain\\Female_Pain006.wav"}, {13, PAIN "Generic-FemalePain\\Female_Pain007.wav"}};
const VoiceEntry kCivilianDie[] = {
    {0, PAIN "Generic-MalePain\\Male_Die001.wav"},     {1, PAIN "Generic-MalePain\\Male_Die002.wav"},
    {2, PAIN "Generic-MalePain\\Male_Die002.wav"},     {3, PAIN "Generic-FemalePain\\Female_Die001.wav"},
    {4, PAIN "Generic-FemalePain\\Female_Die002.wav"}, {5, PAIN "Generic-FemalePain\\Female_Die003.wav"}};
const VoiceEntry kCivilianWounded[] = {
    {0, "Dialogue\\Civilian\\Civilian_M_Wounded1.wav"}, {1, "Dialogue\\Civilian\\Civilian_M_Wounded2.wav"},
    {2, "Dialogue\\Civilian\\Civilian_M_Wounded3.wav"}, {3, "Dialogue\\Civilian\\Civilian_F_Wounded1.wav"},
    {4, "Dialogue\\Civilian\\Civilian_F_Wounded2.wav"}, {5, "Dialogue\\Civilian\\Civilian_F_Wounded3.wav"}};
const VoiceEntry kStreetInjury[] = {{14, PAIN "dragon\\Dragon_Hit001.wav"}, {15, PAIN "dragon\\Dragon_Hit002.wav"},
                                    {16, PAIN "dragon\\Dragon_Hit003.wav"}, {17, PAIN "dragon\\Dragon_Hit004.wav"},
                                    {18, PAIN "dragon\\Dragon_Hit005.wav"}, {19, PAIN "dragon\\Dragon_Hit006.wav"},
                                    {20, PAIN "dragon\\Dragon_Hit007.wav"}};
const VoiceEntry kStreetDie[] = {{6, PAIN "dragon\\Dragon_Die001.wav"},
                                 {7, PAIN "dragon\\Dragon_Die002.wav"},
                                 {8, PAIN "dragon\\Dragon_Die003.wav"}};
const VoiceEntry kStreetWounded[] = {{6, "Dialogue\\StreetGang\\StreetGang_Wounded1.wav"},
                                     {7, "Dialogue\\StreetGang\\StreetGang_Wounded2.wav"},
                                     {8, "Dialogue\\StreetGang\\StreetGang_Wounded3.wav"}};
// The numbers start at 8 because they index a table shared with the other groups. Civilians have
// no list of this sort, so LoadVoiceGroup leaves entries 0 to 7 alone.
const VoiceEntry kStreetNoComply[] = {{8, "Dialogue\\StreetGang\\StreetGang_NoComply1.wav"},
                                      {9, "Dialogue\\StreetGang\\StreetGang_NoComply2.wav"},
                                      {10, "Dialogue\\StreetGang\\StreetGang_NoComply3.wav"},
                                      {11, "Dialogue\\StreetGang\\StreetGang_NoComply4.wav"}};
const VoiceEntry kDrugInjury[] = {{21, PAIN "omegas\\Rirur_Hit001.wav"}, {22, PAIN "omegas\\Rirur_Hit002.wav"},
                                  {23, PAIN "omegas\\Rirur_Hit003.wav"}, {24, PAIN "omegas\\Rirur_Hit004.wav"},
                                  {25, PAIN "omegas\\Rirur_Hit005.wav"}, {26, PAIN "omegas\\Rirur_Hit006.wav"},
                                  {27, PAIN "omegas\\Rirur_Hit007.wav"}};
const VoiceEntry kDrugDie[] = {
    {9, PAIN "omegas\\Rirur_Die001.wav"}, {10, PAIN "omegas\\Rirur_Die001.wav"}, {11, PAIN "omegas\\Rirur_Die001.wav"}};
const VoiceEntry kDrugWounded[] = {{9, "Dialogue\\DrugGang\\DrugGang_Wounded1.wav"},
                                   {10, "Dialogue\\DrugGang\\DrugGang_Wounded2.wav"},
                                   {11, "Dialogue\\DrugGang\\DrugGang_Wounded3.wav"}};
const VoiceEntry kDrugNoComply[] = {{12, "Dialogue\\DrugGang\\DrugGang_NoComply1.wav"},
                                    {13, "Dialogue\\DrugGang\\DrugGang_NoComply2.wav"},
                                    {14, "Dialogue\\DrugGang\\DrugGang_NoComply3.wav"},
                                    {15, "Dialogue\\DrugGang\\DrugGang_NoComply4.wav"}};
// The same recordings as the drug group's, under entries 28 to 34. The repeats are why
// NPCVoiceFileNames has to drop duplicates.
const VoiceEntry kBrondelInjury[] = {{28, PAIN "omegas\\Rirur_Hit001.wav"}, {29, PAIN "omegas\\Rirur_Hit002.wav"},
                                     {30, PAIN "omegas\\Rirur_Hit003.wav"}, {31, PAIN "omegas\\Rirur_Hit004.wav"},
                                     {32, PAIN "omegas\\Rirur_Hit005.wav"}, {33, PAIN "omegas\\Rirur_Hit006.wav"},
                                     {34, PAIN "omegas\\Rirur_Hit007.wav"}};
const VoiceEntry kBrondelDie[] = {{12, PAIN "omegas\\Rirur_Die001.wav"},
                                  {13, PAIN "omegas\\Rirur_Die001.wav"},
                                  {14, PAIN "omegas\\Rirur_Die001.wav"}};
const VoiceEntry kBrondelWounded[] = {{12, "Dialogue\\Brondel\\Brondel_Wounded1.wav"},
                                      {13, "Dialogue\\Brondel\\Brondel_Wounded2.wav"},
                                      {14, "Dialogue\\Brondel\\Brondel_Wounded3.wav"}};
const VoiceEntry kBrondelNoComply[] = {{16, "Dialogue\\Brondel\\Brondel_NoComply1.wav"},
                                       {17, "Dialogue\\Brondel\\Brondel_NoComply2.wav"},
                                       {18, "Dialogue\\Brondel\\Brondel_NoComply3.wav"},
                                       {19, "Dialogue\\Brondel\\Brondel_NoComply4.wav"}};
#undef PAIN

// Loads entries into a table of `columns` per row, read as one flat list.
template <std::size_t N, std::size_t R, std::size_t C>
void LoadVoices(const VoiceEntry (&entries)[N], KAV::ISndResource* (&table)[R][C]) {
    // The table's size comes from the argument's type, so the division and the row test follow its
    // declaration when it is resized. The remainder keeps the column in range.
    for (const VoiceEntry& v : entries) {
        const std::size_t row = static_cast<std::size_t>(v.entry) / C, column = static_cast<std::size_t>(v.entry) % C;
        // An entry beyond the last row is skipped before its file is loaded. A slot that already
        // holds a sound is simply given the new result.
        if (row < R) table[row][column] = Entity::Sound_Load(v.file);
    }
}

// Gathers names without loading anything; repeats are left for the caller to remove.
template <std::size_t N> void AddNames(const VoiceEntry (&entries)[N], std::vector<std::string>& out) {
    for (const VoiceEntry& v : entries) out.emplace_back(v.file);
}

// Picks the tables by NPC kind and fills only that group's slots in the shared arrays. Kind 7, for
// example, fills injury 21 to 27, die and wounded 9 to 11, and no-comply 12 to 15. A kind outside
// 0 to 13 loads nothing.
void LoadVoiceGroup(int kind) {
    if (kind == 0 || kind == 1) {
        LoadVoices(kCivilianInjury, gInjury);
        LoadVoices(kCivilianDie, gDie);
        LoadVoices(kCivilianWounded, gWounded);
    } else if (kind >= 2 && kind <= 5) {
        LoadVoices(kStreetInjury, gInjury);
        LoadVoices(kStreetDie, gDie);
        LoadVoices(kStreetWounded, gWounded);
        LoadVoices(kStreetNoComply, gNoComply);
    } else if (kind >= 6 && kind <= 9) {
        LoadVoices(kDrugInjury, gInjury);
        LoadVoices(kDrugDie, gDie);
        LoadVoices(kDrugWounded, gWounded);
        LoadVoices(kDrugNoComply, gNoComply);
    } else if (kind >= 10 && kind <= 13) {
        LoadVoices(kBrondelInjury, gInjury);
        LoadVoices(kBrondelDie, gDie);
        LoadVoices(kBrondelWounded, gWounded);
        LoadVoices(kBrondelNoComply, gNoComply);
    }
}

// The result can be null, so the callers test it before touching a world group.
WorldEntities* Worlds() {
    return EntityWorld();
}

} // namespace

// A new voice table has to be added here as well as in LoadVoiceGroup, or its files will be
// missing from the list.
std::vector<std::string> NPCVoiceFileNames() {
    std::vector<std::string> out;
    AddNames(kCivilianInjury, out);
    AddNames(kCivilianDie, out);
    AddNames(kCivilianWounded, out);
    AddNames(kStreetInjury, out);
    AddNames(kStreetDie, out);
    AddNames(kStreetWounded, out);
    AddNames(kStreetNoComply, out);
    AddNames(kDrugInjury, out);
    AddNames(kDrugDie, out);
    AddNames(kDrugWounded, out);
    AddNames(kDrugNoComply, out);
    AddNames(kBrondelInjury, out);
    AddNames(kBrondelDie, out);
    AddNames(kBrondelWounded, out);
    AddNames(kBrondelNoComply, out);
    for (const char* sfx : {kHandcuffsSound, kSnoreSound, kButtImpactSound, kPunchWhooshSound, kPunchHitSound})
        out.emplace_back(sfx);
    // Sorting must come first, since std::unique removes only neighbouring repeats.
    // Rirur_Die001.wav stands six times in the tables and comes out once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Sets up only what does not depend on the NPC's kind; the rest waits for MyInit. The health of
// 300 is a starting value that MyInit replaces with the one for the kind.
ENTITYVEXAAINPC::ENTITYVEXAAINPC() {
    FlagAgent::CreateMasks();
    for (effect& e : mapEffects) e = effect{0, 0};
    // Three effects start with script -1 instead of 0. A map record long enough to reach them
    // overwrites these values too.
    mapEffects[0].script = -1;
    mapEffects[5].script = -1;
    mapEffects[12].script = -1;
    SetHealth(300.0f);
    ray = GetRay();
    // Without a world or world audio the emitter stays null and the NPC is still usable, so code
    // that uses voiceEmitter has to test it.
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    voiceEmitter = audio ? audio->CreateEmitter("Speaker", 2, 0) : nullptr;
    if (voiceEmitter) {
        const float range[2] = {100.0f, 1500.0f};
        voiceEmitter->Set(KAV::AUDIOCMD_RANGE, range);
    } else {
        DbgPrint("ERROR: ENTITYVEXAAINPC::Couldn't create emitter.\n");
    }
}

ENTITYVEXAAINPC::~ENTITYVEXAAINPC() {
    if (ray) FreeRay(ray);
    ray = nullptr;
    Sound_StopAll();
    // The modifier must leave the model before it is deleted, or the model would keep a pointer to
    // freed memory.
    if (boneModifier && model) model->RemoveModifier(boneModifier);
    delete boneModifier;
    boneModifier = nullptr;
    if (voiceEmitter) {
        // The cast gives the null argument a definite pointer type for the call. The emitter is
        // stopped before the NPC gives up its reference.
        voiceEmitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        voiceEmitter->Release();
        voiceEmitter = nullptr;
    }
    // A brain still held (an NPC destroyed without its removal) goes with it.
    if (brain) {
        // Deleting a brain in the middle of its own update would destroy the object whose code is
        // still running, so that case is handed to DeleteAfterUpdate.
        if (brain->IsUpdating())
            brain->DeleteAfterUpdate();
        else
            delete brain;
        brain = nullptr;
    }
}

void ENTITYVEXAAINPC::DeleteModelModifiers() {
    // Only detaches the modifier. The NPC still owns it, and the destructor deletes it.
    if (boneModifier && model) model->RemoveModifier(boneModifier);
    ENTITYVEXAGenericNPC::DeleteModelModifiers();
}

// Takes bone numbers 0 to 4, in the order of the name list. The result is true for other numbers
// too, with `out` left untouched, so it does not tell whether a transform was written.
bool ENTITYVEXAAINPC::GetBoneWorldTransform(int bone, MathLib::Matrix& out) {
    static const char* const kBones[5] = {"Bip01 Spine1", "Bip01 Spine2", "Bip01 Spine3", "Bip01 L Hand",
                                          "Bip01 R Hand"};
    if (bone < 0 || bone > 4) return true;
    Entity::GetBoneWorldTransform(kBones[bone], out);
    // Moves the bone's transform by the NPC's position; the other rows stay as the base call gave
    // them. A bone at (0, 120, 0) on an NPC at (500, 0, 300) ends at (500, 120, 300).
    out.row[3].x += matrix.row[3].x;
    out.row[3].y += matrix.row[3].y;
    out.row[3].z += matrix.row[3].z;
    return true;
}

void ENTITYVEXAAINPC::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAGenericNPC::FromSpawn(parentId, block);
}

void ENTITYVEXAAINPC::FromMap(PersistData* record, int index) {
    ENTITYVEXAGenericNPC::FromMap(record, index);
    if (!record) return;
    // Nineteen values: a header, 13 effect references, 5 map options. A
    // short record keeps the defaults for what it lacks.
    int read = 0;
    // The header's value is not used, but it has to be read to reach the effects, and it counts as
    // one of the 19.
    int header = 0;
    bool ok = record->ReadHeader(&header);
    if (ok) ++read;
    // `ok` carries over from one stage to the next, so the first failed read ends all later
    // reading. A record that stops after the effects gives read = 14 and leaves the five options
    // at their defaults.
    for (int i = 0; ok && i < kNumEffects; ++i) {
        int words[2] = {0, 0};
        ok = record->ReadEffectData(words);
        if (!ok) break;
        // Stored only after a good read, so a failed one cannot leave a half-filled effect.
        mapEffects[i] = effect{words[0], words[1]};
        ++read;
    }
    // The order here is the order of the values in the map record; swapping two entries would send
    // map data to the wrong options.
    int* const options[kNumMapOptions] = {&grenadeEvasion, &silent, &unrestrainable, &injuredWalk, &fallsOnBack};
    for (int i = 0; ok && i < kNumMapOptions; ++i) {
        int v = 0;
        ok = record->ReadIntData(&v);
        if (!ok) break;
        *options[i] = v;
        ++read;
    }
    if (!ok)
        DbgPrint("WARNING: ENTITYVEXAAINPC::FromMap: map record %d holds %d of its 19 values; the rest keep their "
                 "defaults.\n",
                 index, read);
}

void ENTITYVEXAAINPC::InitialiseEntityMembers() {
    ENTITYVEXAGenericNPC::InitialiseEntityMembers();
    // The brain is bound to this entity's id. The test keeps a second call from replacing, and
    // leaking, a brain already made.
    if (!brain) brain = new Brain(id);
    AITrace("NPC %d made (kind %d)", id, npcKind);
}

void ENTITYVEXAAINPC::MyInit() {
    // A second run would count the NPC twice, add another statistics record and leak the first
    // bone modifier.
    if (initialised) return;
    gNPCsEnteredTheGame = 1;
    // The answer is stored so that removal leaves the same group and lowers the same counter,
    // whatever IsEnemy would say by then.
    countedAsEnemy = IsEnemy();
    if (WorldEntities* w = Worlds()) w->WORLDAddToWorldGroup(id, countedAsEnemy ? "AI_ENEMY" : "AI_FRIENDLY");
    if (countedAsEnemy)
        ++gNumberOfEnemies;
    else
        ++gNumberOfFriendlies;
    SetHealth(gHealth[NPCKindRow(npcKind)]);
    // The controller owns the record once AddStat has it; with no controller it is freed at once,
    // and MyStat then gives null.
    auto* stat = new _NPCStat;
    stat->entityId = id;
    stat->state = 0;
    if (TheAIController)
        TheAIController->AddStat(stat, countedAsEnemy);
    else
        delete stat;
    LoadVoiceGroup(npcKind);
    Sound_SetRange(100.0f, 1500.0f);
    gHandcuffed = Sound_Load(kHandcuffsSound);
    gTranqSnore = Sound_Load(kSnoreSound);
    // Made even when there is no model yet; in that case it is attached to nothing here and is
    // only held for the destructor.
    boneModifier = new NPCBoneModifier;
    if (model) model->AddModifier(boneModifier);
    boneModifier->ownerId = id;
    bodyImpactSound = Sound_Load(kButtImpactSound);
    // Set last. RemoveMeFromWorld reads it to know whether there is a group entry and a count to
    // take back.
    initialised = 1;
}

void ENTITYVEXAAINPC::RemoveMeFromWorld(bool fromOwnThread) {
    // A second removal (a body cleared by its state machine and again by the
    // morgue or the level's clean-up) finds the NPC already out.
    if (aiRemoved) return;
    aiRemoved = true;
    if (brain) {
        if (brain->IsUpdating())
            brain->DeleteAfterUpdate();
        else
            delete brain;
        // Cleared so that the destructor, which also disposes of a brain still held, does not do
        // it a second time.
        brain = nullptr;
    }
    AITrace("NPC %d removed", id);
    // Gives back the combat point held under this NPC's id, so that a removed NPC does not keep it
    // occupied.
    if (TheAIController && TheAIController->GetCombatPointManager())
        TheAIController->GetCombatPointManager()->ReleaseCombatPoint(id);
    KillAllTriggers();
    SetCollision(COLL_UNREGISTER);
    flagsA |= ENTITY_STOPS_CHILDREN;
    if (WorldEntities* w = Worlds()) {
        // Asked for without checking membership, since only NPCs passed through MakeMeRestrainable
        // were put in this group.
        w->WORLDRemoveFromWorldGroup(id, "RESTRAIN");
        if (initialised) w->WORLDRemoveFromWorldGroup(id, countedAsEnemy ? "AI_ENEMY" : "AI_FRIENDLY");
    }
    // An NPC removed before MyInit was never counted; lowering a counter for it would make the
    // totals too small.
    if (initialised) {
        if (countedAsEnemy)
            --gNumberOfEnemies;
        else
            --gNumberOfFriendlies;
    }
    ENTITYVEXAGenericNPC::RemoveMeFromWorld(fromOwnThread);
}

// Derives traits from the model's name before the base class loads it, so the names of model files
// matter. The traits are only ever switched on here, and a later load under another name does not
// clear them.
bool ENTITYVEXAAINPC::ENTITYLoadModel(const char* modelName, const char* instanceName) {
    if (modelName) {
        if (IsEnemy()) {
            if (ENTITYVEXAEnemyNPC* enemy = AsEnemy())
                if (FindString(modelName, "Armour")) enemy->armour = 1;
            // Both spellings are tried because FindString is case-sensitive.
            if (FindString(modelName, "GasMask") || FindString(modelName, "Gasmask")) flags.SetFlag(NPCF_GAS_MASK);
        } else if (FindString(modelName, "F_") || FindString(modelName, "_F")) {
            // Reached only for NPCs that are not enemies. The match can fall anywhere in the name
            // except at its very end.
            flags.SetFlag(NPCF_FEMALE);
        }
    }
    return ENTITYVEXAGenericNPC::ENTITYLoadModel(modelName, instanceName);
}

void ENTITYVEXAAINPC::UpdatePosition() {
    // The height is saved before the base class moves the NPC. In the body states listed below it
    // is put back, so those states keep the ground movement but not the vertical part.
    const float y = matrix.row[3].y;
    ENTITYsentient::UpdatePosition();
    switch (bodyState) {
    case 0:
    case 1:
    case 4:
    case 7:
    case 8:
    case 10:
    case 11:
        matrix.row[3].y = y;
        break;
    default:
        break;
    }
}

bool ENTITYVEXAAINPC::StartMapScript(int script) {
    return LoadScript(script);
}

// Looked up by id on each call. The result is null without a controller or before MyInit has added
// the record, so callers must test it.
_NPCStat* ENTITYVEXAAINPC::MyStat() const {
    return TheAIController ? TheAIController->FindStat(id) : nullptr;
}

float ENTITYVEXAAINPC::TimeSinceLastUpdate() const {
    return BrainTimer::Now() - lastUpdateTime;
}

void ENTITYVEXAAINPC::MakeMeRestrainable() {
    // The map option wins: such an NPC never joins the group through this call.
    if (unrestrainable) return;
    if (WorldEntities* w = Worlds()) w->WORLDAddToWorldGroup(id, "RESTRAIN");
}

namespace {
// Capsules carried by no bone stand where the model's file puts them, on the
// standing figure. While the body is down (wounded, dying, dead or
// restrained) they lie on the floor instead: each is turned a quarter about
// the body's side axis, the head toward the back (or the front for a body
// lying on its front), its axis at its own radius above the floor. Back on
// its feet, the file's places return. Capsules carried by bones follow them.
void LayNPCBodyCapsules(ModelInstance* model, bool down, bool front) {
    // `list` is this NPC's own set and `base` the one from the model's file. They are paired by
    // index, so nothing is done when one is missing or their counts differ.
    Collision::MC_CapsuleList* list = model ? model->MyCapsuleList() : nullptr;
    const Collision::MC_CapsuleList* base = model ? model->MyBaseCapsuleList() : nullptr;
    if (!list || !base || list->Count() != base->Count()) return;
    const float along = front ? 1.0f : -1.0f;
    for (std::uint32_t i = 0; i < list->Count(); ++i) {
        const Collision::MC_Capsule& from = base->Capsules()[i];
        Collision::MC_Capsule& to = list->Capsules()[i];
        if (from.bone >= 0) continue;
        if (!down) {
            to.a = from.a;
            to.b = from.b;
            continue;
        }
        // Height becomes length along z, and the new height is the capsule's radius. With radius
        // 20 and a body on its back, a point at (0, 170, 0) goes to (0, 20, -170). The input is
        // the file's capsule, not the current one, so repeated calls give the same result instead
        // of turning it further.
        auto lay = [&from, along](const MathLib::Vec4f& p) {
            return MathLib::Vec4f{p.x, from.radius, p.z + along * p.y, p.w};
        };
        to.a = lay(from.a);
        to.b = lay(from.b);
    }
    // The collision pass places the capsules anew even where the body has
    // not moved.
    if (model->mainObject) model->mainObject->SignalStateHasChanged();
}
} // namespace

void ENTITYVEXAAINPC::TurnOffMyCollisionWithEntities() {
    Collision::MC_CapsuleList* list = model ? model->MyCapsuleList() : nullptr;
    if (list && list->Count() > 0) {
        // Only the first capsule has its collision masks changed, while the laying down below goes
        // through the whole list.
        Collision::MC_Capsule& capsule = list->Capsules()[0];
        // Remembers the mask once for all NPCs, before it is cleared. When the call is repeated on
        // a capsule already at 0, the saved value stays, so TurnOnMyCollisionWithEntities can
        // still restore it.
        if (gCollisionCapsuleLookForBits == 0) gCollisionCapsuleLookForBits = capsule.lookFor;
        capsule.lookFor = 0;
        capsule.iAm = 8;
        flagsA |= ENTITY_IGNORED_BY_HUMANOID;
        // NPCF_LIES_FRONT has to be set before this call, since it decides which way the capsules
        // are laid.
        LayNPCBodyCapsules(model, true, flags.IsFlagSet(NPCF_LIES_FRONT));
    }
}

void ENTITYVEXAAINPC::TurnOnMyCollisionWithEntities() {
    if (!model) return;
    Collision::MC_CapsuleList* list = model->MyCapsuleList();
    if (list && list->Count() > 0) {
        Collision::MC_Capsule& capsule = list->Capsules()[0];
        // Restores the mask saved by TurnOffMyCollisionWithEntities, narrowed to the 16 bits of
        // the field.
        capsule.lookFor = static_cast<std::uint16_t>(gCollisionCapsuleLookForBits);
        capsule.iAm = 0;
        // The last argument has no effect here, because standing capsules are copied straight from
        // the file's places.
        LayNPCBodyCapsules(model, false, false);
    }
    flagsA &= ~ENTITY_IGNORED_BY_HUMANOID;
}

bool ENTITYVEXAAINPC::IsBloodOn() const {
    // The first player's profile decides; no game-info store or no profile
    // chosen yet: no blood.
    return pGameInfo && pGameInfo->ActiveProfile[0] && pGameInfo->ActiveProfile[0]->U8(SaveOffset::Blood) != 0;
}

// True only when no known player is near the NPC or has the head turned toward it. Walls and
// height differences play no part, so an NPC hidden behind a wall can still count as on camera.
bool ENTITYVEXAAINPC::IsOffCamera() const {
    if (gBrainPlayerCount < 1) return true;
    const float cos40 = std::cos(0.6981318f);
    // Capped at two, the size of ThePlayer.
    const int players = gBrainPlayerCount < 2 ? gBrainPlayerCount : 2;
    for (int i = 0; i < players; ++i) {
        ENTITYVEXAPlayer* p = ThePlayer[i];
        if (!p) continue;
        MathLib::Vec3f d{matrix.row[3].x - p->matrix.row[3].x, 0.0f, matrix.row[3].z - p->matrix.row[3].z};
        const float len = d.Magnitude();
        // Closer than 500 counts as on camera whichever way the player looks. It also keeps the
        // length away from zero for the division below.
        if (len < 500.0f) return false;
        const MathLib::Vec3f head = p->GetHeadDirection();
        // For a level head direction of unit length this is the cosine of the angle to the NPC,
        // compared with about 0.766. Looking along +z, an NPC at offset (600, 800) in x and z
        // gives 0.8 and is on camera; one at (800, 600) gives 0.6 and is not.
        const float dot = (head.x * d.x + head.z * d.z) / len;
        if (dot > cos40) return false;
    }
    return true;
}

// A case-sensitive search giving 1 or 0; a null argument counts as not found.
int ENTITYVEXAAINPC::FindString(const char* text, const char* part) {
    if (!text || !part) return 0;
    // The lengths are made signed so that a part longer than the text gives a negative limit and
    // no loop. With "_F", the text "Civ_F1" has starts 0 to 3 and matches at 3, while "Civ_F"
    // stops at start 2 and gives 0.
    const int n = static_cast<int>(std::strlen(text)), m = static_cast<int>(std::strlen(part));
    // As the game searched: a part that ends the text is not found.
    for (int start = 0; start < n - m; ++start)
        if (std::strncmp(text + start, part, static_cast<std::size_t>(m)) == 0) return 1;
    return 0;
}
