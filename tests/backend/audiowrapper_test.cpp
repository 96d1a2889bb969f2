// Sounds in packages: names, the memory file, sound memory per layer and
// the sound block read into sound memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/CaptureOutput.h"
#include "audio/Common/SndPool.h"
#include "platform/iop/cdarb.h"
#include "platform/iop/kavsd.h"
#include "backend/audiowrapper.h"
#include "backend/gamedata.h"
#include "backend/memorymanager.h"
#include "backend/streammanager.h"
#include "core/IOPModules.h"
#include "platform/ee/sif.h"
#include "platform/hw/Bus.h"
#include "platform/hw/spu2.h"
#include "tests/audio/KavTestSupport.h"
#include "tests/common/DemoDisc.h"
#include "tests/core/disc_fixture.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/SoundWriter.h"

using tools::Bytes;

namespace {

// The audio library running on a hand-driven clock, with an empty sound log.
struct WithAudio {
    WithAudio() {
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        desc.buffers2 = 44;
        desc.streams = 4;
        engine = KAV::ISndSystem::GetInstance(&desc);
        kavtest::Bind(engine);
        platform::SoundLogClear();
    }
    ~WithAudio() {
        for (auto& r : AudioWrapper::GetInstance().mLayerResources) r.clear();
        engine->Release();
        for (auto& s : AudioWrapper::GetInstance().mLayerStates) s = {};
        platform::SoundLogClear();
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : platform::SoundLogLines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    kavtest::SoundModule module;
    kavtest::ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
};

// A sound form copied into bus memory, followed by a one-entry catalog that
// names it: the name, then the header {name, 1, entries} and the entry
// {name, form}.
struct CatalogedForm {
    CatalogedForm(const std::uint8_t* bytes, std::uint32_t size, const char* entryName) {
        const std::uint32_t nameBytes = static_cast<std::uint32_t>(std::strlen(entryName) + 1);
        const std::uint32_t nameSpace = (nameBytes + 3) & ~3u;
        mem = static_cast<std::uint8_t*>(platform::hw::BusAlloc(size + nameSpace + 20));
        if (!mem) return;
        std::memcpy(mem, bytes, size);
        form = platform::hw::BusAddress(mem);
        const std::uint32_t name = form + size, entry = name + nameSpace + 12;
        header = name + nameSpace;
        std::memcpy(mem + size, entryName, nameBytes);
        Put(header, name);
        Put(header + 4, 1);
        Put(header + 8, entry);
        Put(entry, name);
        Put(entry + 4, form);
    }
    ~CatalogedForm() { platform::hw::BusFree(mem); }
    void Put(std::uint32_t at, std::uint32_t v) { std::memcpy(mem + (at - form), &v, 4); }
    std::uint8_t* mem = nullptr;
    std::uint32_t form = 0, header = 0;
};

} // namespace

TEST(AudioWrapper, MakeSensibleName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Sounds\\\\Speech\\Hello.WAV", "sounds\\speech\\hello.wav"},
        {"A/B/09-x_Y", "a/b/09-x_y"},
        {"\\\\\\\\lead", "\\lead"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_STREQ(c.out, AudioWrapper::MakeSensibleName(c.in, out)) << c.in;
    }
}

TEST(AudioWrapper, MemoryFile) {
    const std::uint8_t form[12] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    auto* f = new MemFileWrapper(form, sizeof form, 0x100000);
    EXPECT_EQ(2, f->GetMethod());
    EXPECT_EQ(0xFFFFFFFFu, f->GetHandle());
    EXPECT_EQ(0x100000u, f->ftell()); // an address, not an offset
    std::uint8_t head[4];
    EXPECT_EQ(1u, f->fread(head, 2, 2));
    EXPECT_EQ(0, std::memcmp(head, "RIFF", 4));
    f->fseek(4, 1);
    EXPECT_EQ(0x100008u, f->ftell());
    // A read past the end copies what is left and answers 0.
    std::uint8_t rest[8] = {};
    EXPECT_EQ(0u, f->fread(rest, 1, 8));
    EXPECT_EQ(0, std::memcmp(rest, "WAVE", 4));
    EXPECT_TRUE(f->eof());
    f->fseek(0, 0);
    EXPECT_FALSE(f->eof());
    f->fseek(0, 2);
    EXPECT_TRUE(f->eof());
    f->fseek(3, 9); // any other origin does nothing
    EXPECT_EQ(12u, f->mPosition);
    EXPECT_EQ(2u, f->AddRef());
    EXPECT_EQ(1u, f->Release());
    EXPECT_EQ(0u, f->Release()); // destroyed
}

TEST(AudioWrapper, NoAudioSystemDoesNothing) {
    kavtest::SoundModule::Fresh();
    AudioWrapper& a = AudioWrapper::GetInstance();
    a.SetMemoryLayer(1);
    EXPECT_EQ(0u, a.mLayerStates[17].mLow);
    EXPECT_EQ(0u, a.MemAlloc(1, 4096));
    a.MemFree(1);
}

TEST(AudioWrapper, LayerRecordsRollSoundMemoryBack) {
    WithAudio audio;
    AudioWrapper& a = AudioWrapper::GetInstance();
    KAV::ISndMemory& m = *KAV::ISndMemory::GetManager();
    const KAV::ISndMemory::CState start = m.GetState();
    EXPECT_NE(0u, start.mLow); // a recorded state is never "none"

    // A layer with no record only flushes.
    a.MemFree(3);
    EXPECT_EQ(start.mLow, m.GetState().mLow);
    EXPECT_EQ(start.mHigh, m.GetState().mHigh);

    // Layer 1 removed after layer 2: its record is still valid.
    a.SetMemoryLayer(1);
    std::uint32_t one = a.MemAlloc(1, 100);
    EXPECT_EQ(start.mLow, one);
    a.SetMemoryLayer(2);
    KAV::ISndMemory::CState beforeTwo = m.GetState();
    EXPECT_EQ(start.mLow + 128, beforeTwo.mLow); // 64-byte steps
    a.MemAlloc(1, 64);
    a.MemFree(2);
    EXPECT_EQ(beforeTwo.mLow, m.GetState().mLow);
    a.MemFree(1);
    EXPECT_EQ(start.mLow, m.GetState().mLow);

    // Layer 2 removed after layer 1: its record is outdated and forgotten.
    a.SetMemoryLayer(1);
    a.MemAlloc(1, 100);
    a.SetMemoryLayer(2);
    a.MemAlloc(1, 64);
    a.MemFree(1);
    EXPECT_EQ(start.mLow, m.GetState().mLow);
    a.MemFree(2);
    EXPECT_EQ(start.mLow, m.GetState().mLow);
    EXPECT_EQ(0u, a.mLayerStates[18].mLow);

    // Negative layers take from the top and give it back.
    a.SetMemoryLayer(-1);
    std::uint32_t top = a.MemAlloc(0, 4096);
    EXPECT_EQ(start.mHigh - 4096, top);
    a.MemFree(-1);
    EXPECT_EQ(start.mHigh, m.GetState().mHigh);
}

namespace {

// A scratch host folder the files are read from, with the CD arbiter module
// loaded from it.
std::string HostWithArbiter(const char* name) {
    std::string host = testdisc::Scratch(name);
    platform::SifResetIop();
    testdisc::UseHost(host);
    tools::WriteFileBytes(host + "/usr/local/sce/iop/modules/CDARB.IRX", tools::BytesOf("m"));
    LoadModule("CDARB.IRX");
    return host;
}

// Game data with a 1 MB arena and a stream manager, standing as GameData
// while it lives.
struct StreamGame {
    gamedata g;
    gamedata* saved = GameData;
    StreamGame() {
        GameData = &g;
        g.mArena = new CMemoryManager(1u << 20);
        g.mStreamManager = new CStreamManager;
    }
    ~StreamGame() {
        delete g.mStreamManager;
        delete g.mArena;
        GameData = saved;
    }
};

} // namespace

TEST(AudioWrapper, SoundBlockIsReadIntoSoundMemory) {
    std::string host = HostWithArbiter("soundblock"); // before the module: the reset unloads it
    WithAudio audio;
    tools::QibWriter w;
    w.AddModel("m", testdisc::Pattern(5000, 4));
    w.soundBlock = testdisc::Pattern(10000, 5);
    tools::WriteFileBytes(host + "/Brondels/ps2/s.qib", w.Finish());
    StreamGame game;
    gamedata& g = game.g;
    KAV::ISndMemory::CState start = KAV::ISndMemory::GetManager()->GetState();
    testout::Begin();
    g.mStreamManager->LoadWad(1, "Brondels/ps2/s.qib");
    std::string out = testout::End();
    std::uint32_t at = g.mStreamManager->mSoundMemory;
    EXPECT_EQ(start.mLow, at) << out;
    ASSERT_LE(at + w.soundBlock.size(), platform::hw::kSpu2MemorySize);
    const std::uint8_t* bytes = platform::hw::Spu2Memory() + at;
    EXPECT_EQ(0, std::memcmp(bytes, w.soundBlock.data(), w.soundBlock.size()));
    EXPECT_EQ(start.mLow + 10240, KAV::ISndMemory::GetManager()->GetState().mLow); // whole sectors
    // The removal gives the sound memory back.
    g.WadReset();
    EXPECT_EQ(start.mLow, KAV::ISndMemory::GetManager()->GetState().mLow);
}

// A package cut inside its sound block (half its file) is not loaded, with
// a message naming the file: none of it stays, and the sound memory it
// would have taken is free. The whole file then loads.
TEST(AudioWrapper, APackageCutInsideItsSoundBlockIsNotLoaded) {
    std::string host = HostWithArbiter("cutsoundblock"); // before the module: the reset unloads it
    WithAudio audio;
    tools::QibWriter w;
    w.AddModel("m", testdisc::Pattern(5000, 4));
    w.soundBlock = testdisc::Pattern(40000, 5);
    const tools::Bytes whole = w.Finish();
    tools::Bytes cut = whole;
    cut.resize(whole.size() - 20000);
    tools::WriteFileBytes(host + "/Brondels/ps2/cut.qib", cut);
    StreamGame game;
    gamedata& g = game.g;
    KAV::ISndMemory::CState start = KAV::ISndMemory::GetManager()->GetState();
    testout::Begin();
    g.mStreamManager->LoadWad(1, "Brondels/ps2/cut.qib");
    std::string out = testout::End();
    const std::string says = "Package Brondels/ps2/cut.qib: the sound block ends at " + std::to_string(whole.size()) +
                             ", past the file's " + std::to_string(cut.size()) + " bytes; not loaded";
    EXPECT_NE(std::string::npos, out.find(says)) << out;
    EXPECT_EQ(std::string::npos, out.find("sound block read")) << out;
    EXPECT_EQ(0u, g.mStreamManager->Section(1).mFlags);
    EXPECT_EQ(start.mLow, KAV::ISndMemory::GetManager()->GetState().mLow);

    tools::WriteFileBytes(host + "/Brondels/ps2/cut.qib", whole);
    testout::Begin();
    g.mStreamManager->LoadWad(1, "Brondels/ps2/cut.qib");
    out = testout::End();
    EXPECT_TRUE(g.mStreamManager->Section(1).mFlags & CStreamedSection::SECTION_IN_USE) << out;
    const std::uint8_t* bytes = platform::hw::Spu2Memory() + g.mStreamManager->mSoundMemory;
    EXPECT_EQ(0, std::memcmp(bytes, w.soundBlock.data(), w.soundBlock.size()));
    g.WadReset();
}

// A package cut inside its streamed area (a spoken line's samples, after
// the sound block) is not loaded either, with its message: its voice would
// otherwise play silence where the samples are gone. Cut at the area's
// start and inside it; the whole file then loads and its line is heard.
// Both boots: from the host folder, and from a disc where a 300,000-byte
// file of silence lies before the package, so that the line's samples sit
// far past the package's size counted from the disc's start (the check
// measures within the file, and the voice reads them from the disc).
TEST(AudioWrapper, APackageCutInsideItsStreamedAreaIsNotLoaded) {
    testdisc::KeepFileMode keepFileMode;
    std::vector<std::int16_t> chime(3000), speech(20000);
    for (std::size_t i = 0; i < chime.size(); ++i) chime[i] = static_cast<std::int16_t>(i * 37);
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<std::int16_t>(i * 11 - 5000);
    tools::QibWriter w;
    w.AddModel("m", testdisc::Pattern(5000, 4));
    ASSERT_NE(~0u, w.AddSound("Chime", tools::WavPcm16(chime, 22050, 1))) << w.error;
    ASSERT_NE(~0u, w.AddSound("Speech", tools::WavPcm16(speech, 22050, 1), true)) << w.error;
    const tools::Bytes whole = w.Finish();
    for (const bool disc : {false, true}) {
        SCOPED_TRACE(disc ? "disc boot" : "host boot");
        // Before the module: the reset unloads it.
        const std::string host = HostWithArbiter(disc ? "cutstreameddisc" : "cutstreamed");
        WithAudio audio;
        const auto place = [&](const tools::Bytes& package) {
            if (!disc) return tools::WriteFileBytes(host + "/Brondels/ps2/cut.qib", package);
            testdisc::MakeDisc(host + "/disc",
                               {{"Brondels/ps2/before.bin", tools::Bytes(300000, 0)}, {"Brondels/ps2/cut.qib", package}});
            testdisc::MountDisc();
            return true;
        };
        // The streamed area is the file's last 40000 bytes.
        StreamGame game;
        gamedata& g = game.g;
        KAV::ISndMemory::CState start = KAV::ISndMemory::GetManager()->GetState();
        for (const std::size_t cut : {whole.size() - 40000 + 100, whole.size() - 1}) {
            SCOPED_TRACE(cut);
            ASSERT_TRUE(place(tools::Bytes(whole.begin(), whole.begin() + long(cut))));
            testout::Begin();
            g.mStreamManager->LoadWad(1, "Brondels/ps2/cut.qib");
            const std::string out = testout::End();
            const std::string says = "Package Brondels/ps2/cut.qib: the streamed sounds end at " +
                                     std::to_string(whole.size()) + ", past the file's " + std::to_string(cut) +
                                     " bytes; not loaded";
            EXPECT_NE(std::string::npos, out.find(says)) << out;
            EXPECT_EQ(0u, g.mStreamManager->Section(1).mFlags);
            EXPECT_TRUE(AudioWrapper::GetInstance().mLayerResources[17].empty());
            EXPECT_EQ(start.mLow, KAV::ISndMemory::GetManager()->GetState().mLow);
        }
        ASSERT_TRUE(place(whole));
        testout::Begin();
        g.mStreamManager->LoadWad(1, "Brondels/ps2/cut.qib");
        const std::string out = testout::End();
        EXPECT_TRUE(g.mStreamManager->Section(1).mFlags & CStreamedSection::SECTION_IN_USE) << out;
        const std::vector<KAV::ISndResource*>& layer = AudioWrapper::GetInstance().mLayerResources[17];
        ASSERT_EQ(2u, layer.size()) << out;
        ASSERT_EQ(KAV::IID_ISndPrivateWaveStream, layer[1]->GetResourceID());
        auto* stream = static_cast<KAV::ISndWaveStream*>(layer[1]->GetInterface(KAV::IID_ISndPrivateWaveStream));
        if (disc) {
            // The play start is a byte of the disc, where the line's samples are.
            EXPECT_GT(stream->GetPlayStart(), 300000u);
            std::vector<std::int16_t> onDisc(speech.size());
            ASSERT_EQ(speech.size() * 2, platform::iop::CdArbiterRead(0, stream->GetPlayStart(), onDisc.data(),
                                                                      speech.size() * 2));
            EXPECT_TRUE(onDisc == speech);
        }
        // The line is heard: its voice reads the samples from the package's
        // streamed area (before it on the disc there is only silence).
        ASSERT_NE(nullptr, kavtest::Emitter(audio.engine, "fx")->Play(layer[1]));
        double loudest = 0;
        for (int frame = 0; frame < 10; ++frame) {
            audio.timer.ms += 17;
            audio.engine->Render(nullptr);
            std::vector<std::int32_t> mix(1600, 0);
            platform::hw::Spu2Render(mix.data(), 800);
            for (std::int32_t v : mix) loudest = std::max(loudest, std::abs(static_cast<double>(v)));
        }
        EXPECT_GT(loudest, 1000.0);
        g.WadReset();
    }
}

TEST(AudioWrapper, PackageSoundsInTheBlockAndTheStreamedArea) {
    std::string host = HostWithArbiter("packagesounds"); // before the module: the reset unloads it
    WithAudio audio;
    std::vector<std::int16_t> chime(3000), speech(9000);
    for (std::size_t i = 0; i < chime.size(); ++i) chime[i] = static_cast<std::int16_t>(i * 37);
    for (std::size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<std::int16_t>(i * 11 - 5000);
    tools::QibWriter w;
    std::uint32_t chimeForm = w.AddSound("Chime", tools::WavPcm16(chime, 22050, 1));
    std::uint32_t speechForm = w.AddSound("Speech", tools::WavPcm16(speech, 22050, 1), true);
    ASSERT_NE(~0u, chimeForm) << w.error;
    ASSERT_NE(~0u, speechForm) << w.error;
    EXPECT_EQ(~0u, w.AddSound("bad", tools::BytesOf("RIFF....WAVX")));
    tools::Bytes file = w.Finish();
    // The forms: "strm" {offset, bytes} in place of "data".
    const tools::Bytes& d = w.Data();
    EXPECT_EQ(0, std::memcmp(d.data() + speechForm + 8, "WAVS", 4));
    std::uint32_t strm[2];
    std::memcpy(strm, d.data() + chimeForm + 12 + 24 + 8, 8);
    EXPECT_EQ(0u, strm[0]);
    EXPECT_EQ(6000u, strm[1]);
    tools::WriteFileBytes(host + "/Brondels/ps2/snd.qib", file);

    StreamGame game;
    gamedata& g = game.g;
    testout::Begin();
    g.mStreamManager->LoadWad(-1, "Brondels/ps2/snd.qib");
    std::string out = testout::End();
    CStreamManager& m = *g.mStreamManager;
    EXPECT_TRUE(m.Section(-1).mFlags & CStreamedSection::SECTION_IN_USE) << out;
    EXPECT_NE(std::string::npos, out.find("found wad catalog for sounds"));
    // The chime's samples sit in sound memory, taken from the top for a
    // negative layer; the streamed area starts after the sound block.
    ASSERT_LE(m.mSoundMemory + 6000, platform::hw::kSpu2MemorySize);
    const std::uint8_t* bytes = platform::hw::Spu2Memory() + m.mSoundMemory;
    EXPECT_EQ(0, std::memcmp(bytes, chime.data(), 6000));
    EXPECT_EQ(platform::hw::kSpu2MemorySize - 6144, m.mSoundMemory);
    ASSERT_LT(0u, m.mStreamSector);
    ASSERT_LE(std::size_t(m.mStreamSector) * 2048 + 18000, file.size());
    EXPECT_EQ(0, std::memcmp(file.data() + std::size_t(m.mStreamSector) * 2048, speech.data(), 18000));
    EXPECT_EQ(nullptr, m.Section(-1).mStreamFile); // the manager's reference is released at the end

    // Both sounds reached the library under their names, in the layer's group.
    EXPECT_TRUE(audio.Logged("registered wave from memory, group -1"));
    EXPECT_TRUE(audio.Logged("named chime group -1"));
    EXPECT_TRUE(audio.Logged("named speech group -1"));
    std::vector<KAV::ISndResource*>& layer = AudioWrapper::GetInstance().mLayerResources[15];
    ASSERT_EQ(2u, layer.size());
    // The chime's samples are addressed in sound memory, the speech's in the file.
    ASSERT_EQ(KAV::IID_ISndPrivateWave, layer[0]->GetResourceID());
    auto* wave = static_cast<KAV::ISndWave*>(layer[0]->GetInterface(KAV::IID_ISndPrivateWave));
    EXPECT_EQ(m.mSoundMemory, wave->GetDataStart());
    ASSERT_EQ(KAV::IID_ISndPrivateWaveStream, layer[1]->GetResourceID());
    auto* stream = static_cast<KAV::ISndWaveStream*>(layer[1]->GetInterface(KAV::IID_ISndPrivateWaveStream));
    EXPECT_EQ(m.mStreamSector * 2048u, stream->GetPlayStart());
    KAV::_OBJECTDESC found;
    found.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FIND_ONLY;
    std::snprintf(found.name, sizeof found.name, "chime");
    KAV::ISndResource* chimeSound = kavtest::Resources(audio.engine)->Load(&found);
    ASSERT_EQ(layer[0], chimeSound);
    chimeSound->Release();

    // The chime still plays when the layer goes: the flush stops it and waits
    // for its end, so no voice holds it by the time it is removed.
    ASSERT_NE(nullptr, kavtest::Emitter(audio.engine, "fx")->Play(chimeSound));
    testout::Begin();
    g.WadReset();
    out = testout::End();
    EXPECT_EQ(std::string::npos, out.find("Warning: Tried to remove playing sound resource\n")) << out;
    EXPECT_TRUE(audio.Logged("unregistered chime"));
    EXPECT_TRUE(audio.Logged("unregistered speech"));
    EXPECT_TRUE(layer.empty());
    audio.engine->Render(nullptr); // the stopped voice lets its sound go
    EXPECT_EQ(nullptr, kavtest::Resources(audio.engine)->Load(&found));
    EXPECT_EQ(platform::hw::kSpu2MemorySize, KAV::ISndMemory::GetManager()->GetState().mHigh);
}

// A catalog finds only sounds that relocation loaded before it; a stream
// without a sound block has only its play start moved.
TEST(AudioWrapper, CatalogNamesOnlySoundsLoadedBefore) {
    WithAudio audio;
    std::vector<std::int16_t> tone(400, 1000);
    tools::QibWriter w; // used only to make the form
    const std::uint32_t at = w.AddSound("x", tools::WavPcm16(tone, 8000, 1), true);
    ASSERT_NE(~0u, at);
    const std::uint8_t* d = w.Data().data() + at;
    std::uint32_t formSize = 0;
    std::memcpy(&formSize, d + 4, 4);
    formSize += 8;
    CatalogedForm c(d, formSize, "Sfx\\\\Tone");
    ASSERT_NE(nullptr, c.mem);
    const std::uint32_t form = c.form, header = c.header;
    AudioWrapper& a = AudioWrapper::GetInstance();
    a.AddCatalogResources(header, 2);
    EXPECT_FALSE(audio.Logged("named"));
    a.PatchResource(form, 0, 2, 7, nullptr);
    a.AddCatalogResources(header, 2);
    EXPECT_TRUE(audio.Logged("named sfx\\tone group 2"));
    ASSERT_EQ(1u, a.mLayerResources[18].size());
    auto* stream = static_cast<KAV::ISndWaveStream*>(
        a.mLayerResources[18][0]->GetInterface(KAV::IID_ISndPrivateWaveStream));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(7u * 2048u, stream->GetPlayStart());
    // A form the library refuses: a message, nothing kept.
    c.mem[8] = 'X';
    testout::Begin();
    a.PatchResource(form, 0, 2, 0, nullptr);
    const std::string refused = testout::End();
    EXPECT_NE(std::string::npos, refused.find("Failed to load sound from memory\n")) << refused;
    EXPECT_EQ(1u, a.mLayerResources[18].size());
    a.MemFree(2);
    EXPECT_TRUE(audio.Logged("unregistered sfx\\tone"));
}

// A package's wave keeps its loop and name chunks, its samples moved out;
// a reverb goes in whole and registers as a reverb under its entry's name.
TEST(AudioWrapper, LoopedWavesAndReverbsKeepTheirForms) {
    WithAudio audio;
    tools::WaveDesc looped = tools::ToneWave(0.01, 8000, 500.0);
    looped.loop = true;
    looped.loopStart = 4;
    looped.loopLength = 60;
    looped.name = "odd";
    tools::QibWriter w;
    const tools::Bytes reverb = tools::WriteReverb(3, -600, -600);
    const std::uint32_t waveAt = w.AddSound("Loop.wav", tools::WriteWave(looped));
    const std::uint32_t reverbAt = w.AddSound("Room.XBR", reverb);
    ASSERT_NE(~0u, waveAt) << w.error;
    ASSERT_NE(~0u, reverbAt) << w.error;
    tools::Bytes cut = reverb;
    cut[4] = 0xFF; // a RIFF size past the end
    EXPECT_EQ(~0u, w.AddSound("cut", cut));
    const tools::Bytes& d = w.Data();
    auto formSize = [&](std::uint32_t at) {
        std::uint32_t n = 0;
        std::memcpy(&n, d.data() + at + 4, 4);
        return n + 8;
    };
    KAV::CSndWave* info = kavtest::LoadForm<KAV::CSndWave>(
        std::vector<std::uint8_t>(d.begin() + waveAt, d.begin() + waveAt + formSize(waveAt)));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(4u, info->GetLoopStart(0));
    EXPECT_EQ(60u, info->GetLoopLength(0));
    EXPECT_EQ(0u, info->GetLoopLength(1));
    KAV::_OBJECTDESC named;
    named.flags = KAV::OBJDESC_NAME;
    info->GetDescriptor(&named);
    EXPECT_STREQ("odd", named.name);
    EXPECT_EQ(0u, info->GetDataLength()); // the samples are where "strm" says
    EXPECT_EQ(looped.samples.size() * 2, info->GetPlayLength());
    info->Release();
    ASSERT_EQ(reverb.size(), formSize(reverbAt));
    EXPECT_EQ(0, std::memcmp(d.data() + reverbAt, reverb.data(), reverb.size()));

    // Registered from bus memory, then named by a catalog entry.
    CatalogedForm c(reverb.data(), static_cast<std::uint32_t>(reverb.size()), "Room.XBR");
    ASSERT_NE(nullptr, c.mem);
    const std::uint32_t form = c.form, header = c.header;
    AudioWrapper& a = AudioWrapper::GetInstance();
    a.PatchResource(form, 0x1000, 3, 0, nullptr);
    a.AddCatalogResources(header, 3);
    EXPECT_TRUE(audio.Logged("registered reverb from memory, group 3"));
    EXPECT_TRUE(audio.Logged("named room.xbr group 3"));
    ASSERT_EQ(1u, a.mLayerResources[19].size());
    EXPECT_EQ(KAV::IID_ISndPrivateReverb, a.mLayerResources[19][0]->GetResourceID());
    a.MemFree(3);
    EXPECT_TRUE(audio.Logged("unregistered room.xbr"));
}

// The road every packaged sound takes, over the demo disc: each package that
// catalogues sounds is read by the stream manager, and every one of its
// sounds registers in the package's layer under its name, a wave addressed
// inside sound memory, a stream inside its package file.
TEST(AudioWrapper, EveryDemoPackageSoundRegisters) {
    BRONDELS_SKIP_WITHOUT_DEMO_DISC();
    testdisc::KeepFileMode keep;
    const std::string host = testdisc::DemoHostDir();
    platform::SifResetIop();
    testdisc::UseHost(host);
    LoadModule("CDARB.IRX");
    WithAudio audio;
    std::vector<std::string> packages;
    for (const auto& entry : std::filesystem::directory_iterator(host + "/Brondels/ps2"))
        if (entry.path().extension() == ".qib") packages.push_back(entry.path().filename().string());
    std::sort(packages.begin(), packages.end());
    unsigned checked = 0;
    for (const std::string& name : packages) {
        SCOPED_TRACE(name);
        tools::Bytes file;
        ASSERT_TRUE(tools::ReadFileBytes(host + "/Brondels/ps2/" + name, file));
        std::string dump, why;
        ASSERT_TRUE(tools::QibDump(file, dump, why)) << why;
        std::vector<std::string> sounds;
        for (std::size_t at = dump.find("\nsound entry "); at != std::string::npos;
             at = dump.find("\nsound entry ", at + 1)) {
            const std::size_t from = at + 13, end = dump.find('\n', from);
            sounds.push_back(dump.substr(from, end - from));
        }
        if (sounds.empty()) continue;
        ++checked;
        platform::SoundLogClear();
        StreamGame game;
        delete game.g.mArena;
        game.g.mArena = new CMemoryManager(8u << 20);
        testout::Begin();
        game.g.mStreamManager->LoadWad(-1, ("Brondels/ps2/" + name).c_str());
        const std::string out = testout::End();
        const CStreamManager& m = *game.g.mStreamManager;
        const std::vector<KAV::ISndResource*>& layer = AudioWrapper::GetInstance().mLayerResources[15];
        // Each catalogued sound under its name; a bank's contents join them.
        EXPECT_GE(layer.size(), sounds.size()) << out;
        for (const std::string& sound : sounds) {
            char sensible[256];
            AudioWrapper::MakeSensibleName(sound.c_str(), sensible);
            EXPECT_TRUE(audio.Logged(std::string("named ") + sensible + " group -1")) << sound;
        }
        for (KAV::ISndResource* r : layer) {
            if (r->GetResourceID() == KAV::IID_ISndPrivateWave) {
                auto* wave = static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave));
                EXPECT_GE(wave->GetDataStart(), m.mSoundMemory);
                EXPECT_LE(wave->GetDataStart() + wave->GetPlayLength(), platform::hw::kSpu2MemorySize);
            } else if (r->GetResourceID() == KAV::IID_ISndPrivateWaveStream) {
                auto* stream = static_cast<KAV::ISndWaveStream*>(r->GetInterface(KAV::IID_ISndPrivateWaveStream));
                EXPECT_GE(stream->GetPlayStart(), m.mStreamSector * 2048u);
                EXPECT_LE(std::size_t(stream->GetPlayStart()) + stream->GetPlayLength(), file.size());
            }
        }
        game.g.WadReset();
        EXPECT_TRUE(AudioWrapper::GetInstance().mLayerResources[15].empty());
    }
    EXPECT_GT(checked, 20u); // every level's packages and the front end's
}
