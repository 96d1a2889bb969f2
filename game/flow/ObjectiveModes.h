// The objective match modes, each built on the deathmatch rules around one
// kind of map prop: king of the hill (hold the active hill), secure the flag
// (own every flag) and hold the baby (carry the bag). They keep the
// deathmatch statistics, death messages and placing, add their own win rule,
// and send a dead player through the equipment choice to the respawn wait.
#pragma once

#include "game/flow/GameStates/DeathMatchStates.h"
#include "game/flow/MultiPlayerGame.h"

class GameHUDObjectOwnerGraphic;
class HTB_Baby;
class KOTH_Hill;

// The mode messages (the team names are the match states').
constexpr unsigned int HasAreaMessage = 0x548087cdu;
constexpr unsigned int AreaCompromisedMessages[2] = {0xf9f09ba7u, 0xf9f09ba4u};
constexpr unsigned int HoldingBagMessage = 0x348fc2e4u;
constexpr unsigned int DroppedBagMessage = 0x23812ebdu;

// The part every objective mode shares: the stops of its frame, the
// respawn rule and the named message lines.
class ObjectiveModeGame : public DeathMatchGame {
public:
    // A line to one player: the profile name of `nameSlot` (none when -1),
    // then the text `lead` (none when 0), then the text `text`.
    virtual void MessageLineToPlayer(int slot, int nameSlot, unsigned int lead, unsigned int text);
    void MessageLineToAll(int nameSlot, unsigned int lead, unsigned int text);
    // Event 1 of a registered player: its equipment choice, then the respawn
    // wait. Nothing at all while the winner shows.
    int NotifyGameEvent(GameEventID_e event, void* value) override;
    // Whether the mode found its prop (without it the match is scored as a
    // deathmatch with no objective win).
    bool HasObjective() const { return haveProp; }

protected:
    ObjectiveModeGame() = default;
    // The deathmatch frame; true when the mode's own frame should run (the
    // winner is not showing, the world is not paused, no first equipment
    // choice is pending, the prop is there).
    bool RunBase(float dt);
    // Finds and shows the mode's prop; false when the level has none.
    virtual bool SetUpProp() = 0;
    virtual const char* PropGroup() const = 0;
    // The slot's player when alive, else null.
    ENTITYVEXAPlayer* AlivePlayer(int slot) const;
    // Sets the prop up once it is found; `last` reports a level without it.
    void EnsureProp(bool last);
    bool haveProp = false;

private:
    bool propReported = false;
};

// Game type 6.
class KingOfTheHillGame : public ObjectiveModeGame {
public:
    KingOfTheHillGame();
    ~KingOfTheHillGame() override;
    void Run(float dt) override;
    int NotifyGameEvent(GameEventID_e event, void* value) override;

    KOTH_Hill* ActiveHill() const;
    GameHUDMarker* Markers[2] = {};
    GameHUDObjectOwnerGraphic* OwnerGraphic = nullptr;
    float MoveTimer = 0.0f;
    float MoveInterval = 0.0f;
    int HillId = -1;
    bool InHill[4] = {};
    bool InHillLast[4] = {};

protected:
    bool SetUpProp() override;
    const char* PropGroup() const override { return "KOTH_HILL"; }

private:
    void MoveHill();
    int lastSecondTraced[4] = {-1, -1, -1, -1};
};

// Game type 7.
class SecureTheFlagGame : public ObjectiveModeGame {
public:
    SecureTheFlagGame();
    void Run(float dt) override;
    // Every "STF_FLAG" member shown and operable; how many there are.
    static int ShowFlags();

protected:
    bool SetUpProp() override;
    const char* PropGroup() const override { return "STF_FLAG"; }

private:
    int tracedScore[2] = {-1, -1};
};

// Game type 5.
class HoldTheBabyGame : public ObjectiveModeGame {
public:
    HoldTheBabyGame();
    ~HoldTheBabyGame() override;
    void Run(float dt) override;
    int NotifyGameEvent(GameEventID_e event, void* value) override;

    HTB_Baby* Bag() const;
    GameHUDMarker* Marker = nullptr;
    GameHUDObjectOwnerGraphic* OwnerGraphic = nullptr;
    int BagId = -1;

protected:
    bool SetUpProp() override;
    const char* PropGroup() const override { return "HTB_BABY"; }

private:
    void PickUp(int slot);
    int lastSecondTraced = -1;
};
