// The game's factory table: one factory per entity class, in the fixed order
// the level start registers them. Classes not yet on this build answer
// Create with null and a message; their version and base ids are 0 until the
// class's own factory replaces the entry.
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

PENDING_FACTORY(TechAgentDialogue, "ENTITYsentient", 0, 0)
PENDING_FACTORY(SniperAgentDialogue, nullptr, 0, 0)
PENDING_FACTORY(RectanglePolygon, nullptr, 0, 0)
PENDING_FACTORY(CarAmbulance, nullptr, 0, 0)
PENDING_FACTORY(CountdownCounter, nullptr, 0, 0)
PENDING_FACTORY(ThirdPersonGun, nullptr, 0, 0)
PENDING_FACTORY(ThirdPersonPlayer, nullptr, 0, 0)
PENDING_FACTORY(GunFlare, nullptr, 0, 0)
PENDING_FACTORY(ParticleSystem, nullptr, 0, 0)
PENDING_FACTORY(LightFittingTrigger, nullptr, 0, 0)
PENDING_FACTORY(NewTestParticleSystem, nullptr, 0, 0)
PENDING_FACTORY(GenericScenery, nullptr, 0, 0)
PENDING_FACTORY(Sound_MusicManager, nullptr, 0, 0)
PENDING_FACTORY(TogglableModel, nullptr, 0, 0)
PENDING_FACTORY(DummyPosition, nullptr, 0, 0)
PENDING_FACTORY(CoopWarehouseCrane, nullptr, 0, 0)
PENDING_FACTORY(HoldDownButton, nullptr, 0, 0)
PENDING_FACTORY(DrugBoatCrane, nullptr, 0, 0)
PENDING_FACTORY(DrugBoatWarehouseCrane, nullptr, 0, 0)
PENDING_FACTORY(OnOperateDoEmergencyLights, nullptr, 0, 0)
PENDING_FACTORY(CountdownTimer, nullptr, 0, 0)
PENDING_FACTORY(CctvJunctionBox, nullptr, 0, 0)
PENDING_FACTORY(EnvScriptPlay_GameControl, nullptr, 0, 0)
PENDING_FACTORY(EnvScriptPlay_SoundControl, nullptr, 0, 0)
PENDING_FACTORY(SolidCollisionBlock, nullptr, 0, 0)
PENDING_FACTORY(Lift, "ENTITYanimatedsentient", 0x3043df67, 1)
PENDING_FACTORY(RestartPoint, nullptr, 0, 0)
PENDING_FACTORY(RefineryCourtyardDoor, nullptr, 0, 0)
PENDING_FACTORY(RefineryCourtyardControlPanel, nullptr, 0, 0)
PENDING_FACTORY(SphereCollisionable, nullptr, 0, 0)
PENDING_FACTORY(CarVan, nullptr, 0, 0)
PENDING_FACTORY(CarVanBlue, nullptr, 0, 0)
PENDING_FACTORY(CarVanBluelogo, nullptr, 0, 0)
PENDING_FACTORY(CarVanSilver, nullptr, 0, 0)
PENDING_FACTORY(CarVanWhitelogo, nullptr, 0, 0)
PENDING_FACTORY(CarTruck, nullptr, 0, 0)
PENDING_FACTORY(CarTruckSilver, nullptr, 0, 0)
PENDING_FACTORY(CarStretchlimo, nullptr, 0, 0)
PENDING_FACTORY(CarStretchlimoBlack, nullptr, 0, 0)
PENDING_FACTORY(CarStretchlimoWhite, nullptr, 0, 0)
PENDING_FACTORY(CarJeep, nullptr, 0, 0)
PENDING_FACTORY(CarJeepBlue, nullptr, 0, 0)
PENDING_FACTORY(CarJeepBurgundy, nullptr, 0, 0)
PENDING_FACTORY(CarJeepSilver, nullptr, 0, 0)
PENDING_FACTORY(CarExecutive, nullptr, 0, 0)
PENDING_FACTORY(CarExecutiveBlack, nullptr, 0, 0)
PENDING_FACTORY(CarExecutiveGreen, nullptr, 0, 0)
PENDING_FACTORY(CarExecutiveLightblue, nullptr, 0, 0)
PENDING_FACTORY(CarExecutiveSilver, nullptr, 0, 0)
PENDING_FACTORY(CarHatchback, nullptr, 0, 0)
PENDING_FACTORY(CarHatchbackBlack, nullptr, 0, 0)
PENDING_FACTORY(CarHatchbackBlue, nullptr, 0, 0)
PENDING_FACTORY(CarHatchbackRed, nullptr, 0, 0)
PENDING_FACTORY(CarHatchbackSilver, nullptr, 0, 0)
PENDING_FACTORY(CarSaloon, nullptr, 0, 0)
PENDING_FACTORY(CarSaloonBlack, nullptr, 0, 0)
PENDING_FACTORY(CarSaloonBlue, nullptr, 0, 0)
PENDING_FACTORY(CarSaloonGreen, nullptr, 0, 0)
PENDING_FACTORY(CarSaloonRed, nullptr, 0, 0)
PENDING_FACTORY(CarSaloonSilver, nullptr, 0, 0)
PENDING_FACTORY(GenericRandomCycleScenery, nullptr, 0, 0)
PENDING_FACTORY(ShapedChargeExplosion, nullptr, 0, 0)
PENDING_FACTORY(LightFlash, nullptr, 0, 0)
PENDING_FACTORY(PolynomialParticleSystem, nullptr, 0, 0)
PENDING_FACTORY(CarComponent, nullptr, 0, 0)
PENDING_FACTORY(FuseBox, nullptr, 0, 0)
PENDING_FACTORY(GenericBomb, nullptr, 0, 0)
PENDING_FACTORY(UndergroundTrainBridge, nullptr, 0, 0)
PENDING_FACTORY(EmpLight, nullptr, 0, 0)
PENDING_FACTORY(EmpBomb, nullptr, 0, 0)
PENDING_FACTORY(EmpExplosion, nullptr, 0, 0)
PENDING_FACTORY(EnvRumble, nullptr, 0, 0)
PENDING_FACTORY(UndergroundTrain, nullptr, 0, 0)
PENDING_FACTORY(GasLeakManager, nullptr, 0, 0)
PENDING_FACTORY(Underground46MDoor, nullptr, 0, 0)
PENDING_FACTORY(Underground6MDoor, nullptr, 0, 0)
PENDING_FACTORY(UndergroundSpecialDoor, nullptr, 0, 0)
PENDING_FACTORY(UndergroundBomb, nullptr, 0, 0)
PENDING_FACTORY(Explosion, nullptr, 0, 0)
PENDING_FACTORY(DeathMatchMultiMainPlayer, nullptr, 0, 0)
PENDING_FACTORY(Camera, "WorldCamera", static_cast<int>(0xa0d3328c), 1)
PENDING_FACTORY(HKSL9SDCamera, nullptr, 0, 0)
PENDING_FACTORY(BULLET, nullptr, 0, 0)
PENDING_FACTORY(GasLeak, nullptr, 0, 0)
PENDING_FACTORY(Shell, nullptr, 0, 0)
PENDING_FACTORY(BulletGrenade, nullptr, 0, 0)
PENDING_FACTORY(Glowstick, nullptr, 0, 0)
PENDING_FACTORY(CoopMultiMainPlayer, nullptr, 0, 0)
PENDING_FACTORY(Mainplayer, nullptr, 0, 0)
PENDING_FACTORY(BlastDoors, nullptr, 0, 0)
PENDING_FACTORY(GenericDoor, nullptr, 0, 0)
PENDING_FACTORY(Telephone, nullptr, 0, 0)
PENDING_FACTORY(NPC_Medic, nullptr, 0, 0)
PENDING_FACTORY(NPC_Wounded, nullptr, 0, 0)
PENDING_FACTORY(BankHeistCopter, nullptr, 0, 0)
PENDING_FACTORY(Sound_BBoxSource, nullptr, 0, 0)
PENDING_FACTORY(DestructableFireExtinguisher, nullptr, 0, 0)
PENDING_FACTORY(GenericAnimatedScenery, nullptr, 0, 0)
PENDING_FACTORY(DestructableCup, nullptr, 0, 0)
PENDING_FACTORY(Sound_CameraSource, nullptr, 0, 0)
PENDING_FACTORY(NPC_Civilian, nullptr, 0, 0)
PENDING_FACTORY(RefineryControlConsole, nullptr, 0, 0)
PENDING_FACTORY(SpinningDebris, nullptr, 0, 0)
PENDING_FACTORY(LightFitting, nullptr, 0, 0)
PENDING_FACTORY(EnvScriptPlay, nullptr, 0, 0)
PENDING_FACTORY(OperatableCutscene, nullptr, 0, 0)
PENDING_FACTORY(OperatableCutsceneOverlay, nullptr, 0, 0)
PENDING_FACTORY(CCTVCamera, nullptr, 0, 0)
PENDING_FACTORY(LockToParentBoneCamera, nullptr, 0, 0)
PENDING_FACTORY(CCTVControlConsole, nullptr, 0, 0)
PENDING_FACTORY(GenericButton, nullptr, 0, 0)
PENDING_FACTORY(GenericDestructable, nullptr, 0, 0)
PENDING_FACTORY(BulletShooter, nullptr, 0, 0)
PENDING_FACTORY(MotionDetectorMine, nullptr, 0, 0)
PENDING_FACTORY(Fogger, nullptr, 0, 0)
PENDING_FACTORY(AlarmSpeaker, nullptr, 0, 0)
PENDING_FACTORY(AirlockDoor, "ENTITYsentient", 0xdd3d45c, 1)
PENDING_FACTORY(AirlockDoorHandle, nullptr, 0, 0)
PENDING_FACTORY(SimpleSmokeEmitter, nullptr, 0, 0)
PENDING_FACTORY(SimpleSparksEmitter, nullptr, 0, 0)
PENDING_FACTORY(SimpleWaterEmitter, nullptr, 0, 0)
PENDING_FACTORY(WaterDrip, nullptr, 0, 0)
PENDING_FACTORY(Gun, nullptr, 0, 0)
PENDING_FACTORY(BrondelEquipment, nullptr, 0, 0)
PENDING_FACTORY(MainPlayerSniper, nullptr, 0, 0)
PENDING_FACTORY(MainPlayerTech, nullptr, 0, 0)
PENDING_FACTORY(MainPlayerLeader, nullptr, 0, 0)
PENDING_FACTORY(BrondelAgent, nullptr, 0, 0)
PENDING_FACTORY(BreachCharge, nullptr, 0, 0)
PENDING_FACTORY(Mask, nullptr, 0, 0)
PENDING_FACTORY(MainPlayerSwitch, nullptr, 0, 0)
PENDING_FACTORY(PlayerFormationController, nullptr, 0, 0)
PENDING_FACTORY(FormationControllerHelper, nullptr, 0, 0)
PENDING_FACTORY(TargetController, "Entity", 0, 0)
PENDING_FACTORY(GlassPane, nullptr, 0, 0)
PENDING_FACTORY(DummyObject, nullptr, 0, 0)
PENDING_FACTORY(Crate, nullptr, 0, 0)
PENDING_FACTORY(NPC_StreetGang1, nullptr, 0, 0)
PENDING_FACTORY(NPC_StreetGang2, nullptr, 0, 0)
PENDING_FACTORY(NPC_StreetGang3, nullptr, 0, 0)
PENDING_FACTORY(NPC_StreetGang4, nullptr, 0, 0)
PENDING_FACTORY(NPC_DrugGang1, nullptr, 0, 0)
PENDING_FACTORY(NPC_DrugGang2, nullptr, 0, 0)
PENDING_FACTORY(NPC_DrugGang3, nullptr, 0, 0)
PENDING_FACTORY(NPC_Brondel1, nullptr, 0, 0)
PENDING_FACTORY(NPC_Brondel2, nullptr, 0, 0)
PENDING_FACTORY(NPC_Brondel3, nullptr, 0, 0)
PENDING_FACTORY(NPCSoundList, nullptr, 0, 0)
PENDING_FACTORY(DestructableComputerConsole, nullptr, 0, 0)
PENDING_FACTORY(DestructableWaterCooler, nullptr, 0, 0)
PENDING_FACTORY(DestructableVendingMachine, nullptr, 0, 0)
PENDING_FACTORY(SatelliteDish, nullptr, 0, 0)
PENDING_FACTORY(Explosives, nullptr, 0, 0)
PENDING_FACTORY(Sound_PointSource, nullptr, 0, 0)
PENDING_FACTORY(Sound_ReverbSource, "Entity", 0xc53a7e, 1)
PENDING_FACTORY(PlantBig, nullptr, 0, 0)
PENDING_FACTORY(PlantMedium, nullptr, 0, 0)
PENDING_FACTORY(PlantSmall, nullptr, 0, 0)
PENDING_FACTORY(DocksCrane, nullptr, 0, 0)
PENDING_FACTORY(KOTH_Hill, nullptr, 0, 0)
PENDING_FACTORY(STF_Flag, nullptr, 0, 0)
PENDING_FACTORY(PlayerSpawnPoint, nullptr, 0, 0)
PENDING_FACTORY(HTB_Baby, nullptr, 0, 0)
PENDING_FACTORY(DM_HealthPoint, nullptr, 0, 0)
PENDING_FACTORY(DM_GrenadePickup, nullptr, 0, 0)
PENDING_FACTORY(GenericObjective, nullptr, 0, 0)
PENDING_FACTORY(PlayerTeleport, nullptr, 0, 0)
PENDING_FACTORY(AnimPlayerTest, nullptr, 0, 0)
PENDING_FACTORY(AnimPlayerTechOperate, nullptr, 0, 0)
#undef PENDING_FACTORY

namespace {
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

int GetNumAIFactories() {
    return static_cast<int>(sizeof kAIFactories / sizeof kAIFactories[0]);
}

EntityFactory* GetAIFactory(int i) {
    return static_cast<unsigned int>(i) < static_cast<unsigned int>(GetNumAIFactories()) ? kAIFactories[i] : nullptr;
}
