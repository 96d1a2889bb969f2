/*
 * Sets up the two multiplayer players on top of the base player and filters the blasts, messages
 * and damage that reach them. Setup runs the base first, then gives the player a HUD and a world
 * view; removal and the destructor both take the HUD away again. Damage passes through one
 * friendly-fire rule, fed by an option byte from player one's profile, before the base player
 * loses health. Blasts are polled from the explosion state rather than received as messages,
 * through a helper both kinds share.
 */
#include "game/player/MultiPlayerKinds.h"

#include <cmath>

#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/BulletGrenade.h"
#include "GameEntities/HEADERS/Explosion.h"
#include "game/flow/Game.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerTrace.h"
#include "hud/PlayerHudBuilders.h"
#include "hud/ScreenManager.h"
#include "world/SceneView.h"
#include "world/World.h"

namespace {

// This unit's copy of the HUD colour: (131, 145, 167, 255) / 255 x 1.5 in
// all four components.
const MathLib::Vec4f kMultiPlayerKindsHudColour =
    MathLib::Vec4f{131.0f, 145.0f, 167.0f, 255.0f} * (1.0f / 255.0f) * 1.5f;

// The profile byte player one's settings hold for the whole match.
int MultiPlayerOneByte(int offset) {
    // Without a profile the option reads 0, which is not the 1 that switches the friendly-fire
    // filter off, so the filter stays on.
    const Save_Data* p = MultiPlayerRules::ProfileOf(0);
    return p ? p->U8(offset) : 0;
}

// The damage record's team, 255 without a record.
int MultiPlayerSourceTeam(void const* damage) {
    // The 255 is a filler: DamageTaken passes damage without a record before it looks at any team.
    return damage ? static_cast<const DamageInfo*>(damage)->Team : 255;
}

// Asks the world for a view of the player's own and numbers it.
void MultiPlayerTakeView(ENTITYVEXAPlayer& player) {
    if (!theWorld) return;
    if (WorldSceneView* view = theWorld->WORLDGiveMeASceneView(player.id)) view->playerIndex = player.PlayerNumber;
}

// The HUD is returned even when there is no world to show it in, so the caller's pointer owns it
// either way.
BasicDialog* MultiPlayerShowHud(BasicDialog* hud) {
    if (hud && theWorld) theWorld->AddToScreenManager(hud, 0);
    return hud;
}

// The HUD leaves the screen manager before it is deleted, so stack 0 is not left holding a freed
// dialog. Taking the pointer by reference and nulling it makes a second call harmless, which
// matters because removal from the world and the destructor both come here.
void MultiPlayerDropHud(BasicDialog*& hud) {
    if (!hud) return;
    if (theWorld) theWorld->RemoveFromScreenManager(hud, 0);
    delete hud;
    hud = nullptr;
}

// Death in this frame's high-explosive blast (within half its reach, with
// nothing between): the blast's owner is credited.
void MultiPlayerHeExplosion(ENTITYVEXAPlayer& player) {
    // With no explosion about, the distance and obstruction test is skipped. IsInside then fills
    // in the place and owner that the death report passes on.
    if (!Explosion::Anywhere()) return;
    MathLib::Vec3f at{0.0f, 0.0f, 0.0f};
    int owner = -1;
    if (!Explosion::IsInside(&player, 0.5f, &at, &owner, nullptr)) return;
    // The test is repeated at each poll, so without this line a player already dying in a blast
    // could be reported dead again.
    if (player.ControlState == 10) return; // already dying
    PlayerTrace("%d HE death (owner %d)", player.id, owner);
    player.NotifyGameOfExplosionDeath(owner, at);
}

} // namespace

namespace MultiPlayerRules {

const Save_Data* ProfileOf(int playerNumber) {
    if (!pGameInfo || playerNumber < 0 || playerNumber >= GameInfo::kPlayers) return nullptr;
    return pGameInfo->ActiveProfile[playerNumber];
}

const char* CoopBodyModel(int byte183) {
    return kCoopBodyModels[byte183 >= 0 && byte183 < 4 ? byte183 : 0];
}

// The index follows the table's groups of four: byte 7 gives Drugcartel4_MP here, while the co-op
// table has only four entries and turns the same 7 into entry 0.
const char* DeathMatchBodyModel(int byte201) {
    return kDeathMatchBodyModels[byte201 >= 0 && byte201 < 16 ? byte201 : 0];
}

float StartingHealth(const Save_Data* playerOne) {
    const float h = playerOne ? playerOne->F32(SaveOffset::MpAgentOption) : 500.0f;
    // The finite test is needed beside the comparison because infinity is also above 0. A stored
    // 750 is kept; -1, NaN and infinity all become 500.
    return std::isfinite(h) && h > 0.0f ? h : 500.0f;
}

// The order of the tests matters: the option byte and a missing record pass the damage before
// teams are compared. With the byte at 0 in team play, source 2 against own team 2 is refused and
// source 3 passes; without team play, source 2 passes as well.
bool DamageTaken(bool competitive, int friendlyFireByte, bool teamPlay, bool hasRecord, int sourceTeam,
                 int ownTeam) {
    if (friendlyFireByte == 1 || !hasRecord) return true;
    if (!competitive) return sourceTeam != 4;
    return !teamPlay || sourceTeam != ownTeam;
}

} // namespace MultiPlayerRules

// ---------------------------------------------------------------- co-op

ENTITYVEXACoopMultiMainPlayer::~ENTITYVEXACoopMultiMainPlayer() {
    // Catches a player destroyed without having been removed from the world; after a removal the
    // HUD is already null and nothing happens.
    DeleteMultiHud();
}

void ENTITYVEXACoopMultiMainPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAPlayer::FromSpawn(parentId, block);
}

void ENTITYVEXACoopMultiMainPlayer::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAPlayer::FromMap(record, mapIndex);
}

void ENTITYVEXACoopMultiMainPlayer::InitialiseEntityMembers() {
    ENTITYVEXAPlayer::InitialiseEntityMembers();
    // The test for an existing HUD keeps a repeated setup from replacing, and so leaking, the one
    // already shown.
    if (!Hud) Hud = MultiPlayerShowHud(CreateCoopMultiMainPlayerHud(this));
    MultiPlayerTakeView(*this);
    PlayerTrace("%d co-op player %d: HUD %s, view %s", id, PlayerNumber, Hud ? "on stack 0" : "none",
                GetMyWorldSceneView() ? "own" : "none");
    (void)kMultiPlayerKindsHudColour;
}

void ENTITYVEXACoopMultiMainPlayer::DeleteMultiHud() {
    MultiPlayerDropHud(Hud);
}

void ENTITYVEXACoopMultiMainPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    // The HUD was built with a pointer to this player, so it goes before the base takes the player
    // out of the world.
    DeleteMultiHud();
    ENTITYVEXAPlayer::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYVEXACoopMultiMainPlayer::Run() {
    ENTITYVEXAPlayer::Run();
}

void ENTITYVEXACoopMultiMainPlayer::ProcessHeExplosion() {
    MultiPlayerHeExplosion(*this);
}

void ENTITYVEXACoopMultiMainPlayer::PollWorldMessage() {
    // Blasts come first because they need no message board; the early return below would otherwise
    // skip them.
    ProcessHeExplosion();
    WorldEntities* w = EntityWorld();
    if (!w || !w->GetMessageBoard()) return;
    if (w->WORLDLookForMessage(id, BulletGrenade::EVT_FLASHBANG, nullptr)) ProcessFlashBangExplosion();
    if (w->WORLDLookForMessage(id, PlayerEvents::EVT_SHAPED_CHARGE, nullptr)) ProcessShapedChargeExplosion();
}

void ENTITYVEXACoopMultiMainPlayer::DecrementHealth(float amount, void const* damage) {
    const int team = MultiPlayerSourceTeam(damage);
    // Co-op does not read the team-play flag or the own team, so false and 4 only fill the
    // parameters. A record with team 4 and an option byte other than 1 ends here with health
    // untouched.
    if (!MultiPlayerRules::DamageTaken(false, MultiPlayerOneByte(SaveOffset::CoopDamageOption), false, damage != nullptr,
                                       team, 4)) {
        PlayerTrace("%d friendly fire ignored (team %d)", id, team);
        return;
    }
    ENTITYVEXAPlayer::DecrementHealth(amount, damage);
}

// ---------------------------------------------------------------- competitive

ENTITYVEXADeathMatchMultiMainPlayer::~ENTITYVEXADeathMatchMultiMainPlayer() {
    DeleteMultiHud();
}

void ENTITYVEXADeathMatchMultiMainPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYVEXAPlayer::FromSpawn(parentId, block);
}

void ENTITYVEXADeathMatchMultiMainPlayer::FromMap(PersistData* record, int mapIndex) {
    ENTITYVEXAPlayer::FromMap(record, mapIndex);
}

int ENTITYVEXADeathMatchMultiMainPlayer::PlayerTeamIndex() const {
    // Without game information, or with a number outside the table, the player number itself
    // serves as the team, so players with different numbers count as different teams.
    if (!pGameInfo || PlayerNumber < 0 || PlayerNumber >= GameInfo::kPlayers) return PlayerNumber;
    return pGameInfo->PlayerTeam[PlayerNumber];
}

void ENTITYVEXADeathMatchMultiMainPlayer::InitialiseEntityMembers() {
    ENTITYVEXAPlayer::InitialiseEntityMembers();
    MultiPlayerTakeView(*this);
    if (!Hud) Hud = MultiPlayerShowHud(CreateDeathMatchMultiMainPlayerHud(this));
    Inventory.GoDynamic(false);
    VictorySound = Sound_Load(kVictorySoundName);
    PlayerTrace("%d deathmatch player %d (team %d): view %s, HUD %s", id, PlayerNumber, PlayerTeamIndex(),
                GetMyWorldSceneView() ? "own" : "none", Hud ? "on stack 0" : "none");
}

void ENTITYVEXADeathMatchMultiMainPlayer::DeleteMultiHud() {
    MultiPlayerDropHud(Hud);
}

void ENTITYVEXADeathMatchMultiMainPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    DeleteMultiHud();
    ENTITYVEXAPlayer::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYVEXADeathMatchMultiMainPlayer::Run() {
    ENTITYVEXAPlayer::Run();
}

void ENTITYVEXADeathMatchMultiMainPlayer::SetWeaponModel() {
    ENTITYVEXAPlayer::SetWeaponModel();
}

void ENTITYVEXADeathMatchMultiMainPlayer::ProcessHeExplosion() {
    MultiPlayerHeExplosion(*this);
}

void ENTITYVEXADeathMatchMultiMainPlayer::PollWorldMessage() {
    ProcessHeExplosion();
}

void ENTITYVEXADeathMatchMultiMainPlayer::DecrementHealth(float amount, void const* damage) {
    const int team = MultiPlayerSourceTeam(damage);
    // Team play needs game information; without it the mode counts as every player for himself and
    // a record's team is not held against it.
    const bool teamPlay = pGameInfo && pGameInfo->TeamPlay != 0;
    const int own = PlayerTeamIndex();
    if (!MultiPlayerRules::DamageTaken(true, MultiPlayerOneByte(SaveOffset::MpDamageOption), teamPlay, damage != nullptr,
                                       team, own)) {
        PlayerTrace("%d friendly fire ignored (team %d, own %d)", id, team, own);
        return;
    }
    // This condition limits only the trace to teams 0 to 3; the damage is applied whatever the
    // team.
    if (damage && team >= 0 && team < 4)
        PlayerTrace("%d fire taken (team %d, own %d%s)", id, team, own, teamPlay ? ", team play" : "");
    ENTITYVEXAPlayer::DecrementHealth(amount, damage);
}

void ENTITYVEXADeathMatchMultiMainPlayer::InitAgentMembers() {
    ENTITYVEXAPlayer::InitAgentMembers();
    // Player one's profile is read whatever this player's number, so all competitors start with
    // the same health. The base call comes first so that nothing it sets can overwrite these
    // values.
    const float h = MultiPlayerRules::StartingHealth(MultiPlayerRules::ProfileOf(0));
    SetHealth(h);
    for (int a = 0; a < 3; ++a) {
        SetAgentHealthMax(static_cast<AGENT>(a), h);
        SetAgentHealthCurrent(static_cast<AGENT>(a), h);
    }
}
