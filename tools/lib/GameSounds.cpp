// The demo disc's shared sounds.
#include "tools/lib/GameSounds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletShooter.h"
#include "GameEntities/HEADERS/Gun.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/RestartPoint.h"
#include "GameEntities/HEADERS/Shell.h"
#include "game/ai/AINPC.h"
#include "game/player/Player.h"
#include "tools/lib/ArmsRig.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundWriter.h"

namespace tools {

namespace {

constexpr std::uint32_t kSharedRate = 11025;

std::string SharedLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Sounds the game's code names in tables of its own units (the player's
// fire and actions, its gas mask, the footstep and body-fall tables, the
// grenades, the NPCs' falls): the same names, as the code spells them.
constexpr const char* kCodeSounds[] = {
    // The player's four guns and its actions.
    "Sfx\\Weapons\\Pistol_Silenced_fire.wav",
    "Sfx\\Weapons\\Assault_Rifle_fire.wav",
    "Sfx\\Weapons\\Sniper_Rifle_fire.wav",
    "Sfx\\Weapons\\Machine_Gun_fire.wav",
    "Sfx\\Strat-specific\\MainPlayer\\butt-swipe.wav",
    "Sfx\\Weapons\\grenade-pullpin.wav",
    "Sfx\\Weapons\\gasmaskon.wav",
    "Sfx\\Weapons\\gasmaskoff.wav",
    "Sfx\\Weapons\\gasmask-loop.wav",
    "Sfx\\Weapons\\nightvision-on.wav",
    // Footsteps on every floor.
    "Sfx\\Footsteps\\cement_l.wav",
    "Sfx\\Footsteps\\cement_r.wav",
    "Sfx\\Footsteps\\ftwater_L01.wav",
    "Sfx\\Footsteps\\ftwater_L02.wav",
    "Sfx\\Footsteps\\ftwater_L03.wav",
    "Sfx\\Footsteps\\ftwater_R01.wav",
    "Sfx\\Footsteps\\ftwater_R02.wav",
    "Sfx\\Footsteps\\ftwater_R03.wav",
    "Sfx\\Footsteps\\L-metal.wav",
    "Sfx\\Footsteps\\R-metal.wav",
    "Sfx\\Footsteps\\L-stone.wav",
    "Sfx\\Footsteps\\R-stone.wav",
    "Sfx\\Footsteps\\metal_gangway_l.wav",
    "Sfx\\Footsteps\\metal_gangway_r.wav",
    "Sfx\\Footsteps\\carpet_l.wav",
    "Sfx\\Footsteps\\carpet_r.wav",
    "Sfx\\Footsteps\\snow_L.wav",
    "Sfx\\Footsteps\\snow_R.wav",
    "Sfx\\Footsteps\\wood_L.wav",
    "Sfx\\Footsteps\\wood_R.wav",
    // Bodies falling, by floor, and the NPCs' own falls.
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\bodyfall-water01.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\bodyfall-water02.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface01.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface02.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface03.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface04.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface05.wav",
    "Sfx\\Strat-specific\\Enemy-Bodyfalls\\generic-surface06.wav",
    "Sfx\\Strat-specific\\Enemy\\bodyfall01.wav",
    "Sfx\\Strat-specific\\Enemy\\bodyfall02.wav",
    // A dropped gun's rattles.
    "Sfx\\Weapons\\drop-weapon01.wav",
    "Sfx\\Weapons\\drop-weapon02.wav",
    // Grenades: the flash-bang, the smoke, the beep, the blasts.
    "Sfx\\Strat-specific\\grenades\\flashbang.wav",
    "Sfx\\Strat-specific\\grenades\\smkebmb1.wav",
    "Sfx\\Strat-specific\\grenades\\bleep.wav",
    "Sfx\\Strat-specific\\grenades\\explosion.wav",
    "Sfx\\Strat-specific\\grenades\\explosion2.wav",
    "Sfx\\Strat-specific\\grenades\\emp-grenade.wav",
    // The other blasts (a mine's two, the refinery's), which any level's
    // explosions may sound.
    "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode01.wav",
    "Sfx\\Strat-specific\\MotionDetectorMine\\bomb-explode02.wav",
    "Sfx\\Level-specific\\Refinery\\Other\\explosion.wav",
    // The breaching charge the player and the agents place on any door.
    "Sfx\\Strat-specific\\BreachCharge\\breachingcharge-placed.wav",
    "Sfx\\Strat-specific\\ShapedChargeExplosion\\shapedcharge-explode_01.wav",
    // The radio's squelch and the heartbeat are written with the menu sounds.
};

// Every name of the shared set, in order, each once (compared without case).
std::vector<std::string> Collect() {
    std::vector<std::string> names, seen;
    auto add = [&](const char* name) {
        if (!name || !*name) return;
        const std::string low = SharedLower(name);
        if (std::find(seen.begin(), seen.end(), low) != seen.end()) return;
        seen.push_back(low);
        names.emplace_back(name);
    };
    for (const char* name : ENTITYVEXAPlayer::PlayerSoundsFilenames) add(name);
    for (const char* name : kCodeSounds) add(name);
    // The shotgun's report, sounded by its arms' fire clip.
    add(ArmsRig::kShotgunReportSound);
    // The NPCs' guns, by weapon type, and the scripted shooter's rifle.
    for (int type = 0; type < 64; ++type) {
        const Gun::WeaponSounds gun = Gun::SoundsForWeapon(type);
        for (const char* name : gun.sounds) add(name);
    }
    add(BulletShooter::kShotSound);
    // Bullet impacts on every surface, and a pipe's leak.
    for (const BulletImpactRecord& row : impactInfo)
        for (int i = 0; row.sounds && row.sounds[i]; ++i) add(row.sounds[i]);
    add(GasLeak::kSound);
    for (const char* name : Shell::kSounds) add(name);
    // The NPCs' handcuffs, snoring and fists.
    for (const char* name : {kHandcuffsSound, kSnoreSound, kButtImpactSound, kPunchWhooshSound, kPunchHitSound})
        add(name);
    // The checkpoint's chime and the generic door.
    add(RestartPoint::kSound);
    for (const char* name : kDemoDoorSounds) add(name);
    return names;
}

} // namespace

std::vector<std::string> DemoGlobalSounds() {
    static const std::vector<std::string> names = Collect();
    return names;
}

bool IsDemoGlobalSound(const std::string& name) {
    static const std::vector<std::string> low = [] {
        std::vector<std::string> out;
        for (const std::string& n : DemoGlobalSounds()) out.push_back(SharedLower(n));
        return out;
    }();
    return std::find(low.begin(), low.end(), SharedLower(name)) != low.end();
}

Bytes WriteGlobalSoundPackage() {
    QibWriter w;
    // The menu sounds (soft clicks at their pitches, well under a shot), the
    // squelch played when the voice orders open and the player's heartbeat
    // while its death runs (short tones).
    const struct {
        const char* name;
        double seconds, hertz;
    } tones[] = {{"Sfx\\Front-end\\Select.wav", 0.1, 880.0},
                 {"Sfx\\Front-end\\Back.wav", 0.1, 440.0},
                 {"Sfx\\Front-end\\Scroll.wav", 0.05, 660.0},
                 {"Sfx\\Strat-specific\\radio\\squelch-pop.wav", 0.08, 1800.0},
                 {"Sfx\\Strat-specific\\MainPlayer\\Heartbeat01.wav", 0.12, 60.0}};
    for (const auto& t : tones) w.AddSound(t.name, WriteWave(SynthWave(t.name, t.seconds, 22050, t.hertz)));
    for (const std::string& name : DemoGlobalSounds()) w.AddSound(name, WriteWave(SynthSound(name, kSharedRate)));
    return w.Finish();
}

std::vector<std::string> DemoMultiplayerPropSounds() {
    return {"Sfx\\Level-specific\\DMatch-Specific\\grenade\\collected.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\Idle.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\GiveHealth.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\HealthFull.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\HealthPoint\\HealthFullError.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\Bagman\\idle.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\Bagman\\collected.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\Bagman\\dropped.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\Containment\\PlayerEntered.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\Containment\\Moving.wav",
            "Sfx\\Level-Specific\\DMatch-Specific\\SecureAndHold\\ChangeFlag.wav",
            "Sfx\\Level-Specific\\DMatch-Specific\\SecureAndHold\\ChangeFlagError.wav",
            "Sfx\\Level-specific\\DMatch-Specific\\SecureAndHold\\Victory.wav"};
}

} // namespace tools
