// The NPC sounds of levels 1-01 and 1-03, in both layouts: a package named
// after each level's extras archive ("N.ent.extras.lst.qib", loaded when the
// level opens that archive) holding a short placeholder tone under every
// voice and sound file name the NPCs load at their initialisation, and the
// refusal lines of the level's NPC sound list, so their vocals play; 1-03's
// also holds its door's sounds, the leader's shouts and its radio line,
// 1-04's its door's and its agents' lines, 1-05's its devices' sounds and
// the agents' lines, and 1-06's (the mission level) every sound its doors,
// airlocks, charge and lift load and the agents' lines.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameEntities/HEADERS/Bullet.h"
#include "GameEntities/HEADERS/BulletShooter.h"
#include "GameEntities/HEADERS/Hazards.h"
#include "GameEntities/HEADERS/Shell.h"
#include "game/agents/BrondelAgent.h"
#include "game/ai/AINPC.h"
#include "game/player/MultiPlayerKinds.h"
#include "game/player/Player.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/BulletHoles.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/DemoLevel801.h"

namespace {

tools::Bytes NPCSoundPackage(const std::vector<std::string>& more, const std::vector<std::string>& effects = {},
                             bool bursts = false, const std::vector<std::string>& textures = {},
                             const std::string& musicFile = {}, bool bulletHoles = false) {
    std::vector<std::pair<std::string, tools::Bytes>> sounds;
    double hertz = 300.0;
    for (const std::string& name : NPCVoiceFileNames()) {
        sounds.emplace_back(name, tools::WriteWave(tools::SynthWave(name, 0.08, 22050, hertz)));
        hertz += 10.0;
    }
    for (const char* line : tools::kDemoSoundListLines)
        sounds.emplace_back(line, tools::WriteWave(tools::SynthWave(line, 0.08, 22050, hertz += 10.0)));
    // (A radio line lasts 2 s, so its speaker's portrait is seen.)
    // A room preset (".xbr") is written as one: a hall of depth -600.
    for (const std::string& name : more) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xbr") == 0) {
            sounds.emplace_back(name, tools::WriteReverb(3, -600, -600));
            continue;
        }
        sounds.emplace_back(name, tools::WriteWave(tools::SynthWave(name, name == tools::kDemoLevel103RadioLine ? 2.0 : 0.2, 22050,
                                                                   hertz += 40.0)));
    }
    if (effects.empty() && !bursts && musicFile.empty() && !bulletHoles) return tools::WriteSoundPackage(sounds);
    // A level with particle effects also holds their textures, after its
    // sounds.
    tools::QibWriter w;
    for (const auto& [name, wav] : sounds) w.AddSound(name, wav);
    // The demo music: its container, after the level's sounds.
    if (musicFile == tools::kDemoMusicFile) w.AddSound(musicFile, tools::DemoMusicContainer(tools::DemoChimeGuid()));
    if (musicFile == tools::kCarParkMusicFile) w.AddSound(musicFile, tools::CarParkMusicContainer());
    for (const std::string& texture : tools::DemoEffectTextureNames(effects))
        w.AddTexture(texture, tools::DemoEffectTexture(texture));
    // A level whose props, guns and bullets spawn particle bursts holds the
    // bursts' textures too (once each: an effect may already have brought one).
    std::set<std::string> added;
    for (const std::string& texture : tools::DemoEffectTextureNames(effects)) added.insert(texture);
    if (bursts)
        for (const std::string& texture : tools::DemoBurstTextureNames())
            if (added.insert(texture).second) w.AddTexture(texture, tools::DemoEffectTexture(texture));
    // Further textures by name: a hard dot (0-30's editor entity).
    for (const std::string& texture : textures)
        if (added.insert(texture).second) w.AddTexture(texture, tools::DemoEffectTexture("particles\\spark.tga"));
    // The bullet holes the rounds' decals draw with.
    if (bulletHoles)
        for (const std::string& shader : tools::BulletHoleShaderNames())
            w.AddTexture(shader, tools::BulletHoleTexture(shader));
    return w.Finish();
}

const bool registered = [] {
    tools::RegisterDemoContributor(56, "NPC sounds", [](tools::DemoBuilder& b) {
        const std::vector<std::string> doorSounds(std::begin(tools::kDemoDoorSounds), std::end(tools::kDemoDoorSounds));
        // 1-04's squad: the agents' kevlar sound, the concrete footsteps and
        // a tone under every line key's sound name.
        std::vector<std::string> squadSounds = doorSounds;
        squadSounds.emplace_back("Sfx\\Weapons\\bullet-impacts\\kevlar\\kevlar01.wav");
        // The footsteps on its concrete floors, so the squad is heard walking.
        for (const char* step : {"Sfx\\Footsteps\\cement_l.wav", "Sfx\\Footsteps\\cement_r.wav",
                                 "Sfx\\Footsteps\\L-stone.wav", "Sfx\\Footsteps\\R-stone.wav"})
            squadSounds.emplace_back(step);
        std::vector<std::string> agentLines;
        for (int agent = 0; agent < 2; ++agent)
            for (int category = 1; category < kSpeechCategories; ++category)
                for (int n = 0; n < AgentLineCount(agent, category); ++n)
                    if (category != SPEECH_LEADER_SPOTTED) // shares the spotted line
                        agentLines.emplace_back(AgentLineSoundName(AgentLineKey(agent, category, n)));
        squadSounds.insert(squadSounds.end(), agentLines.begin(), agentLines.end());
        // 1-05 and 1-06 have the squad too: their agents' lines after the
        // level's own sounds.
        std::vector<std::string> devicesLevel = tools::DemoLevel105Sounds(), missionLevel = tools::DemoLevel106Sounds();
        devicesLevel.insert(devicesLevel.end(), agentLines.begin(), agentLines.end());
        missionLevel.insert(missionLevel.end(), agentLines.begin(), agentLines.end());
        // 1-03's door, and the leader's compliance shouts (its sound rows
        // 15-22), so a shout's line plays and a second shout during it only
        // registers the order.
        std::vector<std::string> npcLevelSounds = doorSounds;
        for (int row = 15; row <= 22; ++row) npcLevelSounds.emplace_back(ENTITYVEXAPlayer::PlayerSoundsFilenames[row]);
        npcLevelSounds.emplace_back(tools::kDemoLevel103RadioLine);
        // 8-01 (the props level): every sound its weapons load, each its own
        // tone: the impacts by surface, the shooter's rifle, the shells, the
        // guns' shots, loops and tails, the dropped gun's rattles and the
        // grenades' sounds.
        std::vector<std::string> weaponSounds;
        auto addSound = [&weaponSounds](const std::string& name) {
            if (std::find(weaponSounds.begin(), weaponSounds.end(), name) == weaponSounds.end())
                weaponSounds.push_back(name);
        };
        for (const BulletImpactRecord& row : impactInfo)
            for (int i = 0; row.sounds && row.sounds[i]; ++i) addSound(row.sounds[i]);
        addSound(BulletShooter::kShotSound);
        // A pipe's leak, spawned by a round on a pipe.
        addSound(GasLeak::kSound);
        for (const char* s : tools::kDemo801SourceSounds) addSound(s);
        for (const char* s : Shell::kSounds) addSound(s);
        for (const char* s : {"Sfx\\Weapons\\generic-enemy.wav", "Sfx\\Weapons\\shotgun_blast01.wav",
                              "Sfx\\Weapons\\enemy-weapons\\AK-47\\AK47-NewLoop.wav",
                              "Sfx\\Weapons\\enemy-weapons\\AK-47\\AK47-LoopEnd.wav",
                              "Sfx\\Weapons\\drop-weapon01.wav", "Sfx\\Weapons\\drop-weapon02.wav",
                              "Sfx\\Strat-specific\\grenades\\flashbang.wav",
                              "Sfx\\Strat-specific\\grenades\\smkebmb1.wav",
                              "Sfx\\Strat-specific\\grenades\\bleep.wav"})
            addSound(s);
        // The blasts' and light fittings' sounds.
        for (const std::string& s : tools::DemoBlastSounds()) addSound(s);
        // The furniture's: car alarms, smashes, breaks and glass.
        for (const std::string& s : tools::DemoFurnitureSounds()) addSound(s);
        for (const char* level : {"1-01", "1-03", "1-04", "1-05", "1-06", "7-02", "8-01", "30-01", "40-01", "41-01", "3-01", "0-30"}) {
            // 1-03 also holds its door's sounds, 1-04 its door's and the
            // squad's, 1-05 every device sound, 1-06 every mission sound, 7-02 its
            // mission logic's sounds.
            const std::string l(level);
            const tools::Bytes package = NPCSoundPackage(l == "1-03"   ? npcLevelSounds
                                                         : l == "1-04" || l == "3-01" ? squadSounds
                                                         : l == "1-05" ? devicesLevel
                                                         : l == "1-06" ? missionLevel
                                                         : l == "7-02" ? tools::DemoLevel702Sounds()
                                                         : l == "8-01" ? weaponSounds
                                                         // 40-01's match winner in the objective modes.
                                                         : l == "40-01"
                                                             ? std::vector<std::string>{ENTITYVEXADeathMatchMultiMainPlayer::kVictorySoundName}
                                                             : std::vector<std::string>{},
                                                         // 1-01's armour sparks draw with the spark texture.
                                                         l == "1-01" ? std::vector<std::string>{"enemy_armour_hit_sparks.particlesystem"}
                                                         : l == "0-30" ? tools::DemoLevel030Effects()
                                                         // 8-01's light fittings spark; its placed test effect.
                                                         : l == "8-01" ? tools::DemoLevel801Effects()
                                                                     : std::vector<std::string>{},
                                                         l == "1-03" || l == "1-04" || l == "1-05" || l == "1-06" ||
                                                             l == "7-02" || l == "8-01",
                                                         l == "0-30" ? std::vector<std::string>{tools::kEditor030Texture}
                                                                     : std::vector<std::string>{},
                                                         l == "7-02"   ? tools::kDemoMusicFile
                                                         : l == "8-01" ? tools::kCarParkMusicFile
                                                                       : "",
                                                         l == "8-01");
            const std::string name = std::string(level) + ".ent.extras.lst.qib";
            b.AddDiscFile(name, package);
            b.AddHostFile("Brondels/ps2/" + name, package);
        }
        // 1-02's extras package holds only the demo music.
        {
            tools::QibWriter w;
            w.AddSound(tools::kDemoMusicFile, tools::DemoMusicContainer(tools::DemoChimeGuid()));
            const tools::Bytes package = w.Finish();
            b.AddDiscFile("1-02.ent.extras.lst.qib", package);
            b.AddHostFile("Brondels/ps2/1-02.ent.extras.lst.qib", package);
        }
    });
    return true;
}();

} // namespace
