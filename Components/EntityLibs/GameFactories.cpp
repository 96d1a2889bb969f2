// The game's factory table: one factory per entity class, in the fixed order
// the level start registers them. Classes not yet on this build answer
// Create with null and a message; their name, base class, version and
// parameter count are already those of the class, so the table's ids hold.
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Router.h"
#include "core/DbgPrint.h"
// The drop's factory is a class of its own (it also makes the drop's ray).
#include "GameEntities/HEADERS/AmbientEmitters.h"
// The furniture classes (their factories are declared with them).
#include "GameEntities/HEADERS/Cars.h"
#include "GameEntities/HEADERS/Destructibles.h"
#include "GameEntities/HEADERS/GlassPane.h"
#include "GameEntities/HEADERS/Rockable.h"

// Classes of other folders.
extern EntityFactoryOf<class Mainplayer> MainplayerFactoryBase;
// Writing "class" inside the template argument declares the class on the spot, so these lines need
// none of the class headers. An incomplete class is enough here, since this code only names the
// factory objects and takes their addresses; it does not create, size or delete an entity itself.
extern EntityFactoryOf<class MainPlayerSniper> MainPlayerSniperFactoryBase;
// Name and type must both agree with the object's definition. A wrong name fails at link time, but
// a wrong class in the template argument breaks the one-definition rule, which a linker need not
// report.
extern EntityFactoryOf<class MainPlayerTech> MainPlayerTechFactoryBase;
extern EntityFactoryOf<class MainPlayerLeader> MainPlayerLeaderFactoryBase;
// These declarations have to stay at global scope, outside the unnamed namespace that holds the
// table. Inside it they would name separate objects with internal linkage, and the real factories
// would not satisfy them.
extern EntityFactoryOf<class Camera> CameraFactoryBase;
extern EntityFactoryOf<class HKSL9SDCamera> HKSL9SDCameraFactoryBase;
// The order of these declarations has no effect on the table. This factory, GunFlare and
// ThirdPersonPlayer are declared in that order, yet they sit at positions 5, 7 and 6, so the lines
// here can be regrouped freely while those in the table cannot.
extern EntityFactoryOf<class ThirdPersonGun> ThirdPersonGunFactoryBase;
extern EntityFactoryOf<class GunFlare> GunFlareFactoryBase;
extern EntityFactoryOf<class ThirdPersonPlayer> ThirdPersonPlayerFactoryBase;
// The table takes the address of each factory declared here, which makes every one of them a
// required symbol. If the source that defines one is left out of the build, the link fails,
// instead of the class quietly going absent at run time.
extern EntityFactoryOf<class CoopMultiMainPlayer> CoopMultiMainPlayerFactoryBase;
extern EntityFactoryOf<class DeathMatchMultiMainPlayer> DeathMatchMultiMainPlayerFactoryBase;
extern EntityFactoryOf<class GenericDoor> GenericDoorFactoryBase;
extern EntityFactoryOf<class Lift> LiftFactoryBase;
extern EntityFactoryOf<class BreachCharge> BreachChargeFactoryBase;
extern EntityFactoryOf<class MainPlayerSwitch> MainPlayerSwitchFactoryBase;
extern EntityFactoryOf<class AirlockDoor> AirlockDoorFactoryBase;
extern EntityFactoryOf<class AirlockDoorHandle> AirlockDoorHandleFactoryBase;
extern EntityFactoryOf<class RefineryCourtyardDoor> RefineryCourtyardDoorFactoryBase;
extern EntityFactoryOf<class RefineryCourtyardControlPanel> RefineryCourtyardControlPanelFactoryBase;
extern EntityFactoryOf<class ShapedChargeExplosion> ShapedChargeExplosionFactoryBase;
// Similar names are still separate template instances with separate table entries: this one is at
// position 63, ParticleSystem at 8 and NewTestParticleSystem at 10.
extern EntityFactoryOf<class PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;
extern EntityFactoryOf<class ParticleSystem> ParticleSystemFactoryBase;
extern EntityFactoryOf<class Sound_MusicManager> Sound_MusicManagerFactoryBase;
extern EntityFactoryOf<class Sound_BBoxSource> Sound_BBoxSourceFactoryBase;
extern EntityFactoryOf<class Sound_CameraSource> Sound_CameraSourceFactoryBase;
extern EntityFactoryOf<class Sound_PointSource> Sound_PointSourceFactoryBase;
extern EntityFactoryOf<class Sound_ReverbSource> Sound_ReverbSourceFactoryBase;
extern EntityFactoryOf<class NewTestParticleSystem> NewTestParticleSystemFactoryBase;
extern EntityFactoryOf<class BlastDoors> BlastDoorsFactoryBase;
extern EntityFactoryOf<class Underground46MDoor> Underground46MDoorFactoryBase;
extern EntityFactoryOf<class Underground6MDoor> Underground6MDoorFactoryBase;
extern EntityFactoryOf<class UndergroundSpecialDoor> UndergroundSpecialDoorFactoryBase;
extern EntityFactoryOf<class RectanglePolygon> RectanglePolygonFactoryBase;
// Names that run together here do not run together in the table. NPC_Medic and NPC_Wounded are at
// 94 and 95, NPC_Civilian is at 102, and the ten gang and Brondel factories fill 139 to 148. An
// index must therefore not be worked out by counting on from a related class.
extern EntityFactoryOf<class NPC_Medic> NPC_MedicFactoryBase;
extern EntityFactoryOf<class NPC_Wounded> NPC_WoundedFactoryBase;
extern EntityFactoryOf<class NPC_Civilian> NPC_CivilianFactoryBase;
extern EntityFactoryOf<class NPC_StreetGang1> NPC_StreetGang1FactoryBase;
extern EntityFactoryOf<class NPC_StreetGang2> NPC_StreetGang2FactoryBase;
extern EntityFactoryOf<class NPC_StreetGang3> NPC_StreetGang3FactoryBase;
extern EntityFactoryOf<class NPC_StreetGang4> NPC_StreetGang4FactoryBase;
extern EntityFactoryOf<class NPC_DrugGang1> NPC_DrugGang1FactoryBase;
extern EntityFactoryOf<class NPC_DrugGang2> NPC_DrugGang2FactoryBase;
extern EntityFactoryOf<class NPC_DrugGang3> NPC_DrugGang3FactoryBase;
extern EntityFactoryOf<class NPC_Brondel1> NPC_Brondel1FactoryBase;
extern EntityFactoryOf<class NPC_Brondel2> NPC_Brondel2FactoryBase;
extern EntityFactoryOf<class NPC_Brondel3> NPC_Brondel3FactoryBase;
extern EntityFactoryOf<class Gun> GunFactoryBase;
extern EntityFactoryOf<class BulletGrenade> BulletGrenadeFactoryBase;
// The capitals are part of the name. Writing Bullet instead would declare a new, unrelated class
// and refer to a factory object under a name that the table does not use. Mainplayer, with its
// small p, needs the same care.
extern EntityFactoryOf<class BULLET> BULLETFactoryBase;
extern EntityFactoryOf<class NPCSoundList> NPCSoundListFactoryBase;
extern EntityFactoryOf<class AnimPlayerTest> AnimPlayerTestFactoryBase;
extern EntityFactoryOf<class AnimPlayerTechOperate> AnimPlayerTechOperateFactoryBase;
// The mission entities.
extern EntityFactoryOf<class TechAgentDialogue> TechAgentDialogueFactoryBase;
// The two dialogue factories open the table, TechAgentDialogue at 0 and this one at 1. Zero is
// thus an ordinary index, and a caller that needs a "no factory" value has to use something
// outside the range, such as -1.
extern EntityFactoryOf<class SniperAgentDialogue> SniperAgentDialogueFactoryBase;
extern EntityFactoryOf<class CountdownCounter> CountdownCounterFactoryBase;
extern EntityFactoryOf<class CoopWarehouseCrane> CoopWarehouseCraneFactoryBase;
extern EntityFactoryOf<class DrugBoatCrane> DrugBoatCraneFactoryBase;
extern EntityFactoryOf<class DrugBoatWarehouseCrane> DrugBoatWarehouseCraneFactoryBase;
extern EntityFactoryOf<class CountdownTimer> CountdownTimerFactoryBase;
extern EntityFactoryOf<class EnvScriptPlay_GameControl> EnvScriptPlay_GameControlFactoryBase;
extern EntityFactoryOf<class EnvScriptPlay_SoundControl> EnvScriptPlay_SoundControlFactoryBase;
extern EntityFactoryOf<class RestartPoint> RestartPointFactoryBase;
extern EntityFactoryOf<class FuseBox> FuseBoxFactoryBase;
extern EntityFactoryOf<class GasLeakManager> GasLeakManagerFactoryBase;
extern EntityFactoryOf<class GasLeak> GasLeakFactoryBase;
extern EntityFactoryOf<class BankHeistCopter> BankHeistCopterFactoryBase;
// The shared prefix carries no order: this factory is at position 106, while
// EnvScriptPlay_GameControl and EnvScriptPlay_SoundControl are at 22 and 23.
extern EntityFactoryOf<class EnvScriptPlay> EnvScriptPlayFactoryBase;
extern EntityFactoryOf<class OperatableCutscene> OperatableCutsceneFactoryBase;
extern EntityFactoryOf<class OperatableCutsceneOverlay> OperatableCutsceneOverlayFactoryBase;
extern EntityFactoryOf<class SatelliteDish> SatelliteDishFactoryBase;
extern EntityFactoryOf<class Explosives> ExplosivesFactoryBase;
extern EntityFactoryOf<class DocksCrane> DocksCraneFactoryBase;
extern EntityFactoryOf<class KOTH_Hill> KOTH_HillFactoryBase;
extern EntityFactoryOf<class STF_Flag> STF_FlagFactoryBase;
extern EntityFactoryOf<class PlayerSpawnPoint> PlayerSpawnPointFactoryBase;
extern EntityFactoryOf<class HTB_Baby> HTB_BabyFactoryBase;
extern EntityFactoryOf<class DM_HealthPoint> DM_HealthPointFactoryBase;
extern EntityFactoryOf<class DM_GrenadePickup> DM_GrenadePickupFactoryBase;
extern EntityFactoryOf<class GenericObjective> GenericObjectiveFactoryBase;
extern EntityFactoryOf<class PlayerTeleport> PlayerTeleportFactoryBase;
extern EntityFactoryOf<class BrondelAgent> BrondelAgentFactoryBase;
extern EntityFactoryOf<class BrondelEquipment> BrondelEquipmentFactoryBase;
extern EntityFactoryOf<class Mask> MaskFactoryBase;
extern EntityFactoryOf<class Glowstick> GlowstickFactoryBase;
extern EntityFactoryOf<class BulletShooter> BulletShooterFactoryBase;
extern EntityFactoryOf<class Shell> ShellFactoryBase;
extern EntityFactoryOf<class FormationControllerHelper> FormationControllerHelperFactoryBase;
extern EntityFactoryOf<class PlayerFormationController> PlayerFormationControllerFactoryBase;
extern EntityFactoryOf<class TargetController> TargetControllerFactoryBase;
extern EntityFactoryOf<class GenericButton> GenericButtonFactoryBase;
extern EntityFactoryOf<class HoldDownButton> HoldDownButtonFactoryBase;
extern EntityFactoryOf<class RefineryControlConsole> RefineryControlConsoleFactoryBase;
// Spelled Cctv here but CCTV in the camera and console names that follow. The two spellings are
// different identifiers to the compiler, so a search for one of them misses the other.
extern EntityFactoryOf<class CctvJunctionBox> CctvJunctionBoxFactoryBase;
extern EntityFactoryOf<class CCTVCamera> CCTVCameraFactoryBase;
extern EntityFactoryOf<class LockToParentBoneCamera> LockToParentBoneCameraFactoryBase;
extern EntityFactoryOf<class CCTVControlConsole> CCTVControlConsoleFactoryBase;
extern EntityFactoryOf<class MotionDetectorMine> MotionDetectorMineFactoryBase;
extern EntityFactoryOf<class EmpBomb> EmpBombFactoryBase;
extern EntityFactoryOf<class EmpLight> EmpLightFactoryBase;
extern EntityFactoryOf<class GenericBomb> GenericBombFactoryBase;
extern EntityFactoryOf<class UndergroundBomb> UndergroundBombFactoryBase;
extern EntityFactoryOf<class UndergroundTrain> UndergroundTrainFactoryBase;
extern EntityFactoryOf<class UndergroundTrainBridge> UndergroundTrainBridgeFactoryBase;
extern EntityFactoryOf<class Explosion> ExplosionFactoryBase;
extern EntityFactoryOf<class EmpExplosion> EmpExplosionFactoryBase;
extern EntityFactoryOf<class LightFlash> LightFlashFactoryBase;
extern EntityFactoryOf<class LightFittingTrigger> LightFittingTriggerFactoryBase;
extern EntityFactoryOf<class OnOperateDoEmergencyLights> OnOperateDoEmergencyLightsFactoryBase;
extern EntityFactoryOf<class SolidCollisionBlock> SolidCollisionBlockFactoryBase;
extern EntityFactoryOf<class SphereCollisionable> SphereCollisionableFactoryBase;
extern EntityFactoryOf<class LightFitting> LightFittingFactoryBase;

// The scenery and ambient emitters.
extern EntityFactoryOf<class SimpleSmokeEmitter> SimpleSmokeEmitterFactoryBase;
// An extern line only announces the object; it neither constructs it nor gives it storage.
// Construction belongs to the source that defines the factory, and its order relative to other
// sources' globals is not fixed by the language. Code that runs during static initialisation
// should therefore not call through the table.
extern EntityFactoryOf<class SimpleSparksEmitter> SimpleSparksEmitterFactoryBase;
extern EntityFactoryOf<class SimpleWaterEmitter> SimpleWaterEmitterFactoryBase;
extern EntityFactoryOf<class SpinningDebris> SpinningDebrisFactoryBase;
extern EntityFactoryOf<class DummyObject> DummyObjectFactoryBase;
extern EntityFactoryOf<class GenericAnimatedScenery> GenericAnimatedSceneryFactoryBase;
extern EntityFactoryOf<class Fogger> FoggerFactoryBase;
extern EntityFactoryOf<class GenericScenery> GenericSceneryFactoryBase;
extern EntityFactoryOf<class GenericRandomCycleScenery> GenericRandomCycleSceneryFactoryBase;
extern EntityFactoryOf<class TogglableModel> TogglableModelFactoryBase;
extern EntityFactoryOf<class DummyPosition> DummyPositionFactoryBase;
// Adding a class takes two edits: a declaration, here or in an included header, and an entry in
// the table. An entry without a declaration does not compile, but a declaration without an entry
// compiles and leaves the class out of reach of GetAIFactory.
extern EntityFactoryOf<class EnvRumble> EnvRumbleFactoryBase;

namespace {
// Each factory has its own type, so the table holds base pointers. That conversion needs the full
// definition of EntityFactoryOf, from the first include, even where the entity class is
// incomplete. The 171 entries are addresses of global objects, so none is null and the table owns
// nothing. A class's position is its index: inserting a line before Camera, now at 82, would move
// it to 83 and shift everything after it, while appending gives the new class 171 and leaves 0 to
// 170 alone.
EntityFactory* const kAIFactories[] = {
    &TechAgentDialogueFactoryBase,
    &SniperAgentDialogueFactoryBase,
    &RectanglePolygonFactoryBase,
    &CarAmbulanceFactoryBase,
    &CountdownCounterFactoryBase,
    &ThirdPersonGunFactoryBase,
    &ThirdPersonPlayerFactoryBase,
    &GunFlareFactoryBase,
    &ParticleSystemFactoryBase,
    &LightFittingTriggerFactoryBase,
    &NewTestParticleSystemFactoryBase,
    &GenericSceneryFactoryBase,
    &Sound_MusicManagerFactoryBase,
    &TogglableModelFactoryBase,
    &DummyPositionFactoryBase,
    &CoopWarehouseCraneFactoryBase,
    &HoldDownButtonFactoryBase,
    &DrugBoatCraneFactoryBase,
    &DrugBoatWarehouseCraneFactoryBase,
    &OnOperateDoEmergencyLightsFactoryBase,
    &CountdownTimerFactoryBase,
    &CctvJunctionBoxFactoryBase,
    &EnvScriptPlay_GameControlFactoryBase,
    &EnvScriptPlay_SoundControlFactoryBase,
    &SolidCollisionBlockFactoryBase,
    &LiftFactoryBase,
    &RestartPointFactoryBase,
    &RefineryCourtyardDoorFactoryBase,
    &RefineryCourtyardControlPanelFactoryBase,
    &SphereCollisionableFactoryBase,
    &CarVanFactoryBase,
    &CarVanBlueFactoryBase,
    &CarVanBluelogoFactoryBase,
    &CarVanSilverFactoryBase,
    &CarVanWhitelogoFactoryBase,
    &CarTruckFactoryBase,
    &CarTruckSilverFactoryBase,
    &CarStretchlimoFactoryBase,
    &CarStretchlimoBlackFactoryBase,
    &CarStretchlimoWhiteFactoryBase,
    &CarJeepFactoryBase,
    &CarJeepBlueFactoryBase,
    &CarJeepBurgundyFactoryBase,
    &CarJeepSilverFactoryBase,
    &CarExecutiveFactoryBase,
    &CarExecutiveBlackFactoryBase,
    &CarExecutiveGreenFactoryBase,
    &CarExecutiveLightblueFactoryBase,
    &CarExecutiveSilverFactoryBase,
    &CarHatchbackFactoryBase,
    &CarHatchbackBlackFactoryBase,
    &CarHatchbackBlueFactoryBase,
    &CarHatchbackRedFactoryBase,
    &CarHatchbackSilverFactoryBase,
    &CarSaloonFactoryBase,
    &CarSaloonBlackFactoryBase,
    &CarSaloonBlueFactoryBase,
    &CarSaloonGreenFactoryBase,
    &CarSaloonRedFactoryBase,
    &CarSaloonSilverFactoryBase,
    &GenericRandomCycleSceneryFactoryBase,
    &ShapedChargeExplosionFactoryBase,
    &LightFlashFactoryBase,
    &PolynomialParticleSystemFactoryBase,
    &CarComponentFactoryBase,
    &FuseBoxFactoryBase,
    &GenericBombFactoryBase,
    &UndergroundTrainBridgeFactoryBase,
    &EmpLightFactoryBase,
    &EmpBombFactoryBase,
    &EmpExplosionFactoryBase,
    &EnvRumbleFactoryBase,
    &UndergroundTrainFactoryBase,
    &GasLeakManagerFactoryBase,
    &Underground46MDoorFactoryBase,
    &Underground6MDoorFactoryBase,
    &UndergroundSpecialDoorFactoryBase,
    &UndergroundBombFactoryBase,
    &ExplosionFactoryBase,
    &DeathMatchMultiMainPlayerFactoryBase,
    &BrondelLevelRouterFactoryBase,
    &RoomRouterFactoryBase,
    &CameraFactoryBase,
    &HKSL9SDCameraFactoryBase,
    &BULLETFactoryBase,
    &GasLeakFactoryBase,
    &ShellFactoryBase,
    &BulletGrenadeFactoryBase,
    &GlowstickFactoryBase,
    &CoopMultiMainPlayerFactoryBase,
    &MainplayerFactoryBase,
    &BlastDoorsFactoryBase,
    &GenericDoorFactoryBase,
    &TelephoneFactoryBase,
    &NPC_MedicFactoryBase,
    &NPC_WoundedFactoryBase,
    &BankHeistCopterFactoryBase,
    &Sound_BBoxSourceFactoryBase,
    &DestructableFireExtinguisherFactoryBase,
    &GenericAnimatedSceneryFactoryBase,
    &DestructableCupFactoryBase,
    &Sound_CameraSourceFactoryBase,
    &NPC_CivilianFactoryBase,
    &RefineryControlConsoleFactoryBase,
    &SpinningDebrisFactoryBase,
    &LightFittingFactoryBase,
    &EnvScriptPlayFactoryBase,
    &OperatableCutsceneFactoryBase,
    &OperatableCutsceneOverlayFactoryBase,
    &CCTVCameraFactoryBase,
    &LockToParentBoneCameraFactoryBase,
    &CCTVControlConsoleFactoryBase,
    &GenericButtonFactoryBase,
    &GenericDestructableFactoryBase,
    &BulletShooterFactoryBase,
    &MotionDetectorMineFactoryBase,
    &FoggerFactoryBase,
    &AlarmSpeakerFactoryBase,
    &AirlockDoorFactoryBase,
    &AirlockDoorHandleFactoryBase,
    &SimpleSmokeEmitterFactoryBase,
    &SimpleSparksEmitterFactoryBase,
    &SimpleWaterEmitterFactoryBase,
    &WaterDripFactoryBase,
    &GunFactoryBase,
    &BrondelEquipmentFactoryBase,
    &MainPlayerSniperFactoryBase,
    &MainPlayerTechFactoryBase,
    &MainPlayerLeaderFactoryBase,
    &BrondelAgentFactoryBase,
    &BreachChargeFactoryBase,
    &MaskFactoryBase,
    &MainPlayerSwitchFactoryBase,
    &PlayerFormationControllerFactoryBase,
    &FormationControllerHelperFactoryBase,
    &TargetControllerFactoryBase,
    &GlassPaneFactoryBase,
    &DummyObjectFactoryBase,
    &CrateFactoryBase,
    &NPC_StreetGang1FactoryBase,
    &NPC_StreetGang2FactoryBase,
    &NPC_StreetGang3FactoryBase,
    &NPC_StreetGang4FactoryBase,
    &NPC_DrugGang1FactoryBase,
    &NPC_DrugGang2FactoryBase,
    &NPC_DrugGang3FactoryBase,
    &NPC_Brondel1FactoryBase,
    &NPC_Brondel2FactoryBase,
    &NPC_Brondel3FactoryBase,
    &NPCSoundListFactoryBase,
    &DestructableComputerConsoleFactoryBase,
    &DestructableWaterCoolerFactoryBase,
    &DestructableVendingMachineFactoryBase,
    &SatelliteDishFactoryBase,
    &ExplosivesFactoryBase,
    &Sound_PointSourceFactoryBase,
    &Sound_ReverbSourceFactoryBase,
    &PlantBigFactoryBase,
    &PlantMediumFactoryBase,
    &PlantSmallFactoryBase,
    &DocksCraneFactoryBase,
    &KOTH_HillFactoryBase,
    &STF_FlagFactoryBase,
    &PlayerSpawnPointFactoryBase,
    &HTB_BabyFactoryBase,
    &DM_HealthPointFactoryBase,
    &DM_GrenadePickupFactoryBase,
    &GenericObjectiveFactoryBase,
    &PlayerTeleportFactoryBase,
    &AnimPlayerTestFactoryBase,
    &AnimPlayerTechOperateFactoryBase,
};
} // namespace

// Derived from the array itself, so a new entry is counted without a second edit. With 8-byte
// pointers this is 1368 / 8 = 171. It works only where the array's full type is visible; on a
// plain pointer the same expression would give the wrong number.
int GetNumAIFactories() {
    return static_cast<int>(sizeof kAIFactories / sizeof kAIFactories[0]);
}

// One comparison covers both ends of the range, because a negative index becomes a huge unsigned
// value: -1 turns into 4294967295 with a 32-bit int and fails the test. Index 170 returns the
// AnimPlayerTechOperate factory and 171 returns null. As no entry is null, a null result means the
// index was out of range and nothing else. The pointer refers to a global object, so the caller
// must not delete it.
EntityFactory* GetAIFactory(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(GetNumAIFactories()) ? kAIFactories[i] : nullptr;
}
