// Sound resources: the memory file, the resource manager's lookups, loads and
// releases, waves, streams and data banks, reverb presets and effects images,
// and forms refused by the bounded reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/Common/SndFx.h"
#include "audio/Common/SndWave.h"
#include "platform/hw/Bus.h"
#include "tests/audio/KavTestSupport.h"
#include "tools/lib/ByteWriter.h"

using namespace kavtest;
using KAV::FourCC;

namespace {

// The size field holds the body's own length, without the pad byte. A body of 3 bytes gives a size
// of 3 and 4 + 4 + 3 + 1 = 12 bytes in all. With pad false the odd body is left without its pad
// byte, to build a broken form.
tools::Bytes Chunk(const char* id, const tools::Bytes& body, bool pad = true) {
    tools::Bytes out(id, id + 4);
    tools::PutLe32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && (body.size() & 1)) out.push_back(0);
    return out;
}
// The size counts the 4 bytes of the type as well as the chunks, so a form without chunks has a
// size of 4 and is 12 bytes long. An id of "LIST" makes a list to put inside another form.
tools::Bytes Form(const char* type, const tools::Bytes& chunks, const char* id = "RIFF") {
    tools::Bytes out(id, id + 4);
    tools::PutLe32(out, static_cast<std::uint32_t>(chunks.size() + 4));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}
// The left side is taken by value, so appending to it leaves the caller's bytes as they were.
tools::Bytes operator+(tools::Bytes a, const tools::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
tools::Bytes Words(std::initializer_list<std::uint32_t> words) {
    tools::Bytes out;
    for (std::uint32_t w : words) tools::PutLe32(out, w);
    return out;
}

// GetInterface returns an untyped pointer, so the type in the cast must match the identifier asked
// for. No reference is taken: a count read through the result does not include this call.
KAV::CSndResource* Base(KAV::ISndResource* r) {
    return static_cast<KAV::CSndResource*>(r->GetInterface(KAV::IID_ISndPrivateResource));
}
// The name flag works both ways: it asks for the name, and after the call it tells whether there
// is one. Without a name the result is an empty string.
std::string NameOf(KAV::ISndResource* r) {
    KAV::_OBJECTDESC d;
    d.flags = KAV::OBJDESC_NAME;
    r->GetDescriptor(&d);
    return (d.flags & KAV::OBJDESC_NAME) ? d.name : "";
}

// A file manager that opens named forms and counts what it opened.
struct Files : KAV::ISndFileManager {
    std::vector<std::pair<std::string, tools::Bytes>> forms;
    // Owns each opened file until the fixture goes, so the raw pointers given out stay valid as
    // the vector grows and a test can still read a file's count after the load.
    std::vector<std::unique_ptr<MemoryFile>> opened;
    void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
    // Every match makes a new MemoryFile, even for a form opened before, so the size of opened is
    // the number of opens. An unknown name gives null and counts nothing.
    KAV::ISndFile* OpenFile(KAV::_OBJECTDESC* desc) override {
        for (auto& [name, bytes] : forms)
            if (KAV::Util::mstricmp(name.c_str(), desc->name) == 0) {
                opened.push_back(std::make_unique<MemoryFile>(bytes));
                return opened.back().get();
            }
        return nullptr;
    }
};

struct Resources : ::testing::Test {
    ManualTimer timer;
    Files files;
    KAV::ISndSystem* engine = nullptr;
    KAV::CSndRsrcManager* manager = nullptr;
    void SetUp() override {
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        // The engine is given plain pointers to members of the fixture, so it has to be released
        // before they are destroyed; TearDown does that.
        desc.timer = &timer;
        desc.fileManager = &files;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_NE(engine, nullptr);
        manager = static_cast<KAV::CSndRsrcManager*>(kavtest::Resources(engine));
    }
    void TearDown() override {
        engine->Release();
        platform::SoundLogClear();
    }
    // A resource that is found or loaded comes with a reference the caller must release. The group
    // is filled in each time, but it takes part in the lookup only when flags holds OBJDESC_GROUP.
    // A name too long for the descriptor is cut to fit.
    KAV::ISndResource* LoadNamed(const char* name, std::uint32_t flags = 0, std::uint32_t group = KAV::kNoGroup) {
        KAV::_OBJECTDESC d;
        d.flags = KAV::OBJDESC_NAME | flags;
        d.group = group;
        std::snprintf(d.name, sizeof d.name, "%s", name);
        return manager->Load(&d);
    }
};

} // namespace

TEST(SndMemFile, PositionsAreAddressesAndTransfersStayInsideTheBlock) {
    // The block has 16 bytes but the file is given only 12, so the last four show whether a
    // transfer runs past the end.
    auto* block = static_cast<std::uint8_t*>(platform::hw::BusAlloc(16, 64));
    ASSERT_NE(nullptr, block);
    for (int i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(i);
    // Other files may be out of this pool, so the checks below compare with this count and not
    // with zero.
    KAV::ISndPool::_POOLSTATS before{};
    KAV::CSndMemFile::_pool.GetPoolStats(&before);
    auto* f = new KAV::CSndMemFile(block, 12);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(2, f->GetMethod());
    const std::uint32_t base = platform::hw::BusAddress(block);
    std::uint8_t buf[16] = {};
    // The answer is 1 for a complete transfer, not the number of elements, which is 3 here.
    EXPECT_EQ(1u, f->fread(buf, 4, 3));
    EXPECT_EQ(base + 12, f->ftell());
    EXPECT_TRUE(f->eof());
    f->fseek(11, 0);
    EXPECT_FALSE(f->eof());
    // With origin 2 the offset is subtracted from the end: 12 - 4 = 8. The C library's fseek would
    // add it.
    f->fseek(4, 2); // back from the end
    EXPECT_EQ(base + 8, f->ftell());
    // A read past the block moves what lies inside and answers 0.
    std::memset(buf, 0xEE, sizeof buf);
    // From position 8 only bytes 8 to 11 lie inside the file. Those four are copied, buf[4] keeps
    // its 0xEE, and the incomplete read answers 0.
    EXPECT_EQ(0u, f->fread(buf, 1, 8));
    EXPECT_EQ(8, buf[0]);
    EXPECT_EQ(11, buf[3]);
    EXPECT_EQ(0xEE, buf[4]);
    EXPECT_EQ(0u, f->fwrite(buf, 1, 1)); // at the end: nothing moves
    // Byte 12 is the first one past the file. It would hold 8, the value of buf[0], had the write
    // gone through.
    EXPECT_EQ(12, block[12]);
    // Released twice from a count of 2: back to its pool on the second call.
    EXPECT_EQ(2u, f->AddRef());
    EXPECT_EQ(1u, f->Release());
    KAV::ISndPool::_POOLSTATS during{};
    KAV::CSndMemFile::_pool.GetPoolStats(&during);
    EXPECT_EQ(before.inUse + 1, during.inUse);
    EXPECT_EQ(0u, f->Release());
    KAV::ISndPool::_POOLSTATS after{};
    KAV::CSndMemFile::_pool.GetPoolStats(&after);
    EXPECT_EQ(before.inUse, after.inUse);
    // The file only borrowed the block, so the test frees it, and only after the file is gone.
    platform::hw::BusFree(block);
}

TEST_F(Resources, NamesAreFoundIgnoringCaseAndByGroup) {
    files.forms = {{"a.wav", tools::WriteWave(tools::ToneWave(0.01, 8000))}};
    KAV::ISndResource* a = LoadNamed("A.WAV");
    ASSERT_NE(nullptr, a);
    // The second load is answered from the registered resources, so no second file is opened.
    KAV::ISndResource* again = LoadNamed("a.wav");
    EXPECT_EQ(a, again);
    EXPECT_EQ(3u, Base(a)->m_refCount); // two callers and the manager
    EXPECT_EQ(1u, files.opened.size());
    EXPECT_EQ(0u, files.opened[0]->refs); // the load gave the opened file back
    a->Release();
    again->Release();
    // Find only: a missing name opens no file.
    EXPECT_EQ(nullptr, LoadNamed("b.wav", KAV::OBJDESC_FIND_ONLY));
    EXPECT_EQ(1u, files.opened.size());

    // Two resources of one name in two groups.
    auto make = [&](std::uint32_t group) {
        KAV::ISndResource* r = manager->CreateObject(FourCC("WAVE"));
        KAV::_OBJECTDESC d;
        d.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_GROUP;
        d.group = group;
        std::snprintf(d.name, sizeof d.name, "x.wav");
        r->SetDescriptor(&d);
        EXPECT_EQ(1, manager->Register(r)) << group;
        // The manager took its own reference in Register, so the pointer returned stays valid
        // after the maker's is dropped.
        r->Release();
        return r;
    };
    KAV::ISndResource* g1 = make(1);
    KAV::ISndResource* g2 = make(2);
    KAV::ISndResource* found = LoadNamed("x.wav", KAV::OBJDESC_FIND_ONLY);
    EXPECT_EQ(g1, found); // without a group: the first registered
    found->Release();
    // Same name, but now the group flag is set, so the first registered one is passed over for the
    // one in group 2.
    found = LoadNamed("x.wav", KAV::OBJDESC_FIND_ONLY | KAV::OBJDESC_GROUP, 2);
    EXPECT_EQ(g2, found);
    found->Release();
    KAV::_OBJECTDESC in2;
    in2.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_GROUP;
    in2.group = 2;
    std::snprintf(in2.name, sizeof in2.name, "X.WAV");
    // An equal one made by hand is refused by Register.
    KAV::ISndResource* twin = manager->CreateObject(FourCC("WAVE"));
    twin->SetDescriptor(&in2);
    // The twin differs from g2 only in the case of its name, and that does not count. Since the
    // manager refused it, the Release that follows drops its last reference.
    EXPECT_EQ(0, manager->Register(twin));
    twin->Release();
}

TEST_F(Resources, NoSearchMakesDuplicatesAndReleaseAllKeepsPersistentOnes) {
    const tools::Bytes tone = tools::WriteWave(tools::ToneWave(0.01, 8000));
    // Without this flag the second call would find the first resource by name and return it again.
    KAV::ISndResource* older = Register(engine, "d.wav", tone, KAV::OBJDESC_NO_SEARCH);
    KAV::ISndResource* newer = Register(engine, "d.wav", tone, KAV::OBJDESC_NO_SEARCH);
    ASSERT_TRUE(older && newer);
    EXPECT_NE(older, newer);
    KAV::ISndResource* found = LoadNamed("d.wav", KAV::OBJDESC_FIND_ONLY);
    // Among equal names the one registered first wins, as it does across groups.
    EXPECT_EQ(older, found);
    found->Release();
    KAV::ISndResource* kept = Register(engine, "menu.wav", tone, KAV::OBJDESC_PERSISTENT);
    ASSERT_NE(nullptr, kept);
    // This drops the manager's references to the two copies of d.wav, so older and newer must not
    // be used from here on.
    manager->ReleaseAll(false);
    ASSERT_EQ(1u, manager->Registered().size());
    EXPECT_EQ(kept, manager->Registered()[0]);
    // The manager is the only holder left: Register in the test support leaves the caller no
    // reference to release.
    EXPECT_EQ(1u, Base(kept)->m_refCount);
    EXPECT_TRUE(LogHas("release all: 2 released, 1 persistent kept"));
}

TEST_F(Resources, UnknownFormsReleaseTheirFileAndOddChunksArePadded) {
    MemoryFile unknown(Form("ABCD", Chunk("data", {1, 2})));
    KAV::_OBJECTDESC d;
    d.flags = KAV::OBJDESC_FILE;
    d.file = &unknown;
    EXPECT_EQ(nullptr, manager->Load(&d));
    // Back at the test's own reference. A file the manager opens by name falls to 0 instead,
    // because nobody else holds it.
    EXPECT_EQ(1u, unknown.refs);
    EXPECT_TRUE(LogHas("no resource kind for form type 'ABCD'"));
    // An odd "name" chunk and its pad byte, then the samples.
    tools::WaveDesc odd = tools::ToneWave(0.01, 8000);
    // Three bytes need a pad byte. A reader that did not skip it would look for the next chunk's
    // id one byte too early and miss the samples.
    odd.name = "abc";
    odd.guid = tools::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    KAV::CSndWave* made = LoadForm<KAV::CSndWave>(tools::WriteWave(odd));
    ASSERT_NE(nullptr, made);
    KAV::ISndResource* r = made;
    EXPECT_EQ(1, manager->Register(r));
    r->Release();
    EXPECT_EQ("abc", NameOf(r)); // no name given: the form's
    auto* w = static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave));
    // 0.01 seconds at 8000 Hz is 80 samples of 2 bytes each.
    EXPECT_EQ(160u, w->GetDataLength());
    ASSERT_NE(nullptr, w->GetWaveFormat());
    EXPECT_EQ(8000u, w->GetWaveFormat()->nSamplesPerSec);
    // Found by its identifier (its first 8 bytes).
    KAV::_OBJECTDESC byId;
    byId.flags = KAV::OBJDESC_IDENTIFIER | KAV::OBJDESC_FIND_ONLY;
    for (int i = 0; i < 8; ++i) byId.identifier[i] = static_cast<std::uint8_t>(i + 1);
    // The form has 10 at this place. The lookup still succeeds, which shows that bytes past the
    // eighth are not compared.
    byId.identifier[9] = 99;
    KAV::ISndResource* same = manager->Load(&byId);
    EXPECT_EQ(r, same);
    if (same) same->Release();
    // A form of only its type parses to nothing.
    KAV::CSndWave* empty = LoadForm<KAV::CSndWave>(Form("WAVE", {}));
    ASSERT_NE(nullptr, empty);
    // Without a "fmt " chunk there is no format to point at, so callers have to expect null from a
    // wave that did load.
    EXPECT_EQ(nullptr, empty->GetWaveFormat());
    EXPECT_EQ(0u, empty->GetDataLength());
    empty->Release();
}

TEST(SndWaves, PlayRegionsLoopsAndDataBanks) {
    SoundModule module; // the allocator's state is fresh afterwards
    tools::WaveDesc desc = tools::ToneWave(0.01, 8000);
    desc.loops = {{4, 10}, {20, 30}};
    desc.hasPlayRegion = true;
    desc.playStart = 100;
    desc.playLength = 0;
    KAV::CSndWave* w = LoadForm<KAV::CSndWave>(tools::WriteWave(desc));
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(100u, w->GetPlayStart());
    // The start is not taken off: the length is the full 160 bytes, not 160 - 100 = 60.
    EXPECT_EQ(160u, w->GetPlayLength()); // 0: the whole data
    EXPECT_EQ(20u, w->GetLoopStart(1));
    EXPECT_EQ(30u, w->GetLoopLength(1));
    // There are two loops, so index 2 is out of range and answers 0 for both start and length.
    EXPECT_EQ(0u, w->GetLoopStart(2));
    EXPECT_EQ(0u, w->GetLoopLength(2));
    EXPECT_NE(0u, w->GetDataStart());
    EXPECT_EQ(w, w->GetInterface(KAV::IID_ISndPlayer));
    // A bank with neither memory nor file: nothing; after null, no data.
    auto* empty = new KAV::CSndDataBank;
    EXPECT_EQ(0u, empty->GetDataStart());
    EXPECT_EQ(0u, empty->GetDataLength());
    EXPECT_EQ(0u, empty->GetType());
    // Registering a bank replaces the wave's own data, even when the bank is empty. Registering
    // null afterwards does not bring that data back.
    w->RegisterDataBank(empty);
    w->RegisterDataBank(nullptr);
    EXPECT_EQ(0u, w->GetDataStart());
    EXPECT_EQ(0u, w->GetDataLength());
    EXPECT_EQ(nullptr, w->GetInterface(KAV::IID_ISndPrivateDataBank));
    empty->Release();
    w->Release();

    // A stream: the later of "data" and "strm" sets the region; no loop
    // from a sampler of 0 loops.
    tools::StreamDesc s;
    s.samples.assign(50, 7);
    s.pdatBytes = 6;
    s.hasPlayRegion = true;
    s.playStart = 40;
    s.playLength = 20;
    MemoryFile file(tools::WriteStream(s));
    std::uint8_t h[12];
    // Load expects the file to stand just after the 12-byte form header, so the test reads the
    // header itself and passes it in decoded.
    ASSERT_EQ(1u, file.fread(h, 12, 1));
    KAV::_RIFFHEADER header;
    header.id = KAV::Riff::Le32(h);
    header.size = KAV::Riff::Le32(h + 4);
    header.type = KAV::Riff::Le32(h + 8);
    auto* st = new KAV::CSndWaveStream;
    KAV::_OBJECTDESC own;
    own.flags = KAV::OBJDESC_FILE;
    own.file = &file;
    // The stream gets its file through the descriptor before Load, and later hands the same file
    // out as IID_ISndFile.
    st->SetDescriptor(&own);
    ASSERT_TRUE(st->Load(&file, header));
    EXPECT_EQ(40u, st->GetPlayStart());
    EXPECT_EQ(20u, st->GetPlayLength());
    // For a stream this is the size given by pdatBytes, not that of the 50 samples.
    EXPECT_EQ(6u, st->GetDataLength());
    EXPECT_EQ(0u, st->GetLoopStart(0));
    EXPECT_EQ(0u, st->GetLoopLength(3));
    EXPECT_EQ(1u, st->GetWaveFormat()->wfx.nChannels);
    EXPECT_EQ(&file, st->GetInterface(KAV::IID_ISndFile)); // its own file
    // Over a bank of an asynchronous file: type 1, and that file.
    struct Async : KAV::ISndFile {
        void* GetInterface(const KAV::IInterface&, void*) override { return nullptr; }
        // The object lives on the stack, so the counts are constants and a Release never destroys
        // it.
        unsigned int AddRef() override { return 1; }
        unsigned int Release() override { return 1; }
        // The method is what sets this file apart from a memory file, which answers 2; the bank on
        // top of it reports type 1.
        int GetMethod() const override { return 1; }
    } async;
    auto* bank = new KAV::CSndDataBank;
    KAV::_OBJECTDESC onFile;
    onFile.flags = KAV::OBJDESC_FILE;
    onFile.file = &async;
    bank->SetDescriptor(&onFile);
    EXPECT_EQ(1u, bank->GetType());
    st->RegisterDataBank(bank);
    // Once a bank is registered, its file takes the place of the one the stream was loaded from.
    EXPECT_EQ(&async, st->GetInterface(KAV::IID_ISndFile));
    EXPECT_EQ(40u, st->GetPlayStart()); // the region stays
    bank->Release();
    st->Release();
}

TEST(SndWaves, AStreamSamplerOfOneLoopKeepsIt) {
    tools::StreamDesc s;
    s.samples.assign(8, 1);
    s.loop = true;
    s.loopStart = 3;
    s.loopLength = 5;
    KAV::CSndWaveStream* st = LoadForm<KAV::CSndWaveStream>(tools::WriteStream(s));
    ASSERT_NE(nullptr, st);
    // A stream keeps a single loop and returns it for any index, while a wave answers 0 for an
    // index past its loops.
    EXPECT_EQ(3u, st->GetLoopStart(7)); // the index is not looked at
    EXPECT_EQ(5u, st->GetLoopLength(0));
    st->Release();
}

TEST_F(Resources, EffectsImagesEnumerateTheirEffectsInListOrder) {
    std::vector<tools::FxDesc> fx(3);
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        fx[i].name = names[i];
        fx[i].index = 10 + static_cast<std::uint32_t>(i);
        // Five bytes are an odd size, so BlockSize(1) below is 6.
        fx[i].blocks[1] = tools::Bytes(5, 1);
    }
    // Only the low two bytes of the index are stored, so 0xABCD1234 is read back as 0x1234.
    fx[2].indexBytes = 2;
    fx[2].index = 0xABCD1234u;
    KAV::ISndResource* image = Register(engine, "demo.xfi", tools::WriteFxImage(tools::Bytes(9, 2), {1, 2}, fx));
    ASSERT_NE(nullptr, image);
    auto* img = static_cast<KAV::ISndFxImage*>(image->GetInterface(KAV::IID_ISndPrivateFxImage));
    EXPECT_EQ(10u, img->GetImageSize()); // a chunk's size is rounded up to even
    EXPECT_NE(0u, img->GetImageData());
    EXPECT_NE(0u, img->GetImageTable());
    // The cursor starts at 0 and is moved on by Enumerate, so it has to be kept unchanged between
    // calls. At the end Enumerate answers 0, sets the cursor back to 0 and clears out.
    unsigned cursor = 0;
    KAV::ISndResource* out = nullptr;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, image->Enumerate(KAV::IID_ISndPrivateFx, &cursor, &out)) << i;
        EXPECT_EQ(names[i], NameOf(out));
        auto* effect = static_cast<KAV::ISndFx*>(out->GetInterface(KAV::IID_ISndPrivateFx));
        EXPECT_EQ(i == 2 ? 0x1234u : 10u + i, effect->GetIndex()); // 2 bytes: the upper half 0
        EXPECT_EQ(6u, static_cast<KAV::CSndFx*>(effect)->BlockSize(1));
        EXPECT_EQ(out, out->GetInterface(KAV::IID_ISndPlayer));
    }
    EXPECT_EQ(0, image->Enumerate(KAV::IID_ISndPrivateFx, &cursor, &out));
    EXPECT_EQ(0u, cursor);
    EXPECT_EQ(nullptr, out);
    // Starts away from 0 to show that the cursor is also reset when the image holds nothing of the
    // kind asked for.
    cursor = 1;
    EXPECT_EQ(0, image->Enumerate(KAV::IID_ISndPrivateReverb, &cursor, &out));
    EXPECT_EQ(0u, cursor);
    // Loading one image registers three effects and the image itself, 3 + 1 = 4.
    EXPECT_EQ(4u, manager->Registered().size()); // the effects, then the image
    // A preset's parameter block: its data is 56 bytes in.
    KAV::ISndResource* room = Register(engine, "room.xbr", tools::WriteReverb(5, -600, -1200));
    ASSERT_NE(nullptr, room);
    auto* preset = static_cast<KAV::CSndReverbParam*>(
        static_cast<KAV::ISndReverbParam*>(room->GetInterface(KAV::IID_ISndPrivateReverb)));
    ASSERT_NE(nullptr, preset->GetInfo());
    EXPECT_EQ(5u, preset->GetInfo()->mode);
    EXPECT_EQ(-1200, preset->GetInfo()->depthRight);
    EXPECT_EQ(64u, preset->ParamSize());
    EXPECT_NE(0u, preset->GetData());
}

// Forms that break their bounds: refused with a reason, or loaded within
// them; nothing is read outside the bytes.
TEST_F(Resources, BrokenFormsAreRefusedOrReadWithinBounds) {
    // Little-endian words with two 16-bit fields in the first and the last: PCM with 1 channel,
    // 8000 samples and 16000 bytes a second, then 2 bytes a frame of 16 bits.
    const tools::Bytes fmt = Chunk("fmt ", Words({0x00010001u, 8000, 16000, 0x00100002u}));
    tools::Bytes truncatedHeader = Form("WAVE", fmt);
    truncatedHeader.insert(truncatedHeader.end(), {'d', 'a', 't', 'a'});
    // Byte 4 is the low byte of the form's size. It grows from 28 to 32 so that the four letters
    // lie inside the form, as a chunk id without a size.
    truncatedHeader[4] += 4;
    tools::Bytes pastForm = Form("WAVE", fmt + Chunk("data", tools::Bytes(8, 1)));
    // The size drops from 44 to 40, which leaves "data" 4 of its 8 bytes inside the form.
    pastForm[4] -= 4; // the form ends inside "data"
    tools::Bytes pastFile = Form("WAVE", fmt + Chunk("data", tools::Bytes(8, 1)));
    pastFile.resize(pastFile.size() - 2); // the form's size is more than the file holds
    // 4 + 24 + 8 + 3 = 39 bytes. The odd form would need a pad byte of its own and the file ends
    // before it, so the refusal names 'RIFF' and not 'data'.
    tools::Bytes noPad = Form("WAVE", fmt + Chunk("data", tools::Bytes(3, 1), false));
    tools::Bytes nested = Form("XFXI", Form("DSPL", Form("DSPF", Chunk("DSPN", {'a', 'b'})), "LIST"));
    // Byte 16 is the low byte of the list's size, after the outer header of 12 bytes and the
    // list's id. It goes from 26 to 34, while the form has only 26 bytes left.
    nested[16] += 8; // the list claims more than its form holds
    tools::Bytes tiny = Form("WAVE", {});
    // A size of 2 cannot hold even the 4 bytes of the type.
    tiny[4] = 2;
    struct Refused {
        const char* what;
        tools::Bytes bytes;
        const char* reason;
    };
    const Refused refused[] = {
        {"truncated", truncatedHeader, "a truncated chunk header"},
        {"past the form", pastForm, "chunk 'data' of 8 bytes passes the end of its form"},
        {"past the file", pastFile, "the form passes the end of the file"},
        {"pad missing", noPad, "chunk 'RIFF' of 39 bytes passes the end of its file"},
        {"nested", nested, "chunk 'LIST' of 34 bytes passes the end of its form"},
        {"size 2", tiny, "a form of under 4 bytes"},
    };
    for (const Refused& c : refused) {
        // Cleared for each case, so a line logged by an earlier one cannot satisfy the check.
        platform::SoundLogClear();
        EXPECT_EQ(nullptr, Register(engine, c.what, c.bytes)) << c.what;
        EXPECT_TRUE(LogHas(std::string("refused ") + c.what + ": " + c.reason))
            << c.what << "\n" << (platform::SoundLogLines().empty() ? "" : platform::SoundLogLines().back());
    }
    // A refused form must leave nothing behind in the manager.
    EXPECT_TRUE(manager->Registered().empty());

    // Loaded within bounds: a long name kept to 255 bytes, a long identifier
    // to 16, a sampler's loops to what its chunk holds.
    tools::Bytes longName = Form("WAVE", fmt + Chunk("name", tools::Bytes(300, 'n')) +
                                             Chunk("guid", tools::Bytes(40, 9)) +
                                             Chunk("wsmp", Words({20, 60, 0, 0, 1000, 16, 0, 4, 12, 16})));
    KAV::CSndWave* r = LoadForm<KAV::CSndWave>(longName);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(std::string(255, 'n'), NameOf(r));
    auto* w = static_cast<KAV::ISndWave*>(r->GetInterface(KAV::IID_ISndPrivateWave));
    EXPECT_EQ(4u, w->GetLoopStart(0));
    EXPECT_EQ(12u, w->GetLoopLength(0));
    // The sampler has 40 bytes: a header of 20, one loop of 16 and 4 left over, too few for a
    // second. The loops are limited by that room and not by the stated count.
    EXPECT_EQ(0u, w->GetLoopLength(1)); // count 1,000, room for one
    KAV::_OBJECTDESC id;
    id.flags = KAV::OBJDESC_IDENTIFIER;
    r->GetDescriptor(&id);
    // All 16 bytes of the identifier are filled, so its last one is 9; the other 24 bytes of the
    // chunk are dropped.
    EXPECT_EQ(9, id.identifier[15]);
    r->Release();
}
