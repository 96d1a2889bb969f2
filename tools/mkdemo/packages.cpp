// The levels' geometry packages (the first level's with its radio line,
// chime and a grey ambient, the hospital's with its props' sounds and its
// music) and the two sound packages, in both layouts.
#include <string>
#include <vector>

#include "tools/lib/DemoBuilder.h"
#include "tools/lib/BlastModels.h"
#include "tools/lib/DemoEffects.h"
#include "tools/lib/DemoLevel030.h"
#include "tools/lib/DemoLevel801.h"
#include "tools/lib/WeaponModels.h"
#include "tools/lib/DemoLevels.h"
#include "tools/lib/HumanoidRig.h"
#include "tools/lib/MultiplayerLevels.h"
#include "tools/lib/QibWriterDemo.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundSynth.h"
#include "tools/lib/SceneryRigs.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/FurnitureModels.h"
#include "tools/lib/GameSounds.h"

namespace {

// Three effects in an image: a short echo, a room and a hall, each with its
// index and three data blocks.
tools::Bytes DemoEffectsImage() {
    std::vector<tools::FxDesc> effects(3);
    const char* names[] = {"echo", "room", "hall"};
    for (int i = 0; i < 3; ++i) {
        effects[i].name = names[i];
        effects[i].index = static_cast<std::uint32_t>(i);
        for (int b = 0; b < 3; ++b) effects[i].blocks[b] = tools::Bytes(16u * (b + 1), static_cast<std::uint8_t>(i * 3 + b));
    }
    return tools::WriteFxImage(tools::Bytes(64, 0x5A), tools::Bytes(16, 0x01), effects);
}

// 2-01's own sounds (it has no extras package): its light fittings',
// glass panes' and furniture's sounds and the mission's music.
void AddHospitalSounds(tools::QibWriter& w) {
    std::vector<std::string> names = tools::DemoBlastSounds();
    for (const std::string& s : tools::DemoFurnitureSounds()) names.push_back(s);
    for (const std::string& name : names)
        if (!tools::IsDemoGlobalSound(name)) w.AddSound(name, tools::WriteWave(tools::SynthSound(name)));
    w.AddSound(tools::kHospitalMusic.file, tools::MissionMusicContainer(tools::kHospitalMusic.table, tools::kHospitalMusic.root));
}

} // namespace

namespace {

const bool registered = [] {
    tools::RegisterDemoContributor(55, "packages", [](tools::DemoBuilder& b) {
        unsigned seed = 1;
        for (const char* level : {"1-01", "2-01", "3-01", "30-01", "40-01"}) {
            // The multiplayer levels are drawn from their rooms, with the bodies.
            if (tools::IsDemoMultiplayerLevel(level)) {
                seed += 10;
                continue;
            }
            // 2-01 and 3-01 are drawn from their room descriptions, with the
            // same resources as the other levels of their seed.
            const std::string name0 = level;
            tools::Bytes geo = name0 == "2-01"   ? tools::WriteRoomLevelPackage(tools::DemoLevel201Rooms(), seed,
                                                                                  [](tools::QibWriter& w) {
                                                                                      tools::AddBlastModels(w);
                                                                                      tools::AddFurnitureModels(w);
                                                                                      // Its light fittings' sparks draw with
                                                                                      // the spark texture (2-01 has no
                                                                                      // extras package).
                                                                                      for (const std::string& t : tools::DemoEffectTextureNames(
                                                                                               {"lightfitting_sparks.particlesystem"}))
                                                                                          w.AddTexture(t, tools::DemoEffectTexture(t));
                                                                                      AddHospitalSounds(w);
                                                                                  })
                               : name0 == "3-01" ? tools::WriteRoomLevelPackage(tools::DemoLevel301Rooms(), seed)
                                                 : tools::WriteGeoPackage(seed, seed == 1, seed == 1, seed == 1);
            std::string name = std::string(level) + ".geo.qib";
            b.AddDiscFile(name, geo);
            b.AddHostFile("Brondels/ps2/" + name, geo);
            seed += 10;
        }
        // Level 1-03 is drawn as 1-01's rooms, without 1-01's sounds, with
        // the door rig's model.
        const tools::Bytes rooms = tools::WriteGeoPackage(1, false, false, true, true);
        b.AddDiscFile("1-03.geo.qib", rooms);
        b.AddHostFile("Brondels/ps2/1-03.geo.qib", rooms);
        // The multiplayer levels: their rooms, and the humanoid body under
        // every player body's name.
        // 41-01 is 40-01 under the name the map screen builds.
        for (const char* level : {"30-01", "40-01", "41-01"}) {
            const bool coop = std::string(level) == "30-01";
            const tools::Bytes geo = tools::WriteMultiplayerLevelPackage(
                tools::DemoMultiplayerRooms(coop), coop ? 31 : 41, tools::DemoMultiplayerBodyNames(), !coop);
            b.AddDiscFile(std::string(level) + ".geo.qib", geo);
            b.AddHostFile("Brondels/ps2/" + std::string(level) + ".geo.qib", geo);
        }
        // Level 8-01 from its rooms, with the humanoid body under every NPC
        // body's name (its guard), the scenery's, blasts' and furniture's
        // models.
        {
            const tools::Bytes range = tools::WriteMultiplayerLevelPackage(
                tools::DemoLevel801Rooms(), 81, tools::HumanoidRig::NPCModelNames(), false, [](tools::QibWriter& w) {
                    tools::SceneryRigs::AddModels(w);
                    tools::AddBlastModels(w);
                    tools::AddFurnitureModels(w);
                });
            b.AddDiscFile("8-01.geo.qib", range);
            b.AddHostFile("Brondels/ps2/8-01.geo.qib", range);
        }
        // Level 0-30 from its rooms, with the humanoid body under every NPC
        // body's name (its armoured guard).
        {
            const tools::Bytes particles = tools::WriteMultiplayerLevelPackage(
                tools::DemoLevel030Rooms(), 3, tools::HumanoidRig::NPCModelNames(), false);
            b.AddDiscFile("0-30.geo.qib", particles);
            b.AddHostFile("Brondels/ps2/0-30.geo.qib", particles);
        }
        // Level 1-04, the squad level, the same.
        b.AddDiscFile("1-04.geo.qib", rooms);
        b.AddHostFile("Brondels/ps2/1-04.geo.qib", rooms);
        // Level 1-02 is drawn from its own room description.
        const tools::Bytes hall = tools::WriteRoomLevelPackage(tools::DemoLevel102Rooms(), 61);
        b.AddDiscFile("1-02.geo.qib", hall);
        b.AddHostFile("Brondels/ps2/1-02.geo.qib", hall);
        // Level 1-06 is drawn from 1-01's rooms too, with the lift rig, the mission props and the
        // device models (its surveillance camera).
        const tools::Bytes mission = tools::WriteGeoPackage(1, false, false, true, true, true, true);
        b.AddDiscFile("1-06.geo.qib", mission);
        b.AddHostFile("Brondels/ps2/1-06.geo.qib", mission);
        // Level 1-07 (the character switch) is drawn as 1-01's rooms, with
        // the door rig's model for its lock-picking door (a door without its
        // model has no bounds, so no eye ray ever finds it).
        const tools::Bytes switchRooms = tools::WriteGeoPackage(1, false, false, true, true);
        b.AddDiscFile("1-07.geo.qib", switchRooms);
        b.AddHostFile("Brondels/ps2/1-07.geo.qib", switchRooms);
        // Level 1-05 is drawn from 1-01's rooms with the devices' models.
        const tools::Bytes devices = tools::WriteGeoPackage(1, false, false, true, false, false, true);
        b.AddDiscFile("1-05.geo.qib", devices);
        b.AddHostFile("Brondels/ps2/1-05.geo.qib", devices);
        // Level 7-02 is drawn from 1-01's rooms with the machinery's models.
        const tools::Bytes machinery = tools::WriteMachineryLevelPackage(1);
        b.AddDiscFile("7-02.geo.qib", machinery);
        b.AddHostFile("Brondels/ps2/7-02.geo.qib", machinery);
        // The global sounds and the placeholders, under the names the game
        // looks them up by.
        tools::WaveDesc placeholder = tools::SynthWave("default.wav", 0.25, 22050, 220.0);
        placeholder.loop = true;
        placeholder.loopLength = static_cast<std::uint32_t>(placeholder.samples.size());
        const struct {
            const char* name;
            tools::Bytes file;
        } sounds[] = {
            // The menu sounds and every sound the levels share.
            {"SoundGlobals.lst.qib", tools::WriteGlobalSoundPackage()},
            // The placeholders, the room preset every ambient region starts
            // with, and an effects image of three effects.
            {"SoundDummy.lst.qib", tools::WriteSoundPackage({{"default.wav", tools::WriteWave(placeholder)},
                                                             {"generic.xbr", tools::WriteReverb(3, -600, -600)},
                                                             {"demo.xfi", DemoEffectsImage()}})},
        };
        for (const auto& s : sounds) {
            b.AddDiscFile(s.name, s.file);
            b.AddHostFile(std::string("Brondels/ps2/") + s.name, s.file);
        }
    });
    return true;
}();

} // namespace
