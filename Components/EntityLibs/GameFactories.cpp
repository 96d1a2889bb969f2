// The game's factory table: one factory per entity class, in the fixed order
// the level start registers them. Classes not yet on this build answer
// Create with null and a message; their name, base class, version and
// parameter count are already those of the class, so the table's ids hold.
#include "Components/EntityLibs/EntityFactory.h"
#include "Components/EntityLibs/Router.h"
#include "core/DbgPrint.h"

namespace {
// The factory of a class that is not on this build yet.
class PendingClassFactory : public NamedEntityFactory {
public:
    using NamedEntityFactory::NamedEntityFactory;
    Entity* Create() const override {
        DbgPrint("ERROR: %s: entity class not available on this build\n", GetName());
        return nullptr;
    }
};
} // namespace

#define PENDING_FACTORY(NAME, PARENT, VERSION, PARAMS)                                                                 \
    class NAME##Factory : public PendingClassFactory {                                                                 \
    public:                                                                                                            \
        constexpr NAME##Factory() : PendingClassFactory(#NAME, PARENT, VERSION, PARAMS) {}                             \
    };                                                                                                                 \
    constinit NAME##Factory NAME##FactoryBase;

PENDING_FACTORY(CarAmbulance, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(GenericScenery, "ENTITYsentient", 0, 0)
PENDING_FACTORY(Sound_MusicManager, "ENTITYsentient", 0, 1)
PENDING_FACTORY(TogglableModel, "ENTITYsentient", 0x137a, 1)
PENDING_FACTORY(DummyPosition, "ENTITYsentient", 0, 0)
PENDING_FACTORY(CarVan, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarVanBlue, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarVanBluelogo, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarVanSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarVanWhitelogo, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarTruck, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarTruckSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarStretchlimo, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarStretchlimoBlack, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarStretchlimoWhite, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarJeep, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarJeepBlue, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarJeepBurgundy, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarJeepSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarExecutive, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarExecutiveBlack, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarExecutiveGreen, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarExecutiveLightblue, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarExecutiveSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarHatchback, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarHatchbackBlack, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarHatchbackBlue, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarHatchbackRed, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarHatchbackSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloon, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloonBlack, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloonBlue, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloonGreen, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloonRed, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(CarSaloonSilver, "ENTITYVEXACar", 0x8c6, 0)
PENDING_FACTORY(GenericRandomCycleScenery, "ENTITYanimatedsentient", 0x211ce, 1)
PENDING_FACTORY(CarComponent, "ENTITYsentient", 0x121e6, 1)
PENDING_FACTORY(EnvRumble, "ENTITYsentient", 0x35a090, 1)
PENDING_FACTORY(Telephone, "ENTITYVEXARockable", 0, 0)
PENDING_FACTORY(Sound_BBoxSource, "ENTITYsentient", 0x1210dfdf, 1)
PENDING_FACTORY(DestructableFireExtinguisher, "ENTITYanimatedsentient", 0, 0)
PENDING_FACTORY(GenericAnimatedScenery, "ENTITYanimatedsentient", 0x202b, 1)
PENDING_FACTORY(DestructableCup, "ENTITYsentient", 0x1c8, 1)
PENDING_FACTORY(Sound_CameraSource, "ENTITYsentient", 0xdd40c3, 1)
PENDING_FACTORY(SpinningDebris, "ENTITYsentient", static_cast<int>(0xf80241a0), 1)
PENDING_FACTORY(GenericDestructable, "ENTITYanimatedsentient", 0xfd02, 1)
PENDING_FACTORY(Fogger, "ENTITYsentient", 0xa76f5fc, 1)
PENDING_FACTORY(AlarmSpeaker, "ENTITYanimatedsentient", static_cast<int>(0xd5485064), 1)
PENDING_FACTORY(SimpleSmokeEmitter, "ENTITYsentient", static_cast<int>(0xff05b54c), 1)
PENDING_FACTORY(SimpleSparksEmitter, "ENTITYsentient", static_cast<int>(0x9eb9d3c0), 1)
PENDING_FACTORY(SimpleWaterEmitter, "ENTITYsentient", 0x3f278, 1)
PENDING_FACTORY(WaterDrip, "ENTITYsentient", 0, 0)
PENDING_FACTORY(GlassPane, "ENTITYsentient", 0x64cd6b50, 1)
PENDING_FACTORY(DummyObject, "ENTITYsentient", 0x4f58bfab, 1)
PENDING_FACTORY(Crate, "ENTITYsentient", 0x79cae810, 1)
PENDING_FACTORY(DestructableComputerConsole, "ENTITYsentient", 0, 0)
PENDING_FACTORY(DestructableWaterCooler, "ENTITYsentient", 0, 0)
PENDING_FACTORY(DestructableVendingMachine, "ENTITYsentient", 0x52a3, 1)
PENDING_FACTORY(Sound_PointSource, "ENTITYsentient", 0x414ed881, 1)
PENDING_FACTORY(Sound_ReverbSource, "Entity", 0xc53a7e, 1)
PENDING_FACTORY(PlantBig, "ENTITYVEXARockable", 0, 0)
PENDING_FACTORY(PlantMedium, "ENTITYVEXARockable", 0, 0)
PENDING_FACTORY(PlantSmall, "ENTITYVEXARockable", 0, 0)
#undef PENDING_FACTORY

// Classes of other folders.
extern EntityFactoryOf<class Mainplayer> MainplayerFactoryBase;
extern EntityFactoryOf<class MainPlayerSniper> MainPlayerSniperFactoryBase;
extern EntityFactoryOf<class MainPlayerTech> MainPlayerTechFactoryBase;
extern EntityFactoryOf<class MainPlayerLeader> MainPlayerLeaderFactoryBase;
extern EntityFactoryOf<class Camera> CameraFactoryBase;
extern EntityFactoryOf<class HKSL9SDCamera> HKSL9SDCameraFactoryBase;
extern EntityFactoryOf<class ThirdPersonGun> ThirdPersonGunFactoryBase;
extern EntityFactoryOf<class GunFlare> GunFlareFactoryBase;
extern EntityFactoryOf<class ThirdPersonPlayer> ThirdPersonPlayerFactoryBase;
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
extern EntityFactoryOf<class PolynomialParticleSystem> PolynomialParticleSystemFactoryBase;
extern EntityFactoryOf<class ParticleSystem> ParticleSystemFactoryBase;
extern EntityFactoryOf<class NewTestParticleSystem> NewTestParticleSystemFactoryBase;
extern EntityFactoryOf<class BlastDoors> BlastDoorsFactoryBase;
extern EntityFactoryOf<class Underground46MDoor> Underground46MDoorFactoryBase;
extern EntityFactoryOf<class Underground6MDoor> Underground6MDoorFactoryBase;
extern EntityFactoryOf<class UndergroundSpecialDoor> UndergroundSpecialDoorFactoryBase;
extern EntityFactoryOf<class RectanglePolygon> RectanglePolygonFactory;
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
extern EntityFactoryOf<class Gun> GunFactory;
extern EntityFactoryOf<class BulletGrenade> BulletGrenadeFactory;
extern EntityFactoryOf<class BULLET> BULLETFactoryBase;
extern EntityFactoryOf<class NPCSoundList> NPCSoundListFactoryBase;
extern EntityFactoryOf<class AnimPlayerTest> AnimPlayerTestFactoryBase;
extern EntityFactoryOf<class AnimPlayerTechOperate> AnimPlayerTechOperateFactoryBase;
// The mission entities.
extern EntityFactoryOf<class TechAgentDialogue> TechAgentDialogueFactoryBase;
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

namespace {
EntityFactory* const kAIFactories[] = {
    &TechAgentDialogueFactoryBase,
    &SniperAgentDialogueFactoryBase,
    &RectanglePolygonFactory,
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
    &BulletGrenadeFactory,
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
    &GunFactory,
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

int GetNumAIFactories() {
    return static_cast<int>(sizeof kAIFactories / sizeof kAIFactories[0]);
}

EntityFactory* GetAIFactory(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(GetNumAIFactories()) ? kAIFactories[i] : nullptr;
}
