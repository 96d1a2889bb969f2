// The levels' own sounds, in both layouts: a package named after each
// level's extras archive ("N.ent.extras.lst.qib", loaded when the level
// opens that archive) holding a short placeholder under every voice and
// sound file name the NPCs load at their initialisation and the refusal
// lines of the level's NPC sound list, so their vocals play, then what the
// level's own records name: 1-03's radio line, the agents' lines on the
// squad levels (1-04, 1-05, 1-06, 3-01), 1-05's devices, 1-06's doors,
// airlocks, charge and lift, 7-02's mission logic, 8-01's props, blasts and
// furniture, the competitive modes' props on 40-01 and 41-01, 0-30's
// ambience and effect sounds, and the missions' music. The sounds every
// level shares (the player's, the guns', footsteps, impacts, the generic
// door...) are in the global sound package (GameSounds) and are left out
// here.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/agents/BrondelAgent.h"
#include "game/ai/AINPC.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/BulletHoles.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/GameSounds.h"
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
    // At 11,025 samples a second: voices and effects need no more, and the
    // squad levels' lines fit the sound memory beside the shared sounds.
    constexpr std::uint32_t kRate = 11025;
    std::vector<std::pair<std::string, tools::Bytes>> sounds;
    double hertz = 300.0;
    for (const std::string& name : NPCVoiceFileNames()) {
        sounds.emplace_back(name, tools::WriteWave(tools::SynthWave(name, 0.08, kRate, hertz)));
        hertz += 10.0;
    }
    for (const char* line : tools::kDemoSoundListLines)
        sounds.emplace_back(line, tools::WriteWave(tools::SynthWave(line, 0.08, kRate, hertz += 10.0)));
    // (A radio line lasts 2 s, so its speaker's portrait is seen.)
    // A room preset (".xbr") is written as one: a hall of depth -600.
    std::set<std::string> listed;
    for (const std::string& name : more) {
        if (tools::IsDemoGlobalSound(name) || !listed.insert(name).second) continue;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xbr") == 0) {
            sounds.emplace_back(name, tools::WriteReverb(3, -600, -600));
            continue;
        }
        const double seconds = name == tools::kDemoLevel103RadioLine ? 2.0 : tools::SynthSeconds(name);
        sounds.emplace_back(name, tools::WriteWave(tools::SynthLoopedWave(name, seconds, kRate, hertz += 40.0)));
    }
    if (effects.empty() && !bursts && musicFile.empty() && !bulletHoles) return tools::WriteSoundPackage(sounds);
    // A level with particle effects also holds their textures, after its
    // sounds.
    tools::QibWriter w;
    for (const auto& [name, wav] : sounds) w.AddSound(name, wav);
    // The demo music: its container, after the level's sounds.
    if (musicFile == tools::kDemoMusicFile) w.AddSound(musicFile, tools::DemoMusicContainer(tools::DemoChimeGuid()));
    if (musicFile == tools::kCarParkMusicFile) w.AddSound(musicFile, tools::CarParkMusicContainer());
    for (const tools::MissionMusic& m : {tools::kBankMusic, tools::kCoopMusic})
        if (musicFile == m.file) w.AddSound(musicFile, tools::MissionMusicContainer(m.table, m.root));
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
        // The squad's lines: a voice under every line key's sound name.
        std::vector<std::string> agentLines;
        for (int agent = 0; agent < 2; ++agent)
            for (int category = 1; category < kSpeechCategories; ++category)
                for (int n = 0; n < AgentLineCount(agent, category); ++n)
                    if (category != SPEECH_LEADER_SPOTTED) // shares the spotted line
                        agentLines.emplace_back(AgentLineSoundName(AgentLineKey(agent, category, n)));
        const std::vector<std::string>& squadSounds = agentLines;
        // 1-05 and 1-06 have the squad too: their agents' lines after the
        // level's own sounds.
        std::vector<std::string> devicesLevel = tools::DemoLevel105Sounds(), missionLevel = tools::DemoLevel106Sounds();
        devicesLevel.insert(devicesLevel.end(), agentLines.begin(), agentLines.end());
        missionLevel.insert(missionLevel.end(), agentLines.begin(), agentLines.end());
        // 1-03's radio line.
        const std::vector<std::string> npcLevelSounds = {tools::kDemoLevel103RadioLine};
        // 8-01 (the props level): its placed sources, its blasts' and light
        // fittings' sounds and its furniture's (car alarms, smashes, breaks
        // and glass).
        std::vector<std::string> propsSounds(std::begin(tools::kDemo801SourceSounds), std::end(tools::kDemo801SourceSounds));
        for (const std::string& s : tools::DemoBlastSounds()) propsSounds.push_back(s);
        for (const std::string& s : tools::DemoFurnitureSounds()) propsSounds.push_back(s);
        for (const char* level : {"1-01", "1-03", "1-04", "1-05", "1-06", "7-02", "8-01", "30-01", "40-01", "41-01", "3-01", "0-30"}) {
            // 1-03 also holds its radio line, 1-04 and 3-01 the squad's
            // lines, 1-05 every device sound, 1-06 every mission sound, 7-02
            // its mission logic's sounds; 3-01 and 30-01 their missions' music.
            const std::string l(level);
            const tools::Bytes package = NPCSoundPackage(l == "1-03"   ? npcLevelSounds
                                                         : l == "1-04" || l == "3-01" ? squadSounds
                                                         : l == "1-05" ? devicesLevel
                                                         : l == "1-06" ? missionLevel
                                                         : l == "7-02" ? tools::DemoLevel702Sounds()
                                                         : l == "8-01" ? propsSounds
                                                         // The competitive modes' props and the match winner.
                                                         : l == "40-01" || l == "41-01" ? tools::DemoMultiplayerPropSounds()
                                                         // 0-30's places and effects.
                                                         : l == "0-30" ? tools::DemoLevel030Sounds()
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
                                                         l == "7-02"    ? tools::kDemoMusicFile
                                                         : l == "8-01"  ? tools::kCarParkMusicFile
                                                         : l == "3-01"  ? tools::kBankMusic.file
                                                         : l == "30-01" ? tools::kCoopMusic.file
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
