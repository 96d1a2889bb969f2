// What a player carries: two weapons, the grenades, the fire trigger, the
// vision and breathing equipment, three tools, the glow sticks it dropped,
// and the spring that moves the held weapon between its hold positions.
#pragma once

#include <vector>

#include "game/player/PlayerWeapon.h"
#include "game/player/Spring.h"

class ENTITYVEXAPlayer;
class AutoMotionBlur;

// Seconds from priming to the blast (3.0; the developer menu tunes it, never
// below 0.5).
extern float GRENADE_DETONATION_TIME;

class PlayerGrenades {
public:
    PlayerGrenades();
    // "Concussion", "EMP", "Smoke", "CS Gas", "Flashbang", "Breaching Charge",
    // "ERROR" for anything else.
    static const char* GetStringForType(int type);
    // One grenade fewer (when one is left) and the fuse starts.
    void Prime();
    void Run(ENTITYVEXAPlayer* player);
    void SetType(int type) { Type = type; }
    int GetType() const { return Type; }
    // Below 0 gives 0; above the maximum raises the maximum.
    void SetCount(int count);
    int GetCount() const { return Count; }
    int GetMax() const { return Max; }
    void SetTimer(float t) { Timer = t; }
    float GetTimer() const { return Timer; }
    float GetTimerAsRatio() const { return Timer / GRENADE_DETONATION_TIME; }
    // The grenade kind for the spawner: 1-4 for types 1-4, else 0.
    int GetEntityType() const { return Type >= 1 && Type <= 4 ? Type : 0; }
    // The maximum for a difficulty: 9, 7, 5 (7 outside 0-2).
    static int MaxForDifficulty(int difficulty);

    int Type = 4;
    int Count = 0;
    int Max = 0;
    float Timer = -1.0f;
};

class PlayerTrigger {
public:
    enum { PRESSED = 0x1, USED = 0x2 };
    void Run(ENTITYVEXAPlayer* player);
    // The same step on a given trigger value (Run reads control 12).
    void Update(float value);
    int GetFlags() const { return Flags; }
    void SetUsed() { Flags |= USED; }
    float GetTravel() const { return 0.01f; }
    void SetTravel(float) {}

    int Flags = 0;
};

class PlayerEquipment {
public:
    enum EquipmentType { NONE = -1, BINOCULARS = 0, GAS_MASK = 1, NIGHT_VISION = 2, GLOW_STICK = 3, CONTEXT = -2 };
    enum State { ENABLING = 0, ON = 1, DISABLING = 2, OFF = 3 };

    void Run(ENTITYVEXAPlayer* player);
    void Selected(EquipmentType type);
    int GetActiveType() const { return ActiveType; }
    void SetContext(EquipmentType type) { ContextType = type; }
    void ClearContext(EquipmentType type) {
        if (ContextType == type) ContextType = NONE;
    }
    int GetContext() const { return ContextType != NONE ? ContextType : LastType; }
    void RemoveEquipmentImmediate(ENTITYVEXAPlayer* player);

    void OnStartEnable(ENTITYVEXAPlayer* player);
    void OnStartDisable(ENTITYVEXAPlayer* player);
    void DoGasMask(ENTITYVEXAPlayer* player);
    void DoNightVision(ENTITYVEXAPlayer* player);
    void DoGlowStick(ENTITYVEXAPlayer* player);

    int ActiveType = NONE;
    int RequestedType = NONE;
    int ContextType = NONE;
    int LastType = NIGHT_VISION;
    int State = OFF;
    unsigned char TransitionDone = 0;
    float GasMaskTimer = 0.0f;
    // Written by the radio when the breathing line has ended.
    bool GasMaskSpeechReady = true;
    unsigned char NightVisionSoundPlayed = 0;
    AutoMotionBlur* NightVisionBlur = nullptr;
};

class PlayerInventory {
public:
    enum HoldKind { HOLD_STEALTH = 0, HOLD_DYNAMIC = 1, HOLD_AIM = 2, HOLD_MELEE = 3 };

    PlayerInventory();
    ~PlayerInventory();
    PlayerInventory(const PlayerInventory&) = delete;
    PlayerInventory& operator=(const PlayerInventory&) = delete;

    void Run(ENTITYVEXAPlayer* player);

    PlayerWeapon& GetActiveWeapon() { return Weapons[ActiveWeaponSlot & 1]; }
    const PlayerWeapon& GetActiveWeapon() const { return Weapons[ActiveWeaponSlot & 1]; }
    // Slot 0 the primary, slot 1 the secondary weapon.
    PlayerWeapon& GetWeapon(int slot) { return Weapons[slot & 1]; }
    const PlayerWeapon& GetWeapon(int slot) const { return Weapons[slot & 1]; }
    bool IsActiveWeaponPrimary() const { return ActiveWeaponSlot == 0; }
    void ToggleActiveWeapon();
    // 0 or 1; others are ignored.
    void SetActiveWeaponSlot(int slot);
    int GetActiveWeaponSlot() const { return ActiveWeaponSlot; }
    void SetActiveWeaponChanged(bool changed) { ActiveWeaponChanged = changed ? 1 : 0; }
    bool GetActiveWeaponChanged() const { return ActiveWeaponChanged != 0; }
    PlayerGrenades& GetGrenades() { return Grenades; }
    const PlayerGrenades& GetGrenades() const { return Grenades; }
    PlayerTrigger& GetTrigger() { return Trigger; }
    PlayerEquipment& GetEquipment() { return Equipment; }
    const PlayerEquipment& GetEquipment() const { return Equipment; }
    void SetLockPick(bool on) { LockPick = on; }
    void SetHackDevice(bool on) { HackDevice = on; }
    void SetExplosives(bool on) { Explosives = on; }
    bool HasLockPick() const { return LockPick; }
    bool HasHackDevice() const { return HackDevice; }
    bool HasExplosives() const { return Explosives; }
    bool HasBreachingCharges() const { return Grenades.GetType() == 5; }
    // Each slot whose weapon type differs takes the new one, full, with its
    // upgrades (the profile's in single player, none otherwise); a changed
    // secondary is made non-lethal.
    void SetWeapons(int primary, int secondary);
    void GoDynamic(bool snap);
    void GoStealth(bool snap);
    bool IsStealth() const { return Stealth != 0; }
    MathLib::Vec3f GetWeaponPosition() const { return WeaponPositionSpring.Current; }
    int GetHoldKind() const { return HoldKind; }
    float GetDynamicTimer() const { return DynamicTimer; }
    void AddGlowStick(int id);
    const std::vector<int>& GetGlowSticks() const { return GlowSticks; }

    // ---- members, in order ----
    PlayerGrenades Grenades;
    PlayerWeapon Weapons[2];
    PlayerTrigger Trigger;
    PlayerEquipment Equipment;
    int ActiveWeaponSlot = 0;
    SpringVec3f WeaponPositionSpring;
    int HoldKind = HOLD_STEALTH;
    float DynamicTimer = -1.0f;
    unsigned char Stealth = 1;
    bool LockPick = false, HackDevice = false, Explosives = false;
    unsigned char ActiveWeaponChanged = 0;
    std::vector<int> GlowSticks;
    int MaxGlowSticks = 10;

private:
    void SnapToHold();
};
