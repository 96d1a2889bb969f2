// Sounds of an opened archive registered with the audio engine by name.
#include <gtest/gtest.h>

#include <memory>

#include "backend/audiowrapper.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/WadWriter.h"

namespace {

// Packs a small archive in memory, adds it to AudioWrapper once with no engine and twice with one,
// then reads the outcome from the sound log. Two of the four entries should register.
TEST(AudioWrapper, ArchiveSoundsAreRegisteredOnceUnderTheirNormalisedNames) {
    tools::Bytes wad;
    std::string error;
    // The first name carries a doubled backslash and capitals to be normalised; bad.wav has a
    // sound's extension but only four bytes of content.
    ASSERT_TRUE(tools::PackWad({{"Sfx\\\\Door\\Open.WAV", tools::WriteWave(tools::ToneWave(0.1, 8000))},
                                {"room.xbr", tools::WriteReverb()},
                                {"notes.txt", tools::BytesOf("not a sound")},
                                {"bad.wav", tools::BytesOf("RIFF")}},
                               wad, error))
        << error;
    tools::MemoryWadReader reader(wad);
    std::unique_ptr<Vorn::IWadInternal> archive(Vorn::IWadInternal::Create("sounds.wad", &reader));
    ASSERT_NE(archive, nullptr);

    AudioWrapper::AddCatalogResources(archive.get()); // no engine: nothing happens
    kavtest::ManualTimer timer;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &timer;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    platform::SoundLogClear();
    AudioWrapper::AddCatalogResources(archive.get());
    AudioWrapper::AddCatalogResources(archive.get());
    int registered = 0;
    // This substring test would also match "unregistered", so the log is cleared beforehand and
    // counted before the engine is released.
    for (const std::string& line : platform::SoundLogLines()) registered += line.find("registered") != std::string::npos;
    EXPECT_EQ(registered, 2); // once each, whatever the archive is opened again
    EXPECT_TRUE(kavtest::LogHas("registered sfx\\door\\open.wav"));
    EXPECT_TRUE(kavtest::LogHas("registered room.xbr"));
    EXPECT_TRUE(kavtest::LogHas("refused bad.wav"));
    EXPECT_FALSE(AudioWrapper::IsSoundName("a.wa"));
    EXPECT_TRUE(AudioWrapper::IsSoundName("A.XBR"));
    // The checks made while the engine exists are EXPECT, not ASSERT, so a failed one still
    // reaches this release.
    engine->Release();
}

} // namespace
