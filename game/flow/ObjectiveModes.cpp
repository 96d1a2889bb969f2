/*
 * Runs three objective modes on top of the deathmatch rules: a hill to stand in, flags to own and
 * a bag to carry. Each frame a mode's Run calls RunBase, which runs the deathmatch frame and says
 * whether the objective may advance; the mode then updates hold times or scores in GameInfo and,
 * on a win, sets MatchWinner and state.matchOver. Events go the same way, from the mode through
 * ObjectiveModeGame to DeathMatchGame, so markers and the bag's drop are dealt with before the
 * common rules. Props are found by group name through EnsureProp, and until one is found the match
 * runs as a plain deathmatch.
 */
#include "game/flow/ObjectiveModes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/MissionTrace.h"
#include "GameEntities/HEADERS/MultiplayerProps.h"
#include "GameEntities/HEADERS/PlayerPoints.h"
#include "core/DbgPrint.h"
#include "game/flow/FlowTrace.h"
#include "game/flow/State.h"
#include "game/player/MultiPlayerKinds.h"
#include "game/player/Player.h"
#include "hud/GameHud.h"
#include "hud/HudWorld.h"
#include "world/Util.h"
#include "world/World.h"
#include "world/WorldManagers.h"

namespace {

// Player 0's active profile: the modes' targets, handicaps and marker styles.
constexpr int kBagHoldTarget = 212;     // float seconds
constexpr int kBagHandicapTaken = 216;  // byte: 1-4
constexpr int kBagHandicapMove = 217;   // byte: 1-2
// Nonzero also gives the marker the two target icons; with 0 the constructors pass null for both.
constexpr int kBagMarkerStyle = 218;    // byte
constexpr int kHillMoveInterval = 236;  // float seconds, 0 never
constexpr int kHillHoldTarget = 240;    // float seconds
constexpr int kHillMarkerStyle = 244;   // byte
constexpr int kFlagTimeLimit = 248;     // float seconds

// Compared as a square in Run, so it reaches both up and down: a player 99 above or below the
// hill's origin can be inside, one at exactly 100 is not.
constexpr float kHillHeight = 100.0f;   // vertical reach of a hill
// Both heights are added to the player's origin: the bag rides 200 above its holder and is left 50
// above the spot where the holder was killed.
constexpr float kBagCarryHeight = 200.0f;
constexpr float kBagDropHeight = 50.0f;

const char* const kIconCont1 = "HUD\\Multiplayer\\icon_cont1.shader";
const char* const kIconCont2 = "HUD\\Multiplayer\\icon_cont2.shader";
const char* const kIconTarget2 = "HUD\\Multiplayer\\icon_target2.shader";
const char* const kIconTarget3 = "HUD\\Multiplayer\\icon_target3.shader";
const char* const kIconTeddy = "HUD\\Multiplayer\\icon_teddy.shader";

MathLib::Vec4f ObjModeColour() {
    // (37, 97, 232, 255) out of 255.
    return MathLib::Vec4f{37.0f / 255.0f, 97.0f / 255.0f, 232.0f / 255.0f, 1.0f};
}

// The match settings come from player 0's profile for everyone. It can be null, in which case the
// two readers below give 0; as a hill interval, 0 means the hill stays put.
const Save_Data* ObjModeProfile() {
    return pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
}
float ObjModeFloat(int offset) {
    const Save_Data* p = ObjModeProfile();
    return p ? p->F32(offset) : 0.0f;
}
int ObjModeByte(int offset) {
    const Save_Data* p = ObjModeProfile();
    return p ? p->U8(offset) : 0;
}

// Compares the flow machine's state by its text, not by pointer; `name` is an index into
// gs_apszStateStrings.
bool ObjModeFlowIn(const Game& game, int name) {
    IStateMachine* flow = game.Machine(GameStateData::kFlow);
    const NamedState now = flow ? flow->GetCurrentState() : NamedState{};
    return now.name && std::strcmp(now.name, gs_apszStateStrings[name]) == 0;
}

// Collects the group afresh on every call, in search order, and leaves out members of another
// type. MoveHill depends on that order to find the next hill.
template <class T> std::vector<T*> ObjModeMembers(const char* group) {
    std::vector<T*> out;
    Util::WorldGroupEntitySearch search;
    for (Entity* e = search.NewSearch(group); e; e = search.Next())
        if (auto* t = dynamic_cast<T*>(e)) out.push_back(t);
    return out;
}

// The hill and the bag are kept by id and looked up at each use rather than held as pointers. The
// result is null for a negative id, without a world or for an entity of another type, so callers
// must check it.
template <class T> T* ObjModeEntity(int id) {
    WorldEntities* w = EntityWorld();
    return id < 0 || !w ? nullptr : dynamic_cast<T*>(w->GetEntityFromWorld(id));
}

void ObjModeShow(Entity* e, bool shown) {
    if (shown) e->flagsA &= ~ENTITY_INVISIBLE;
    else e->flagsA |= ENTITY_INVISIBLE;
}

// Traces a hold time each time it passes a whole second.
void ObjModeTraceSeconds(int& last, float held, const char* who, int index) {
    // `last` belongs to the caller and carries the second already printed: 4.98 gives 4, 5.01
    // gives 5 and prints, and 5.03 prints nothing.
    const int whole = static_cast<int>(std::floor(held));
    if (whole == last) return;
    last = whole;
    FlowTrace("%s %d holds: %d s", who, index, whole);
}

} // namespace

// ---------------------------------------------------------------- common

void ObjectiveModeGame::MessageLineToPlayer(int slot, int nameSlot, unsigned int lead, unsigned int text) {
    // The event is sent straight to Game, past the overrides, to obtain a text buffer in m.text;
    // the line is then written into it here. With no buffer there is no line to write.
    GameHudMessage m{slot, 0xffffffffu, nullptr};
    Game::NotifyGameEvent(GE_MESSAGE_TO_PLAYER, &m);
    if (!m.text) return;
    char16_t line[1024] = {};
    char16_t* end = line;
    // A slot outside the player range, such as the -1 the hill messages pass, gives a line without
    // a name. A lead of 0 is left out in the same way, so the full form is name, lead, text.
    const Save_Data* profile =
        pGameInfo && nameSlot >= 0 && nameSlot < GameInfo::kPlayers ? pGameInfo->ActiveProfile[nameSlot] : nullptr;
    if (profile) end = AddStringToBuffer(end, profile->Name().c_str());
    if (lead) end = AddStringToBuffer(end, lead);
    end = AddStringToBuffer(end, text);
    // Cuts the line to leave room for the terminator: a buffer of kChars holds at most kChars - 1
    // characters of text.
    const long count = std::min<long>(end - line, GameMessageBuffer::kChars - 1);
    std::copy(line, line + count, m.text);
    m.text[count] = 0;
}

void ObjectiveModeGame::MessageLineToAll(int nameSlot, unsigned int lead, unsigned int text) {
    for (int s = 0; s < kPlayerSlots; ++s)
        if (players[s].id != -1) MessageLineToPlayer(s, nameSlot, lead, text);
}

// Each mode calls this from its own constructor, because a call from the base constructor could
// not reach the mode's SetUpProp. RunBase calls it again every frame with `last` set, so the
// search goes on until a prop turns up, while propReported keeps the warning to a single one. Once
// haveProp is true the setup never runs again.
void ObjectiveModeGame::EnsureProp(bool last) {
    if (haveProp) return;
    haveProp = SetUpProp();
    if (haveProp || !last || propReported) return;
    propReported = true;
    DbgPrint("WARNING: the level has no \"%s\" entity: the match is scored as a deathmatch without its objective\n",
             PropGroup());
    FlowTrace("no \"%s\" entity: deathmatch scoring, no objective win", PropGroup());
}

// The deathmatch frame runs in every case; only the objective part depends on the result.
// Returning false while paused, during the first equipment choice or once the winner shows keeps
// hold times and the hill's timer from moving on. True also promises that the prop was found.
bool ObjectiveModeGame::RunBase(float dt) {
    DeathMatchGame::Run(dt);
    // Props made at the level's first frame are looked for once more there.
    EnsureProp(true);
    if (ObjModeFlowIn(*this, SS_WINNER)) return false;
    if (theWorld && (theWorld->flags & WORLD_FLAG_PAUSED)) return false;
    if (pGameInfo && pGameInfo->FirstEquipmentSelect) return false;
    return haveProp;
}

// Can still be null for a slot marked alive, when SlotPlayer finds no entity, so callers test the
// result.
ENTITYVEXAPlayer* ObjectiveModeGame::AlivePlayer(int slot) const {
    if (slot < 0 || slot >= kPlayerSlots || players[slot].id == -1 || !players[slot].alive) return nullptr;
    return SlotPlayer(slot);
}

int ObjectiveModeGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (ObjModeFlowIn(*this, SS_WINNER)) return 0;
    // A finished death is dealt with here and not passed on, so DeathMatchGame's elimination and
    // kill limit do not apply: the player respawns each time and only the objective ends the
    // match. Kills themselves still go to the base.
    if (event == GE_PLAYER_DEAD) {
        RecordEvent(event, value);
        const int slot = value ? FindPlayerNum(*static_cast<const int*>(value)) : -1;
        if (slot < 0 || slot >= kPlayerSlots)
            FlowTrace("death over of entity %d, which is no registered player: ignored",
                      value ? *static_cast<const int*>(value) : -1);
        else
            StartRespawn(slot);
        return 1;
    }
    return DeathMatchGame::NotifyGameEvent(event, value);
}

// ---------------------------------------------------------------- king of the hill

KingOfTheHillGame::KingOfTheHillGame() {
    // Set before EnsureProp, because SetUpProp already reports the interval in its trace.
    MoveInterval = ObjModeFloat(kHillMoveInterval);
    MoveTimer = MoveInterval;
    MathLib::Vec4f colour = ObjModeColour();
    const bool style = ObjModeByte(kHillMarkerStyle) != 0;
    // The graphics must exist before EnsureProp can set haveProp: the HUD events use them without
    // a null check once it is true.
    OwnerGraphic = new GameHUDObjectOwnerGraphic(kIconCont2, colour);
    Markers[0] = new GameHUDMarker(kIconCont1, style ? kIconTarget2 : nullptr, style ? kIconTarget3 : nullptr, colour);
    Markers[1] = new GameHUDMarker(kIconCont2, style ? kIconTarget2 : nullptr, style ? kIconTarget3 : nullptr, colour);
    EnsureProp(false);
}

KingOfTheHillGame::~KingOfTheHillGame() {
    delete OwnerGraphic;
    for (GameHUDMarker*& m : Markers) {
        delete m;
        m = nullptr;
    }
}

bool KingOfTheHillGame::SetUpProp() {
    const std::vector<KOTH_Hill*> hills = ObjModeMembers<KOTH_Hill>("KOTH_HILL");
    if (hills.empty()) return false;
    KOTH_Hill* active = hills.front();
    // The first hill is the default, and a later one marked StartHill replaces it. If several are
    // marked, the last in group order starts.
    for (std::size_t i = 1; i < hills.size(); ++i)
        if (hills[i]->StartHill) active = hills[i];
    HillId = active->id;
    ObjModeShow(active, true);
    active->SetColour(-1);
    MissionTrace("hill %d: shown", HillId);
    FlowTrace("hill %d active, moves every %.0f s", HillId, static_cast<double>(MoveInterval));
    return true;
}

KOTH_Hill* KingOfTheHillGame::ActiveHill() const {
    return ObjModeEntity<KOTH_Hill>(HillId);
}

void KingOfTheHillGame::MoveHill() {
    KOTH_Hill* old = ActiveHill();
    const std::vector<KOTH_Hill*> hills = ObjModeMembers<KOTH_Hill>("KOTH_HILL");
    // Reset before the early return, so a failed move waits a whole interval instead of trying
    // again every frame.
    MoveTimer = MoveInterval;
    if (!old || hills.empty()) return;
    old->SetColour(-1);
    std::size_t at = 0;
    for (std::size_t i = 0; i < hills.size(); ++i)
        if (hills[i] == old) at = i;
    // Steps through the group in order and wraps: with three hills, index 2 goes to (2 + 1) % 3 =
    // 0. With a single hill, `next` is the old one, which is why hiding comes before showing.
    KOTH_Hill* next = hills[(at + 1) % hills.size()];
    if (old->MovingSound) old->Sound_Play(old->MovingSound, nullptr);
    ObjModeShow(old, false);
    ObjModeShow(next, true);
    HillId = next->id;
    FlowTrace("hill moved: %d to %d", old->id, next->id);
}

// Works in three steps: test for a winner and find who is inside, credit the hold time, then count
// down to the next move. The move comes last so that this frame's time is earned on the hill the
// players were tested against.
void KingOfTheHillGame::Run(float dt) {
    if (!RunBase(dt) || !pGameInfo) return;
    KOTH_Hill* hill = ActiveHill();
    if (!hill) return;
    GameInfo& gi = *pGameInfo;
    const float target = ObjModeFloat(kHillHoldTarget);
    const MathLib::Vec3f at = hill->matrix.row[3].Xyz();
    int occupants = 0;
    int firstOccupant = -1;
    bool oneTeam = true;
    for (int i = 0; i < 4; ++i) {
        if (gi.TeamPlay) {
            // `i` counts teams here and players in the branch below. The time tested was added in
            // earlier frames; with a target of 60, a total of 60.01 wins and is cut back so that
            // the score reads exactly 60.
            if (gi.TeamHoldTime[i] > target) {
                gi.TeamHoldTime[i] = target;
                gi.MatchWinner[i] = 1;
                state.matchOver = 1;
                FlowTrace("hill: team %d wins with %.0f s", i, static_cast<double>(target));
                return;
            }
        } else if (gi.MatchHoldTime[i] > target) {
            gi.MatchHoldTime[i] = target;
            gi.MatchWinner[i] = 1;
            state.matchOver = 1;
            FlowTrace("hill: player %d wins with %.0f s", i, static_cast<double>(target));
            return;
        }
        // The previous state is saved before it is overwritten, since entering and leaving are
        // found by comparing the two. InHill is cleared before the alive test, so a player who
        // dies inside counts as having left.
        InHillLast[i] = InHill[i];
        InHill[i] = false;
        ENTITYVEXAPlayer* p = AlivePlayer(i);
        if (!p) continue;
        const MathLib::Vec3f d = p->matrix.row[3].Xyz() - at;
        // HillRadius is compared with the squared horizontal distance as it stands, so a value of
        // 2500 reaches 50 units.
        if (d.y * d.y >= kHillHeight * kHillHeight || d.x * d.x + d.z * d.z >= hill->HillRadius) continue;
        InHill[i] = true;
        if (!InHillLast[i]) {
            if (hill->EnteredSound) hill->Sound_Play(hill->EnteredSound, nullptr);
            FlowTrace("hill %d: player %d entered", hill->id, i);
        }
        // The lowest occupied slot is the reference for the others: if slots 0 and 2 are on team 0
        // and slot 1 is on team 1, slot 1 clears oneTeam. The flag is read only in team play.
        if (firstOccupant == -1) firstOccupant = i;
        else if (gi.PlayerTeam[i] != gi.PlayerTeam[firstOccupant]) oneTeam = false;
        ++occupants;
    }
    for (int i = 0; i < 4; ++i)
        if (InHillLast[i] && !InHill[i]) FlowTrace("hill %d: player %d left", hill->id, i);
    state.hillHolder = -1;
    // A first guess from the lowest occupant; compromised() sets the colour back to neutral when
    // the hill turns out to be contested.
    hill->SetColour(firstOccupant == -1 ? -1 : gi.PlayerTeam[firstOccupant]);
    // Reports only players who came in this frame, so a lasting contest does not repeat the
    // message. It also serves the empty hill, where the loop finds nobody and only the colour is
    // reset.
    auto compromised = [&]() {
        for (int i = 0; i < 4; ++i) {
            if (!InHill[i] || InHillLast[i]) continue;
            const int pick = theWorld ? theWorld->WORLDRandRangeInt(0, 2) : 0;
            MessageLineToAll(-1, 0, AreaCompromisedMessages[pick == 1 ? 1 : 0]);
            FlowTrace("hill %d: compromised by player %d", hill->id, i);
        }
        hill->SetColour(-1);
    };
    if (gi.TeamPlay && occupants > 0) {
        if (oneTeam) {
            // The mask keeps the index within the four team entries.
            const int team = gi.PlayerTeam[firstOccupant] & 3;
            for (int i = 0; i < 4; ++i) {
                if (!InHill[i]) continue;
                // Every occupant gets the frame's time, but the team gets it once: two team mates
                // inside for 0.02 s earn 0.02 each, and their team 0.02, not 0.04.
                gi.MatchHoldTime[i] += dt;
                if (!InHillLast[i]) MessageLineToAll(-1, TeamNames[i], HasAreaMessage);
            }
            state.hillHolder = team;
            gi.TeamHoldTime[team] += dt;
            ObjModeTraceSeconds(lastSecondTraced[team], gi.TeamHoldTime[team], "team", team);
        } else {
            compromised();
        }
    } else if (!gi.TeamPlay && occupants == 1) {
        gi.MatchHoldTime[firstOccupant] += dt;
        if (!InHillLast[firstOccupant]) MessageLineToAll(firstOccupant, 0, HasAreaMessage);
        state.hillHolder = firstOccupant;
        ObjModeTraceSeconds(lastSecondTraced[firstOccupant], gi.MatchHoldTime[firstOccupant], "player",
                            firstOccupant);
    } else {
        compromised();
    }
    // An interval of exactly 0 turns moving off. MoveHill restarts the timer from the full
    // interval, so any overshoot below zero is dropped.
    if (MoveInterval != 0.0f) {
        MoveTimer -= dt;
        if (MoveTimer < 0.0f) MoveHill();
    }
}

int KingOfTheHillGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (ObjModeFlowIn(*this, SS_WINNER)) return 0;
    if (event == GE_HUD_PRE_RENDER && value && haveProp) {
        ENTITYVEXAPlayer* viewer = static_cast<const HudGameDummy::Record*>(value)->player;
        const int from = viewer ? FindPlayerNum(viewer->id) : -1;
        KOTH_Hill* hill = ActiveHill();
        if (viewer && hill) {
            bool anyone = false;
            for (bool in : InHill) anyone = anyone || in;
            // A viewer inside the hill sees the owner graphic. Anyone else, including a viewer who
            // is not a registered player, sees the hill's marker: the second one when somebody is
            // inside, the first when it is empty.
            if (from >= 0 && from < 4 && InHill[from]) OwnerGraphic->PreRender(viewer);
            else Markers[anyone ? 1 : 0]->PreRender(viewer, hill);
        }
    } else if (event == GE_HUD_POST_RENDER && haveProp) {
        // Any of the three may have been set up for the view just drawn, so all are reset without
        // asking which. The event then goes on to the base for the player markers.
        OwnerGraphic->PostRender();
        for (GameHUDMarker* m : Markers) m->PostRender();
    }
    return ObjectiveModeGame::NotifyGameEvent(event, value);
}

// ---------------------------------------------------------------- secure the flag

SecureTheFlagGame::SecureTheFlagGame() {
    EnsureProp(false);
}

// Makes each flag visible and operable and returns how many there are; SetUpProp takes a count of
// 0 as a level without the objective.
int SecureTheFlagGame::ShowFlags() {
    int count = 0;
    for (STF_Flag* flag : ObjModeMembers<STF_Flag>("STF_FLAG")) {
        flag->flagsA &= ~ENTITY_INVISIBLE;
        flag->flagsA |= ENTITY_OPERABLE;
        MissionTrace("flag %d: shown, owner %d", flag->id, flag->OwnerTeam);
        ++count;
    }
    return count;
}

bool SecureTheFlagGame::SetUpProp() {
    for (PlayerSpawnPoint* point : ObjModeMembers<PlayerSpawnPoint>("SPAWN_POINT")) point->FlagState = 0;
    state.flagCount = ShowFlags();
    return state.flagCount > 0;
}

void SecureTheFlagGame::Run(float dt) {
    // The matchOver test stops a decided match from being scored again in the frames before the
    // flow reaches the winner state.
    if (!RunBase(dt) || !pGameInfo || state.matchOver) return;
    GameInfo& gi = *pGameInfo;
    const std::vector<STF_Flag*> flags = ObjModeMembers<STF_Flag>("STF_FLAG");
    // A flag whose owner is no team in play (the maps' neutral 2 in a
    // two-team match, -1) is unowned.
    auto ownerOf = [&](const STF_Flag* f) {
        // In team play the owner must be an active team, otherwise a slot with a registered
        // player. Anything else becomes -1, so flags that are all neutral never count as a common
        // owner.
        const int t = f->OwnerTeam;
        if (t < 0 || t >= GameInfo::kPlayers) return -1;
        return (gi.TeamPlay ? gi.TeamActive[t] != 0 : players[t].id != -1) ? t : -1;
    };
    // Keeps an owner only if every flag agrees: owners 1, 1, 1 give 1, while 1, 1, -1 gives -1.
    // Once it is -1 no later flag can bring it back, and no flags at all also gives -1.
    int owner = flags.empty() ? -1 : ownerOf(flags.front());
    for (STF_Flag* f : flags)
        if (ownerOf(f) != owner) owner = -1;
    if (owner >= 0) {
        gi.MatchWinner[owner] = 1;
        state.matchOver = 1;
        FlowTrace("every flag owned by team %d: it wins", owner);
        auto* p = dynamic_cast<ENTITYVEXADeathMatchMultiMainPlayer*>(SlotPlayer(owner));
        if (p && p->VictorySound) {
            p->Sound_Play(p->VictorySound, nullptr);
            FlowTrace("player %d: victory sound", owner);
        }
    }
    for (int t = 0; t < 2; ++t) {
        int owned = 0;
        // The comparison adds 1 for each flag owned by the team, so the score is recounted every
        // frame and falls again when a flag is lost.
        for (STF_Flag* f : flags) owned += f->OwnerTeam == t;
        gi.TeamScore[t] = owned;
        if (tracedScore[t] != owned) {
            tracedScore[t] = owned;
            FlowTrace("flags: team %d owns %d", t, owned);
        }
    }
    // A win by owning every flag comes first; the time limit is looked at only while the match is
    // still open.
    if (state.matchOver || state.clock < ObjModeFloat(kFlagTimeLimit)) return;
    int best = 0;
    bool any = false;
    for (int t = 0; t < GameInfo::kPlayers; ++t) {
        if (!gi.TeamActive[t]) continue;
        // `any` lets the first active team set the best score whatever its value; later teams must
        // beat it.
        if (!any || gi.TeamScore[t] > best) best = gi.TeamScore[t];
        any = true;
    }
    // A second pass is needed because the best score is known only after the first, and equal
    // scores share the win: 2 against 2 marks both teams.
    for (int t = 0; t < GameInfo::kPlayers; ++t)
        if (gi.TeamScore[t] == best) {
            gi.MatchWinner[t] = 1;
            FlowTrace("flag time limit: team %d wins with %d", t, best);
        }
    state.matchOver = 1;
}

// ---------------------------------------------------------------- hold the baby

HoldTheBabyGame::HoldTheBabyGame() {
    MathLib::Vec4f colour = ObjModeColour();
    const bool style = ObjModeByte(kBagMarkerStyle) != 0;
    OwnerGraphic = new GameHUDObjectOwnerGraphic(kIconTeddy, colour);
    Marker = new GameHUDMarker(kIconTeddy, style ? kIconTarget2 : nullptr, style ? kIconTarget3 : nullptr, colour);
    // Must be -1 and not 0, since 0 would name player 0 as the holder.
    state.objectiveHolder = -1;
    EnsureProp(false);
}

HoldTheBabyGame::~HoldTheBabyGame() {
    delete OwnerGraphic;
    delete Marker;
}

bool HoldTheBabyGame::SetUpProp() {
    const std::vector<HTB_Baby*> bags = ObjModeMembers<HTB_Baby>("HTB_BABY");
    if (bags.empty()) return false;
    // Only the first bag of the group is used; others are left as they are.
    BagId = bags.front()->id;
    ObjModeShow(bags.front(), true);
    MissionTrace("briefcase %d: shown", BagId);
    return true;
}

HTB_Baby* HoldTheBabyGame::Bag() const {
    return ObjModeEntity<HTB_Baby>(BagId);
}

// Called from Run when a living player comes within reach. Nothing is changed unless both the bag
// and the player are found, so a holder is never set without them.
void HoldTheBabyGame::PickUp(int slot) {
    HTB_Baby* bag = Bag();
    ENTITYVEXAPlayer* p = SlotPlayer(slot);
    if (!bag || !p) return;
    state.objectiveHolder = slot;
    MessageLineToAll(slot, 0, HoldingBagMessage);
    bag->TogglePickedUp(true);
    if (bag->CollectedSound) p->Sound_Play(bag->CollectedSound, nullptr);
    // The match's handicaps for the holder; other values apply nothing.
    switch (ObjModeByte(kBagHandicapMove)) {
    // The scales are assigned, not multiplied, so picking the bag up again gives 1.5 once more and
    // not 2.25.
    case 1: p->MovementScale = 1.5f; break;
    case 2: p->MovementScale = 0.5f; break;
    default: break;
    }
    switch (ObjModeByte(kBagHandicapTaken)) {
    case 1: p->DamageScale = 0.5f; break;
    case 2: p->MeleeDamageScale = 2.0f; break;
    case 3: p->DamageScale = 2.0f; break;
    case 4:
        p->WeaponDamageScale = 0.5f;
        p->MeleeDamageScale = 0.5f;
        break;
    default: break;
    }
    FlowTrace("bag picked up by player %d: damage %.1f, melee %.1f, weapon %.1f, movement %.1f", slot,
              static_cast<double>(p->DamageScale), static_cast<double>(p->MeleeDamageScale),
              static_cast<double>(p->WeaponDamageScale), static_cast<double>(p->MovementScale));
}

// Has two exclusive states. With a holder, the hold time grows and the bag follows; without one,
// the living players are tested for a pick-up. The holder branch returns early, so nobody can take
// the bag from a carrier; it comes free through the kill event.
void HoldTheBabyGame::Run(float dt) {
    if (!RunBase(dt) || !pGameInfo) return;
    HTB_Baby* bag = Bag();
    if (!bag) return;
    GameInfo& gi = *pGameInfo;
    const int h = state.objectiveHolder;
    if (h >= 0 && h < 4) {
        gi.MatchHoldTime[h] += dt;
        ObjModeTraceSeconds(lastSecondTraced, gi.MatchHoldTime[h], "player", h);
        if (ENTITYVEXAPlayer* p = SlotPlayer(h)) {
            bag->matrix.row[3] = p->matrix.row[3];
            bag->matrix.row[3].y += kBagCarryHeight;
        }
        const float target = ObjModeFloat(kBagHoldTarget);
        // Tested right after the time is added, so the win falls in the same frame, and the total
        // is cut back to the target.
        if (gi.MatchHoldTime[h] > target) {
            gi.MatchHoldTime[h] = target;
            gi.MatchWinner[h] = 1;
            state.matchOver = 1;
            FlowTrace("bag: player %d wins with %.0f s", h, static_cast<double>(target));
        }
        return;
    }
    const MathLib::Vec3f at = bag->matrix.row[3].Xyz();
    // Slots are tried in order and the search stops at the first pick-up, so when two players are
    // in reach in one frame the lower slot gets the bag.
    for (int s = 0; s < 4; ++s) {
        ENTITYVEXAPlayer* p = AlivePlayer(s);
        if (!p) continue;
        const MathLib::Vec3f d = p->matrix.row[3].Xyz() - at;
        // PickupRadius is compared with the squared distance in all three axes: a value of 900
        // reaches 30 units.
        if (d.x * d.x + d.y * d.y + d.z * d.z >= bag->PickupRadius) continue;
        PickUp(s);
        return;
    }
}

int HoldTheBabyGame::NotifyGameEvent(GameEventID_e event, void* value) {
    if (ObjModeFlowIn(*this, SS_WINNER)) return 0;
    const int h = state.objectiveHolder;
    // The event's value starts with the victim's entity id. Only the holder's own death drops the
    // bag, and the event is still passed on below, so the kill is handled by the deathmatch rules
    // as usual.
    if (event == GE_PLAYER_KILLED && value && h >= 0 && h < 4) {
        const int victim = *static_cast<const int*>(value);
        HTB_Baby* bag = Bag();
        ENTITYVEXAPlayer* p = SlotPlayer(h);
        if (bag && p && FindPlayerNum(victim) == h) {
            bag->matrix.row[3] = p->matrix.row[3];
            bag->matrix.row[3].y += kBagDropHeight;
            bag->TogglePickedUp(false);
            if (bag->DroppedSound) p->Sound_Play(bag->DroppedSound, nullptr);
            MessageLineToAll(h, 0, DroppedBagMessage);
            // Clearing the holder is what makes Run look for a pick-up again; `h` keeps the old
            // slot for the trace.
            state.objectiveHolder = -1;
            FlowTrace("bag dropped by player %d", h);
        }
    } else if (event == GE_HUD_PRE_RENDER && value && haveProp) {
        ENTITYVEXAPlayer* viewer = static_cast<const HudGameDummy::Record*>(value)->player;
        HTB_Baby* bag = Bag();
        if (viewer && bag) {
            // The holder sees the owner graphic in place of a marker over the bag they carry;
            // other viewers see the marker, whether the bag is carried or lying on the ground.
            if (FindPlayerNum(viewer->id) == h) OwnerGraphic->PreRender(viewer);
            else Marker->PreRender(viewer, bag);
        }
    } else if (event == GE_HUD_POST_RENDER && haveProp) {
        OwnerGraphic->PostRender();
        Marker->PostRender();
    }
    return ObjectiveModeGame::NotifyGameEvent(event, value);
}
