/*
 * Sets up the player a person controls, steps it frame by frame and hands back what it took from
 * the world when it leaves. FromSpawn or FromMap stores the raw block values first;
 * InitialiseEntityMembers then builds the working state from them, the profile and the
 * configuration, so it has to come later. The behaviour state Init adds the camera and gravity,
 * after which Stand only sleeps and Run does the work: movement, the base entity, then controls
 * and effects, and last the test for death. The entity's matrix, the crouch spring and the head
 * matrices are shared by the head, footstep, fall and search code, which read them as they stand
 * at the moment of the call.
 */
#include "game/player/Player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "FrontEnd/GameInfo.h"
#include "GameEntities/HEADERS/ThirdPersonPlayer.h"
#include "core/FileSystem.h"
#include "platform/host/Settings.h"
#include "GameEntities/HEADERS/Projectile.h"
#include "collision/Collision.h"
#include "collision/Response.h"
#include "core/DbgPrint.h"
#include "core/Input.h"
#include "game/ai/AIMath.h"
#include "game/ai/AINPC.h"
#include "game/ai/AITrace.h"
#include "game/flow/Game.h"
#include "GameEntities/HEADERS/Camera.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/SphereCollisionable.h"
#include "game/player/OrderWords.h"
#include "game/player/PlayerTrace.h"
#include "world/FadeManager.h"
#include "world/MotionBlur.h"
#include "world/PersistData.h"
#include "world/Shake.h"
#include "world/World.h"
#include "world/WorldManagers.h"
#include "world/WorldEntities.h"


float ENTITYVEXAPlayer::GrenadeDropAngle = 35.0f;
float ENTITYVEXAPlayer::ComplianceThreshold = 0.9f;
float ENTITYVEXAPlayer::ComplianceTimeout = 0.3333f;
float ENTITYVEXAPlayer::TargetAidLook = 0.25f;
float ENTITYVEXAPlayer::TargetAidStrafe = 0.75f;
float ENTITYVEXAPlayer::TargetAidAuto[2] = {0.991f, 0.966f};
float ENTITYVEXAPlayer::OrdersAutoDisplayDelay = 0.2f;
float ENTITYVEXAPlayer::GRENADE_SPEED = 2100.0f;
const char* ENTITYVEXAPlayer::FormationControllerClass = "PlayerFormationController";
// Read once, in Init. InitialiseEntityMembers turns gravity off whatever this says, so a player
// stays where it was put until its first behaviour state runs.
bool ENTITYVEXAPlayer::GravityOnInit = true;

// The array size comes from kPlayerSounds, not from the list: a name added here needs the constant
// raised too, and a name removed without lowering it leaves a null pointer at the end.
const char* const ENTITYVEXAPlayer::PlayerSoundsFilenames[kPlayerSounds] = {
    "Sfx\\Weapons\\Assault_Rifle_cock.wav",
    "Sfx\\Weapons\\Assault_Rifle_loadclip.wav",
    "Sfx\\Weapons\\Assault_Rifle_removeclip.wav",
    "Sfx\\Weapons\\Pistol_Silenced_cock.wav",
    "Sfx\\Weapons\\Pistol_Silenced_loadclip.wav",
    "Sfx\\Weapons\\Pistol_Silenced_removeclip.wav",
    "Sfx\\Weapons\\Franchi-Spas\\Franchi_SPAS12_Cock.wav",
    "Sfx\\Weapons\\Franchi-Spas\\Franchi_SPAS12_Load.wav",
    "Sfx\\Weapons\\HK-PDW-Submachine\\H&K_PDW_SubMG_Cock.wav",
    "Sfx\\Weapons\\HK-PDW-Submachine\\H&K_PDW_SubMG_Load.wav",
    "Sfx\\Weapons\\HK-PDW-Submachine\\H&K_PDW_SubMG_Unload.wav",
    "Sfx\\Weapons\\Walther\\Walther_WA2000_Cock.wav",
    "Sfx\\Weapons\\Walther\\Walther_WA2000_Load.wav",
    "Sfx\\Weapons\\Walther\\Walther_WA2000_Unload.wav",
    "Sfx\\Weapons\\out-of-dynamic.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_006.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_007.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_008.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_009.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_010.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_011.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_012.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\TOLVARD\\GENERIC_TOLVARD_013.wav",
    "Sfx\\Strat-specific\\MainPlayer\\cough1.wav",
    "Sfx\\Strat-specific\\MainPlayer\\cough2.wav",
    "Sfx\\Strat-specific\\MainPlayer\\cough3.wav",
    "Sfx\\Weapons\\Diff-ammo\\g36\\armour.wav",
    "Sfx\\Weapons\\Diff-ammo\\g36\\tracer.wav",
    "Sfx\\Weapons\\Diff-ammo\\pdw\\magnum.wav",
    "Sfx\\Weapons\\Diff-ammo\\pdw\\tracer.wav",
    "Sfx\\Strat-specific\\MainPlayer\\Sniper\\breathe01.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\SNIPER\\GENERIC_SNIPER_080.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\SNIPER\\GENERIC_SNIPER_081.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\SNIPER\\GENERIC_SNIPER_082.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\SNIPER\\GENERIC_SNIPER_083.wav",
    "localised\\english\\00-00_GENERIC_DIALOGUES\\SNIPER\\GENERIC_SNIPER_084.wav",
    "Sfx\\Strat-specific\\MainPlayer\\Sniper\\cough01.wav",
    "Sfx\\Strat-specific\\MainPlayer\\Sniper\\cough02.wav",
    "Sfx\\Strat-specific\\MainPlayer\\Sniper\\cough03.wav",
};

namespace {

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters.
// The shifts are done unsigned because a top byte of 0x80 or more would otherwise be shifted into
// the sign bit. Bytes 2C 01 00 00 give 300. The caller must make sure four bytes are there.
std::int32_t PlayerReadLE32(const unsigned char* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

// Takes the same four bytes as a bit pattern and copies them into a float; memcpy avoids the
// undefined behaviour of reading an integer through a float pointer. Bytes 00 00 80 3F give 1.0.
float PlayerReadLEFloat(const unsigned char* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(PlayerReadLE32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A character type from map or spawn data: an unknown one is read as the
// leader (2), with a message.
AGENT KnownType(int type) {
    // The range test relies on the agent types being consecutive numbers from AGENT_SNIPER to
    // AGENT_LEADER; a type numbered outside that span would be turned into the leader here.
    if (type >= AGENT_SNIPER && type <= AGENT_LEADER) return static_cast<AGENT>(type);
    DbgPrint("ERROR: ENTITYVEXAPlayer::SetPlayerType: Unknown player type.\n");
    return AGENT_LEADER;
}

} // namespace

// Without game info the difficulty counts as 1, and a value other than 0 or 2 also ends in the
// default, so the result is always one of the three figures.
float PlayerMaxHealth() {
    switch (pGameInfo ? pGameInfo->Difficulty : 1) {
    case 0:
        return 1000.0f;
    case 2:
        return 300.0f;
    default:
        return 500.0f;
    }
}

// Both outputs are reset before anything is read, so a caller's reused block or vector keeps
// nothing from an earlier record. The two GetInstanceData calls are taken as successive blocks,
// first the values and then the ids, so their order must not change.
void ReadPlayerMapBlocks(PersistData* record, PlayerMapBlock& block, std::vector<int>& squad) {
    block = PlayerMapBlock{};
    squad.clear();
    int size = 0;
    const unsigned char* p = record ? record->GetInstanceData(size) : nullptr;
    if (!p) {
        DbgPrint("WARNING: player map record without its data block: no squad, player 0, leader\n");
        PlayerTrace("map record without its data block: no squad, player 0, leader");
        return;
    }
    // Copy what the block holds, at most its 32 bytes, field by field.
    const int n = std::min(size, PlayerMapBlock::kBytes);
    // A field is read only when all four of its bytes are present. With a 14-byte block, offset 8
    // passes (12 <= 14) and offset 12 does not (16 > 14), so ForwardSpeed and the fields after it
    // keep their defaults.
    auto has = [n](int offset) { return offset + 4 <= n; };
    if (has(0)) block.SquadCount = PlayerReadLE32(p);
    if (has(4)) block.PlayerNumber = PlayerReadLE32(p + 4);
    if (has(8)) block.LateralSpeed = PlayerReadLEFloat(p + 8);
    if (has(12)) block.ForwardSpeed = PlayerReadLEFloat(p + 12);
    if (has(16)) block.YawSpeed = PlayerReadLEFloat(p + 16);
    if (has(20)) block.InitialPlayerType = PlayerReadLE32(p + 20);
    if (has(24)) block.MapValue6 = PlayerReadLE32(p + 24);
    if (has(28)) block.MapValue7 = PlayerReadLE32(p + 28);
    // The number later indexes the active profiles and selects the pad, so it must be in range
    // before it leaves here.
    if (block.PlayerNumber < 0 || block.PlayerNumber > 3) {
        DbgPrint("WARNING: player map record names player %d; player 0 is used\n", block.PlayerNumber);
        block.PlayerNumber = 0;
    }
    // Only zero ends the reading here. A negative count goes on, is raised to 0 by the max below,
    // and so yields no ids, with a warning if the second block does hold some.
    if (block.SquadCount == 0) return;
    int idBytes = 0;
    const unsigned char* ids = record->GetInstanceData(idBytes);
    const int wanted = std::max(0, block.SquadCount);
    // Whole ids only: a block of 10 bytes holds 2, and the 2 bytes left over are ignored.
    const int present = ids ? idBytes / 4 : 0;
    if (wanted != present)
        DbgPrint("WARNING: player map record lists %d squad members, its block holds %d\n", block.SquadCount,
                 present);
    // The smaller count wins, so the loop never reads past the block. A count of 4 over a 12-byte
    // block warns and then takes 3 ids.
    for (int i = 0; i < std::min(wanted, present); ++i) squad.push_back(PlayerReadLE32(ids + 4 * i));
}

// ---------------------------------------------------------------- creation

ENTITYVEXAPlayer::ENTITYVEXAPlayer() {
    // The arguments are the current value, the target and the tension, as SetCrouching's use of
    // Init shows. The springs whose tension comes from the configuration are set later, in
    // InitialiseEntityMembers.
    HeadLeanSpring.Init(0.0f, 0.0f, 6.0f);
    ComplianceSpring.Init(0.0f, 1.0f, 15.0f);
    TranqSpring.Init(0.0f, 0.0f, 7.0f);
    InitHarm();
}

// Repeats the releases of RemoveMeFromWorld for a player destroyed without having been removed.
// The radio is given the address of ComplianceSpeechReady, a member of this object, so it has to
// let go of it before the memory is freed.
ENTITYVEXAPlayer::~ENTITYVEXAPlayer() {
    LeaveSlot();
    DeleteSweptCollision();
    ReleaseRumbles();
    DeleteFirstPersonModels();
    ReleaseHarm();
    if (theWorld)
        if (IRadioManager* radio = theWorld->GetRadioManager()) radio->WithdrawDoneFlag(&ComplianceSpeechReady);
    delete LastDamage;
}

// The reads take values off the block in sequence, so their order is the layout: the same eight
// fields as PlayerMapBlock. A player without spawn data keeps the values from the class
// declaration. A squad count is stored but no formation controller is made, since the member ids
// come only with a map record.
void ENTITYVEXAPlayer::FromSpawn(int parentId, SpawnData* block) {
    ENTITYanimatedsentient::FromSpawn(parentId, block);
    if (block && block->HasData()) {
        SquadCount = block->ReadSpawnBlockINT();
        PlayerNumber = block->ReadSpawnBlockINT();
        LateralSpeed = block->ReadSpawnBlockFLOAT();
        ForwardSpeed = block->ReadSpawnBlockFLOAT();
        YawSpeed = block->ReadSpawnBlockFLOAT();
        InitialPlayerType = KnownType(block->ReadSpawnBlockINT());
        MapValue6 = block->ReadSpawnBlockINT();
        MapValue7 = block->ReadSpawnBlockINT();
        // Same 0-3 rule as the map path, here applied without a message.
        if (PlayerNumber < 0 || PlayerNumber > 3) PlayerNumber = 0;
    }
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "PLAYER");
}

// The map's squad reaches the formation controller from here, while the speeds read here last only
// until InitialiseEntityMembers puts the configuration's in their place. The character type passes
// through KnownType, so what is stored can be used as a type without another check.
void ENTITYVEXAPlayer::FromMap(PersistData* record, int index) {
    ENTITYanimatedsentient::FromMap(record, index);
    if (WorldEntities* w = EntityWorld()) w->WORLDAddToWorldGroup(id, "PLAYER");
    PlayerMapBlock block;
    std::vector<int> squad;
    ReadPlayerMapBlocks(record, block, squad);
    SquadCount = block.SquadCount;
    PlayerNumber = block.PlayerNumber;
    LateralSpeed = block.LateralSpeed;
    ForwardSpeed = block.ForwardSpeed;
    YawSpeed = block.YawSpeed;
    InitialPlayerType = KnownType(block.InitialPlayerType);
    MapValue6 = block.MapValue6;
    MapValue7 = block.MapValue7;
    // A negative count also gets here and makes a controller, which is then told of a squad with
    // no members.
    if (SquadCount != 0) SpawnFormationController(squad);
}

// Makes the controller as an entity that follows the player, then sends it the list in one
// message: the member count, then the ids. For three members that is 4 integers, hence the 1 +
// size when the message data is opened.
void ENTITYVEXAPlayer::SpawnFormationController(const std::vector<int>& squad) {
    WorldEntities* w = EntityWorld();
    if (!w) return;
    const int cls = w->ClassIDFromName(FormationControllerClass);
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    FormationControllerID = w->WORLDSpawnEntityAfterParent(cls, id, &spawn);
    // Without a controller there is no one to receive the list; FormationControllerID stays -1 and
    // no message data is opened.
    if (FormationControllerID == -1) return;
    packet* supplement = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&supplement, 1 + static_cast<int>(squad.size()))) return;
    // The add calls name no packet, they write to the one opened last. Nothing that opens another
    // message may run between the open and the close.
    MESSAGEPACKET::AddMessagePacketBlockINT(static_cast<int>(squad.size()));
    for (int member : squad) MESSAGEPACKET::AddMessagePacketBlockINT(member);
    w->WORLDSendMessage(id, OrderWords::MSG_FORMATION_SETUP, FormationControllerID, matrix.row[3].Xyz(), id,
                        supplement);
    // Closed only after the send, because the message is handed the packet itself.
    MESSAGEPACKET::CloseMessageData(supplement);
}

// The shake is owned by the player and also listed with the manager; ReleaseRumbles undoes both.
// Without a world or a shake manager the result is null, so users of the two members have to allow
// for that.
IShakeManager::IContinuousControllerShake* ENTITYVEXAPlayer::MakeRumble() {
    IShakeManager* shakes = theWorld ? theWorld->GetShakeManager() : nullptr;
    if (!shakes) return nullptr;
    auto* s = new ContinuousControllerShake(PlayerNumber, 0.0f, IShakeManager::SHAKE_FLAG_CONTROLLER);
    shakes->Add(s);
    return s;
}

// Sets each pointer to null once released, so the removal, the destructor and a new initialisation
// can all call it and the later ones find nothing left to do.
void ENTITYVEXAPlayer::ReleaseRumbles() {
    IShakeManager* shakes = theWorld ? theWorld->GetShakeManager() : nullptr;
    for (IShakeManager::IContinuousControllerShake** s : {&RecoilRumble, &GrenadeRumble}) {
        if (!*s) continue;
        // Released whether or not the manager still listed it: the player owns it.
        if (shakes) shakes->Remove(*s);
        (*s)->Release();
        *s = nullptr;
    }
}

// Turns the stored block values into a playable state. The step numbers in the comments do not run
// in sequence; the order of the statements is what counts. Later steps lean on earlier ones: the
// models need the weapons and the type, the crouch setting needs its tensions, and the last head
// matrices need the final position.
void ENTITYVEXAPlayer::InitialiseEntityMembers() {
    // 1. Type, base.
    EquipmentMenuShown = false;
    // The map's or spawn's choice is copied, not moved, so InitialPlayerType still holds the
    // starting type after PlayerType has changed.
    PlayerType = InitialPlayerType;
    ENTITYanimatedsentient::InitialiseEntityMembers();
    SetGravity(false);
    if (Game* game = Game::Instance()) {
        // Registration comes first because the slot number is looked up by the id just registered.
        game->RegisterPlayer(id);
        playerSlot = game->FindPlayerNum(id);
    }
    // 2. Loadout from the profile.
    // (Without a profile, the reset profile's choices: assault rifle,
    // pistol, flash-bangs, vibration on.)
    const Save_Data* profile = pGameInfo ? pGameInfo->ActiveProfile[PlayerNumber] : nullptr;
    // The weapon bytes are read as signed and the grenade byte as unsigned: a stored 0xFF becomes
    // weapon -1 but grenade type 255.
    const int primary = profile ? static_cast<std::int8_t>(profile->U8(SaveOffset::Equipment)) : 1;
    const int secondary = profile ? static_cast<std::int8_t>(profile->U8(SaveOffset::Equipment + 1)) : 0;
    const int grenades = profile ? profile->U8(SaveOffset::Equipment + 2) : 4;
    const bool vibration = profile ? profile->U8(SaveOffset::ControllerOption48) != 0 : true;
    Inventory.GetGrenades().SetType(grenades);
    Inventory.SetWeapons(primary, secondary);
    // Clears the change mark after the starting weapons are put in, so the loadout is not taken
    // for a weapon switch.
    Inventory.SetActiveWeaponChanged(false);
    // 3. Character type and models.
    SetPlayerType(PlayerType);
    // Keeps the table of the type set first, which SetWeaponModel falls back on for a missing
    // model. It must therefore be stored before that call.
    DefaultWeaponModelNames = WeaponModelNames;
    SetWeaponModel();
    // 4. Head and view.
    WeaponKnock[0] = WeaponKnock[1] = 0.0f;
    HeadRoll = 0.0f;
    HeadLeanSpring.Init(0.0f, 0.0f, 6.0f);
    WeaponSwayMatrix = HeadLookMatrix = MathLib::Matrix::_identity;
    ZoomExitLateralLevel = 0.0f;
    DoorControlArmed = false;
    ViewPitch = 0.0f;
    // 5. Tuning (it replaces the map's speeds).
    const ConfigFile& c = g_ConfigFile;
    ForwardSpring.Init(0.0f, 0.0f, c.ForwardTension);
    LateralSpring.Init(0.0f, 0.0f, c.LateralTension);
    PitchSpring.Init(0.0f, 0.0f, c.PitchTension);
    YawSpring.Init(0.0f, 0.0f, c.YawTension);
    ZoomSpring.Init(0.0f, 0.0f, c.ZoomTension);
    ForwardSpeed = c.ForwardSpeed;
    LateralSpeed = c.LateralSpeed;
    YawSpeed = c.YawSpeed;
    PitchSpeed = c.PitchSpeed;
    ZoomSpeed = c.ZoomSpeed;
    CrouchTensionDown = c.CrouchTensionDown;
    CrouchTensionUp = c.CrouchTensionUp;
    // 170 is the standing eye height that DoHead puts on the head bone. The tension 7 is
    // short-lived: SetCrouching(0) below sets the spring up again with CrouchTensionDown, which is
    // why both crouch tensions are read from the configuration first.
    CrouchSpring.Init(170.0f, 170.0f, 7.0f);
    DampenLookStick = c.DampenLookStick == 1;
    WeaponForwardSpring.Init(0.0f, 0.0f, c.WeaponForwardTension);
    WeaponLateralSpring.Init(0.0f, 0.0f, c.WeaponLateralTension);
    WeaponPitchSpring.Init(0.0f, 0.0f, c.WeaponPitchTension);
    WeaponYawSpring.Init(0.0f, 0.0f, c.WeaponYawTension);
    WeaponSlideForward = c.WeaponSlideForward;
    WeaponSlideBackward = c.WeaponSlideBackward;
    WeaponSlideLeft = c.WeaponSlideLeft;
    WeaponSlideRight = c.WeaponSlideRight;
    WeaponTurnUp = c.WeaponTurnUp;
    WeaponTurnDown = c.WeaponTurnDown;
    WeaponTurnLeft = c.WeaponTurnLeft;
    WeaponTurnRight = c.WeaponTurnRight;
    // 6.
    SetCrouching(0);
    SetZooming(0);
    ClearForceZooming();
    // 7. Scope sway, heartbeat, compliance speech.
    ZoomTiredness = 0.0f;
    ZoomTiringTime = c.ZoomTiringTime;
    ZoomRecoveryTime = c.ZoomRecoveryTime;
    ZoomWanderScaleMin = c.ZoomWanderScaleMin;
    ZoomWanderScaleMax = c.ZoomWanderScaleMax;
    ZoomWanderSpeedMin = c.ZoomWanderSpeedMin;
    ZoomWanderSpeedMax = c.ZoomWanderSpeedMax;
    ZoomWanderCrouchModifier = c.ZoomWanderCrouchModifier;
    Wander1 = Wander2 = Wander{};
    for (Spring* s : {&WanderSpeedSpring1, &WanderScaleSpring1, &WanderSpeedSpring2, &WanderScaleSpring2})
        s->Init(0.0f, 0.0f, 2.0f);
    HeartbeatTimer = 0.0f;
    HeartbeatShakeTimer = 0.2f;
    HeartbeatShake = 0.0f;
    HeartbeatSound = Sound_Load("Sfx\\Strat-specific\\MainPlayer\\Heartbeat01.wav");
    BreathPhase = 0.0f;
    ComplianceSpeechReady = true;
    // 8. The two pad shakes.
    ReleaseRumbles();
    // The old shakes are released just above, so initialising a second time does not lose track of
    // shakes the player still owns.
    RecoilRumble = MakeRumble();
    RecoilRumbleAmount = 0.0f;
    SustainedFireTimer = 0.0f;
    GrenadeRumble = MakeRumble();
    // 9.
    InYourFace = true;
    GrenadeBleepTimer = 0.0f;
    RetractionOffset = MathLib::Vec3f{0.0f, 0.0f, 0.0f};
    RetractionSpring.Init(0.0f, 0.0f, 5.0f);
    // 10. The gas mask and its shadow.
    MakeGasMaskModels();
    // 11.
    InitAim();
    InitOperable();
    // The arms' action map: the controls and movement ask for its actions,
    // which the arms model plays where it has their animations.
    InitialiseAnimationMaps();
    MoveAnimTimer = 0.0f;
    DebugFly = false;
    ViewFlags = 1;
    // 14.
    FootstepDistance = 0.0f;
    FootstepCount = 0;
    flagsB &= ~0x10u;
    FormationPoint = FormationPoint2 = MathLib::Vec3f{0.0f, 170.0f, 0.0f};
    DoHead(0.0f);
    SetBodyPositions(0.0f, 0.0f, 0.0f, 0.0f);
    SetTargetModifier();
    // 15. The player's own sounds (the heartbeat among them) carry 200 to
    // 5000 units.
    CurrentContextAction = 0;
    Sound_SetRange(200.0f, 5000.0f);
    // Until the developer menus set it, a development boot sets the world's
    // player-invulnerable flag with -worldvariable PlayerInvulnerable=1 (the
    // player is hurt but never dies); a disc boot never has it.
    if (theWorld && !use_cd && theWorld->GetVariable("PlayerInvulnerable")->GetValueInt() != 0)
        theWorld->flags |= WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE;
    // 16. The world groups.
    if (WorldEntities* w = EntityWorld()) {
        w->WORLDAddToWorldGroup(id, "WORLD_TARGETS");
        flagsA |= 0x400000u;
        w->WORLDAddToWorldGroup(id, "PLAYER");
    }
    // 17. The target controller (made after the player when its class exists).
    TargetControllerID = -1;
    if (WorldEntities* w = EntityWorld()) {
        SpawnData spawn;
        spawn.type = SPAWN_PARENT_MATRIX;
        TargetControllerID = w->WORLDSpawnEntityAfterParent(w->ClassIDFromName("TargetController"), id, &spawn);
    }
    // 19. The pad's vibration follows the profile.
    if (theWorld)
        if (IShakeManager* shakes = theWorld->GetShakeManager())
            shakes->SetShakerActive(PlayerNumber, vibration);
    // 20.
    DamageScale = MeleeDamageScale = WeaponDamageScale = MovementScale = 1.0f;
    // 13. The squad's health records and the player's own health.
    InitAgentMembers();
    SetTargetModifier();
    // 21, 23. The profile's upgrades, the restart point's place and the
    // restart loadout (single player).
    TakeRestartPointPlace();
    ApplyProfileLoadout();
    // 22.
    DamageListener = nullptr;
    GunFlare = nullptr;
    CameraID = -1;
    // 24. The screen fades in over 2 seconds.
    if (theWorld)
        if (IFadeManager* fades = theWorld->GetFadeManager()) {
            // A fade-out of length 0 darkens the screen at once; the 2-second fade-in then starts
            // from there. In the other order the screen would not open from black.
            fades->Do(IFadeManager::FADE_OUT, 0.0f, -1, nullptr);
            fades->Do(IFadeManager::FADE_IN, 2.0f, -1, nullptr);
        }
    // 25.
    LastPosition = matrix.row[3].Xyz();
    // LastPosition was taken only now, after TakeRestartPointPlace may have moved the player.
    // Taken earlier, CheckFalling could count the move to a lower restart point as a fast descent.
    Falling = false;
    FallFrames = 0;
    // The head and the arms (whose matrix places the collision) sit where
    // the player stands from the first collision pass on, before the first
    // position step: the eye goes back on the head (step 14's body pose
    // cleared it) as each frame's movement puts it.
    DoHead(0.0f);
    ComposeHeadMatrix();
    ComposeRenderMatrix();
    PlayerTrace("%d made: player %d, type %d, squad %d, weapons %d and %d", id, PlayerNumber,
                static_cast<int>(PlayerType), SquadCount, Inventory.GetWeapon(0).GetType(),
                Inventory.GetWeapon(1).GetType());
}

// Leaves the map's place untouched unless this is game type 0 with a current restart point that is
// already in the world. It has to run before LastPosition and the head matrices are set, since
// those are derived from the matrix it replaces.
void ENTITYVEXAPlayer::TakeRestartPointPlace() {
    if (!pGameInfo || pGameInfo->GameType != 0 || !theWorld) return;
    IRestartManager* restart = theWorld->GetRestartManager();
    if (!restart) return;
    const int point = restart->GetCurrentRestartPoint();
    if (point == -1) return;
    // A level whose player comes before its restart points has none bound
    // yet: the player keeps the map's place rather than the world's origin.
    if (!restart->IsRestartPointBound(point)) {
        PlayerTrace("%d restart point %d not in the world yet: the map's place kept", id, point);
        return;
    }
    matrix = restart->GetRestartPointMatrix(point, PlayerType);
    SetPhysicRot(matrix);
    // DoFootstepUpdate measures from previousPosition. Left at the map's place, a shift of 300 by
    // 400 units would read as 500 units walked, enough for a footstep.
    previousPosition = matrix.row[3].Xyz();
    PlayerTrace("%d placed at restart point %d (%.0f, %.0f, %.0f)", id, point, static_cast<double>(matrix.row[3].x),
                static_cast<double>(matrix.row[3].y), static_cast<double>(matrix.row[3].z));
}

// ---------------------------------------------------------------- removal

void ENTITYVEXAPlayer::LeaveSlot() {
    // Called on removal and again by the destructor. The slot is forgotten even when there is no
    // Game to tell.
    if (Game* game = Game::Instance()) game->UnregisterPlayer(id);
    playerSlot = -1;
}

void ENTITYVEXAPlayer::RemoveMeFromWorld(bool fromOwnThread) {
    // The player's own holdings and world groups go first, while it is still an entity of the
    // world; the base class takes it out last.
    LeaveSlot();
    DeleteSweptCollision();
    ReleaseRumbles();
    DeleteFirstPersonModels();
    if (theWorld) theWorld->WORLDUnRegisterMySceneView(id);
    if (WorldEntities* w = EntityWorld()) {
        w->WORLDRemoveFromWorldGroup(id, "PLAYER");
        w->WORLDRemoveFromWorldGroup(id, "WORLD_TARGETS");
    }
    ENTITYanimatedsentient::RemoveMeFromWorld(fromOwnThread);
}

// ---------------------------------------------------------------- head and body

void ENTITYVEXAPlayer::DoHead(float lean) {
    // The spring gives the height and the lean bends the head sideways and slightly down. At
    // height 170, a lean of 0.5 gives x 35, y 165 and a roll of 2.5 degrees. The drop uses the
    // square, so -0.5 lowers the head just as much while x and the roll change sign.
    MathLib::Vec3f v{0.0f, CrouchSpring.GetCurrent(), 0.0f};
    if (lean != 0.0f) {
        v.x += 70.0f * lean;
        v.y -= 20.0f * lean * lean;
        HeadRoll = 5.0f * lean;
    } else {
        HeadRoll = 0.0f;
    }
    BoneSetTranslationModifier(0, v);
}

// The matrix starts as the entity's own, so it still holds a usable value if the bone lookup
// writes nothing; the lookup's result is not checked.
MathLib::Matrix ENTITYVEXAPlayer::GetHeadMatrix() {
    MathLib::Matrix m = matrix;
    GetBoneWorldTransform(0, m);
    return m;
}

// The head over the entity's matrix as it is now: a caller that moved the
// player earlier in the frame reads the moved head.
MathLib::Vec3f ENTITYVEXAPlayer::GetHeadPos() const {
    return HeadOver(matrix).row[3].Xyz();
}

MathLib::Vec3f ENTITYVEXAPlayer::GetHeadDirection() const {
    // Row 2 is the forward axis. It comes from the composed head, so it includes the pitch of the
    // look, unlike the flattened body facing used in NPCInFront.
    return HeadOver(matrix).row[2].Xyz();
}

bool ENTITYVEXAPlayer::IsInputForMainplayer() const {
    return theWorld && theWorld->IsInputForMainplayer();
}

void ENTITYVEXAPlayer::SetCrouching(int on) {
    Crouching = on;
    // Restarting the spring from its own current value and target changes only the tension, so the
    // eye does not jump when the stance flips partway: at 140 it goes on from 140. The target
    // height is not set here.
    CrouchSpring.Init(CrouchSpring.GetCurrent(), CrouchSpring.GetTarget(), on ? CrouchTensionUp : CrouchTensionDown);
}

Entity* ENTITYVEXAPlayer::GetThirdPersonPlayer() const {
    return ThirdPersonPlayerID == -1 ? nullptr : EntityFromWorld(ThirdPersonPlayerID);
}

MathLib::Vec3f ENTITYVEXAPlayer::GetWeaponPosition() const {
    return Inventory.GetWeaponPosition();
}

void ENTITYVEXAPlayer::DoFootstepUpdate() {
    // In the air nothing is added, but the distance gathered so far is kept for the landing. Only
    // x and z count, so height gained or lost on a slope does not hasten a step.
    if (!IsOnFloor()) return;
    const MathLib::Vec3f now = matrix.row[3].Xyz();
    const MathLib::Vec3f before = previousPosition;
    const float dx = now.x - before.x, dz = now.z - before.z;
    FootstepDistance += std::sqrt(dx * dx + dz * dz);
    if (!(FootstepDistance > 150.0f)) return;
    // The low bit of the counter alternates the feet: steps 0, 1, 2 give feet 0, 1, 0.
    const int foot = FootstepCount & 1;
    if (theWorld)
        if (IFootstepManager* steps = theWorld->GetFootstepManager())
            steps->PlayFootstepSoundOnEntity(this, static_cast<IFootstepManager::Foot>(foot));
    PlayerTrace("%d footstep %d (foot %d)", id, FootstepCount, foot);
    // Starts again from zero rather than subtracting 150, so the excess is dropped: 145 plus a
    // move of 10 gives a step, and the 5 over are lost.
    FootstepDistance = 0.0f;
    ++FootstepCount;
}

void ENTITYVEXAPlayer::CheckFalling() {
    const MathLib::Vec3f now = matrix.row[3].Xyz();
    const float dt = WorldFrameStep();
    // A frame without time says nothing about the speed.
    if (dt > 0.0f) {
        // Positive when moving down. A drop of 20 units in 1/60 second is 1200 units a second,
        // above the limit of 800.
        const float descent = (LastPosition.y - now.y) / dt;
        const bool was = Falling;
        if (descent > 800.0f) {
            ++FallFrames;
            // Needs 21 fast frames in a row, about 0.35 seconds at 60 frames a second; a single
            // slower frame starts the count again. The delay is counted in frames, so it lasts
            // longer at a lower frame rate.
            if (FallFrames >= 21) Falling = true;
        } else {
            FallFrames = 0;
            Falling = false;
        }
        if (Falling != was) PlayerTrace("%d falling %s", id, Falling ? "on" : "off");
    }
    LastPosition = now;
}

// ---------------------------------------------------------------- health

// Damage, death and respawn are in PlayerDamage.cpp.

// ---------------------------------------------------------------- the frame

bool ENTITYVEXAPlayer::InControl() {
    Game* game = Game::Instance();
    // A missing Game counts as permission, but a missing view does not: without one the player
    // neither moves nor reads its controls.
    const bool gameLets = !game || game->IsPlayerInControl();
    return gameLets && GetMyWorldSceneView() != nullptr;
}

void ENTITYVEXAPlayer::Run() {
    // The player's body is a humanoid's for collision: rays of group 0x20
    // (a civilian's line to a shouter, among others) pass it.
    if (model) model->SetIsHumanoidWRTCollision();
    // Dead: only the death sequence runs.
    if (ControlState == 10) {
        ProcessDeath();
        return;
    }
    // Runs even when the player has no control, and before movement and controls.
    UpdateOperable();
    // Asked once per frame, so movement before the base step and controls after it go by the same
    // answer even if the game's state changes in between.
    const bool inControl = InControl();
    if (inControl) Movement();
    ENTITYanimatedsentient::Run();
    ProcessMyMessages();
    if (inControl) {
        Controls();
        Inventory.Run(this);
        DoFootstepUpdate();
        // In gas: the mask becomes the context's equipment, and the player
        // is exposed unless wearing it.
        PlayerEquipment& equipment = Inventory.GetEquipment();
        // One test serves both uses below. Setting the context does not by itself protect: the
        // player is exposed until the active equipment is the gas mask.
        const bool inGas = IsInGas();
        if (inGas)
            equipment.SetContext(PlayerEquipment::GAS_MASK);
        else
            equipment.ClearContext(PlayerEquipment::GAS_MASK);
        ProcessCSGasEffects(inGas && equipment.GetActiveType() != PlayerEquipment::GAS_MASK);
        ProcessDamagedEffects();
        ProcessFlashbangEffects();
        ProcessTranqEffects();
        const float dt = WorldFrameStep();
        // The handle gets this frame's level before it decays, and RunMotionBlur below then sums
        // the handles. The level falls by 0.75 a second, so 0.3 is gone after 0.4 seconds.
        // RunMotionBlur makes the handles on first use, hence the null test.
        if (ExtraBlurHandle) ExtraBlurHandle->value = ExtraBlur;
        ExtraBlur = std::max(0.0f, ExtraBlur - 0.75f * dt);
        AutoAimSuppressTime = std::max(0.0f, AutoAimSuppressTime - dt);
        RunMotionBlur();
    }
    const bool invulnerable = theWorld && (theWorld->flags & WORLD_FLAG_DEBUG_PLAYER_INVULNERABLE);
    // Tested outside the control block, so a player can die while the game holds its controls. The
    // small margin treats a rounding remnant of health as none.
    if (!invulnerable && MyHealth() <= 0.001f) {
        if (LastDamage) {
            StartDeath(-1, LastDamage);
        } else {
            // Health can run out without a recorded damage; death then gets a default record, with
            // no source and team 255.
            const DamageInfo d;
            StartDeath(-1, &d);
        }
    }
}

MathLib::Matrix ENTITYVEXAPlayer::HeadOver(MathLib::Matrix const& body) const {
    // Roll, look and sway (whose translation is the eye offset) over the
    // entity's matrix.
    const MathLib::Matrix roll(0.0f, 0.0f, HeadRoll * kPlayerDegToRad, MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f});
    // Factors apply from left to right: the roll turns the head about its own axis, then come look
    // and sway, and the entity's matrix places the result in the world. Changing the order would
    // make the roll swing the eye around the body.
    return roll * HeadLookMatrix * WeaponSwayMatrix * body;
}

void ENTITYVEXAPlayer::ComposeHeadMatrix() {
    // HeadMatrix is a stored copy and goes stale when the player moves; GetHeadPos and
    // GetHeadDirection compute afresh instead.
    HeadMatrix = HeadOver(matrix);
}

// ---------------------------------------------------------------- the least strat

int ENTITYVEXAPlayer::Init() {
    // The test hook BRONDELS_CHEATS=1 enters the front end's cheat on a
    // development boot.
    if (!use_cd && platform::GetSettings().cheats) g_EnableCheats = true;
    SetWeaponModel();
    // The cast picks out the kind that has a gun flare; other players skip this step.
    if (auto* leader = dynamic_cast<ENTITYVEXAMainPlayer*>(this)) leader->SpawnGunFlare();
    SpawnCamera();
    // The player stands on its arms model's foot point from here on.
    if (GravityOnInit) SetGravity(true);
    // 1 is Stand's number in the table of Despatch, so this result leads on to Stand.
    return 1;
}

void ENTITYVEXAPlayer::SpawnCamera() {
    WorldEntities* w = EntityWorld();
    // One camera per player: with an id already stored, a second call does nothing.
    if (!w || cameraId != -1) return;
    // The camera's values: model value 0, the player kinds' field of view
    // (DefaultPlayerCamFOV, 53 degrees: the zoom views start from it and
    // scale the look by it), then follow the head 170 up and look 10000
    // ahead, all without smoothing.
    SpawnData spawn;
    spawn.type = SPAWN_PARENT_MATRIX;
    // 56 bytes is the exact sum of the writes below: two integers and four floats make 24, and two
    // vectors of 16 make 32. A further value needs a larger size here.
    if (spawn.MakeSpawnData(56)) {
        spawn.SetSpawnBlockINT(0);
        spawn.SetSpawnBlockFLOAT(DefaultPlayerCamFOV);
        spawn.SetSpawnBlockFLOAT(1.0f);
        spawn.SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 170.0f, 0.0f});
        spawn.SetSpawnBlockFLOAT(1.0f);
        spawn.SetSpawnBlockVECTOR(MathLib::Vec3f{0.0f, 0.0f, 10000.0f});
        spawn.SetSpawnBlockFLOAT(1.0f);
        spawn.SetSpawnBlockINT(-1);
    }
    const int made = w->WORLDSpawnEntityAfterParent(CameraFactoryBase.GetEntityID(), id, &spawn);
    // A failed spawn and an entity that is not a Camera both end as null, and then neither camera
    // id is set.
    auto* camera = dynamic_cast<Camera*>(made != -1 ? w->GetEntityFromWorld(made) : nullptr);
    if (!camera) {
        DbgPrint("WARNING: player %d: no camera could be made; its view is not drawn\n", id);
        return;
    }
    cameraId = CameraID = made;
    const MathLib::Vec3f at = matrix.row[3].Xyz();
    // The first message names the player as the entity to follow, the second bone 0, the head bone
    // that DoHead moves, so crouching and leaning carry the view along.
    w->WORLDSendMessage(id, Camera::MSG_CAMERA_FOLLOW, made, at, id, nullptr);
    w->WORLDSendMessage(id, Camera::MSG_CAMERA_FOLLOW_BONE, made, at, 0, nullptr);
    w->WORLDSendMessage(id, Camera::MAKE_CAMERA_FOCUS, made, at, id, nullptr);
}

int ENTITYVEXAPlayer::Stand() {
    for (;;) {
        // A negative result means nobody asked for another state, so the loop sleeps again; zero
        // or more is the state to go to.
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ENTITYVEXAPlayer::Despatch(int state, bool isTrigger) {
    static int (ENTITYVEXAPlayer::*const kStates[])() = {
        &ENTITYVEXAPlayer::FlagScriptScheduleManager, &ENTITYVEXAPlayer::RunScript,
        &ENTITYVEXAPlayer::FlagScriptExecutionManager, &ENTITYVEXAPlayer::Init, &ENTITYVEXAPlayer::Stand};
    // The -3 is the state number of the first entry: the three script states are -3 to -1, Init is
    // 0 and Stand is 1. Inserting an entry renumbers those after it, including the 1 that Init
    // returns.
    DespatchStates(this, state, isTrigger, kStates, -3);
}

bool ENTITYVEXAPlayer::IsInGas() const {
    // The centre of the bounds inside a leak's gas, or a gas cloud's sphere
    // on the segment 10 units ahead along the horizontal facing.
    if (GasLeakManager* gas = GasLeakManager::GetFromWorld(theWorld)) {
        // The centre is added to the position without turning it, so it is taken as an offset
        // along the world's axes.
        MathLib::BBox3 bounds;
        MyBounds(bounds);
        if (gas->IsInGas(matrix.row[3].Xyz() + bounds.centre)) return true;
    }
    const MathLib::Vec3f from = matrix.row[3].Xyz();
    const MathLib::Vec3f to = from + FlattenAndNormalise(matrix.row[2].Xyz()) * 10.0f;
    return SphereCollisionable::IsBlocking(from, to, collisionId, 0x800, 0x1b);
}

// ---------------------------------------------------------------- the pad

int ENTITYVEXAPlayer::NPCInFront() const {
    // Goes through the active entities and keeps the nearest that passes. No line of sight is
    // tested, so an NPC behind a wall can be the answer.
    WorldEntities* w = EntityWorld();
    if (!w) return -1;
    std::vector<Entity*> all;
    w->GetActiveEntitiesFromWorld(all);
    const MathLib::Vec3f me = matrix.row[3].Xyz();
    const MathLib::Vec3f f = FlattenAndNormalise(matrix.row[2].Xyz());
    int best = -1;
    // Serves as range limit and as best so far: each match shrinks it, so later ones must be
    // nearer. At exactly 2000, or at an equal distance, the newcomer loses.
    float bestDistance = 2000.0f;
    for (Entity* e : all) {
        if (!dynamic_cast<ENTITYVEXAAINPC*>(e) || (e->flagsA & ENTITY_REMOVED)) continue;
        const MathLib::Vec3f d = e->matrix.row[3].Xyz() - me;
        const float len = d.Magnitude();
        // The distance includes height, but the angle is measured on the ground plane, so an NPC
        // on a floor above can qualify. The limit is cos 30 degrees, about 0.866: 1000 ahead and
        // 500 aside gives 0.894 and passes, 600 aside gives 0.857 and fails.
        if (!(len < bestDistance) || DotProduct(FlattenAndNormalise(d), f) < std::cos(0.5235988f)) continue;
        best = e->id;
        bestDistance = len;
    }
    return best;
}
