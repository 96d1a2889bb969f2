// Sound banks: control tables (names and their hash table, enumeration,
// variations, properties, data banks, dependencies, tracks and events),
// bank containers, and forms whose counts and indexes pass their own
// chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/Common/SndResourceCtrl.h"
#include "platform/host/GameWarnings.h"
#include "platform/host/Settings.h"
#include "platform/hw/Bus.h"
#include "tests/audio/KavTestSupport.h"
#include "tests/common/TestTmp.h"
#include "tools/lib/ByteWriter.h"
#include "tools/lib/QibWriter.h"
#include "tools/lib/SoundBankWriter.h"

using namespace kavtest;

namespace {

// Restores the library's random seed.
struct SeedGuard {
    // The member initialiser reads the seed as the guard is declared, so the guard must stand
    // before the first srand of a test. The destructor puts the seed back even when an ASSERT
    // leaves the test early.
    std::uint32_t saved = KAV::Util::_seed;
    ~SeedGuard() { KAV::Util::_seed = saved; }
};

// A selector whose answers the test sets between calls. It holds the group as a bare pointer, so
// the text must outlive its use; the cases pass string literals or null.
struct Selector : KAV::ISndGroupSelector {
    const char* group = nullptr;
    unsigned value = 0;
    const char* GetCurrentGroup() override { return group; }
    unsigned int GetCurrentValue() override { return value; }
};

// The downcasts are static and check nothing, so the resource identifier is compared first: a null
// resource or one of another kind gives null instead of a wrongly typed pointer.
KAV::CSndCtrlParam* Table(KAV::ISndResource* r) {
    return r && r->GetResourceID() == KAV::IID_ISndPrivateControl
               ? static_cast<KAV::CSndCtrlParam*>(static_cast<KAV::CSndResourceImpl<KAV::ISndResource>*>(r))
               : nullptr;
}

tools::BankControl Control(const std::string& name, std::uint16_t sound, std::uint16_t flags = 0) {
    tools::BankControl c;
    c.name = name;
    c.sound = sound;
    c.flags = flags;
    return c;
}

// A negative pitch arrives wrapped and the cast brings it back: -20 becomes 65516 as a parameter
// and -20 again in the signed field. Each sound gets one track with one play event, so a bank
// built from these always has a track list to read or damage.
tools::BankSound Sound(std::uint16_t pitch = 0, std::uint16_t volume = 0, const std::string& group = "") {
    tools::BankSound s;
    s.pitch = static_cast<std::int16_t>(pitch);
    s.volume = volume;
    s.group = group;
    tools::BankTrack t;
    t.events = {tools::PlayEvent(0, 0)};
    s.tracks = {t};
    return s;
}

// Three sounds in groups "wood", "metal", "stone"; controls "Step" (a
// three-row variation table) and "Door" (sound 1, a 3D row).
tools::SoundBankDesc StepBank() {
    // The numbers are picked for the tests that read them back: volume 0x3FF has more bits than
    // the reader keeps, the pitch of sound 1 is negative, and the group names match the rows of
    // the variation table one to one.
    tools::SoundBankDesc d;
    d.name = "steps";
    d.buckets = 5;
    d.sounds = {Sound(10, 0x3FF, "wood"), Sound(-20, 7, "metal"), Sound(0, 0, "stone")};
    // An index into rows3D. The other two sounds leave it at its default and so have no 3D row,
    // which makes the reader fall back to its own distances.
    d.sounds[1].params3D = 0;
    // The reader translates these stored bits: GetProperties answers 3 for them, not 0xA0.
    d.sounds[1].flags = 0x80 | 0x20;
    d.rows3D = {{1, 50.0f, 900.0f}};
    // Each row holds a sound, a mask and the lowest and highest value it answers to. Value 15 lies
    // in 10 to 19 and picks row 1; mask 0x2 fits rows 1 and 2, mask 0x1 only row 0.
    d.variations = {{{0, 0x1, 0, 9}, {1, 0x2, 10, 19}, {2, 0x2, 20, 29}}};
    tools::BankControl step = Control("Step", 0);
    step.variationTable = 0;
    d.controls = {step, Control("Door", 1)};
    return d;
}

// Gives each test a fresh engine and gathers the lines the resource code reports. The members are
// destroyed only after TearDown has released the engine, so the timer and the kept files are still
// there while it shuts down.
struct Banks : ::testing::Test {
    ManualTimer timer;
    KAV::ISndSystem* engine = nullptr;
    KAV::CSndRsrcManager* manager = nullptr;
    std::vector<std::string> lines;
    // Copied when the fixture is constructed, before SetUp replaces the line hook, so TearDown
    // restores all the hooks, including a "missing" hook set by a single test.
    KAV::SndResourceReport savedReport = KAV::gResourceReport;
    // The report hook is a lambda without captures and cannot hold the fixture, so it finds it
    // here. This allows one live fixture at a time.
    static Banks* current;
    void SetUp() override {
        platform::SoundLogClear();
        KAV::ISndSystem::_INTERFACE_DESC desc;
        desc.timer = &timer;
        engine = KAV::ISndSystem::GetInstance(&desc);
        ASSERT_NE(engine, nullptr);
        manager = static_cast<KAV::CSndRsrcManager*>(Resources(engine));
        // Set before the hook is installed, because the hook follows this pointer without checking
        // it.
        current = this;
        KAV::gResourceReport.line = [](const char* text) { current->lines.emplace_back(text); };
    }
    void TearDown() override {
        // The engine goes first, while the hook and current still stand: a line reported during
        // its shutdown still has somewhere to go. Only after the old hooks are back may current
        // become null.
        engine->Release();
        KAV::gResourceReport = savedReport;
        current = nullptr;
        platform::SoundLogClear();
    }
    // Registers a form read from a file that outlives the engine (a
    // container's forms keep the file they were read from).
    std::vector<std::unique_ptr<MemoryFile>> files;
    // Returns a borrowed pointer, or null when the form does not load. The vector holds pointers
    // to the files, so a file keeps its address while later ones are added.
    KAV::ISndResource* RegisterKept(const char* name, const tools::Bytes& bytes) {
        files.push_back(std::make_unique<MemoryFile>(bytes));
        KAV::_OBJECTDESC desc;
        // The flags say which fields of the descriptor are filled in; here the name and the file.
        desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_FILE;
        std::snprintf(desc.name, sizeof desc.name, "%s", name);
        desc.file = files.back().get();
        KAV::ISndResource* r = manager->Load(&desc);
        // Gives up the reference Load handed over. The tests go on using the resource through its
        // registration with the manager, until it is unregistered or the engine goes.
        if (r) r->Release();
        return r;
    }
    // Null when the bytes do not make a control table. The name is also the one the loader's
    // report lines carry, so a test that loads several banks gives each its own.
    KAV::CSndCtrlParam* Load(const tools::Bytes& bytes, const char* name = "bank") {
        return Table(Register(engine, name, bytes));
    }
    // Searches for a part of a line, among the lines gathered since the last clear.
    bool Said(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
Banks* Banks::current = nullptr;

} // namespace

TEST(SoundBankHash, FoldsCapitalsOnlyAndMatchesTheStoredExamples) {
    const struct {
        const char* name;
        std::uint32_t hash;
    } cases[] = {{"", 0}, {"a", 9409}, {"A", 9409}, {"ab", 41767}, {"AB", 41767}, {"Default", 7271894}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.hash, KAV::CSndCtrlParam::HashValue(c.name)) << c.name;
        // The bank writer files controls under its own copy of the hash and the reader looks them
        // up with the library's. If the two drifted apart, names would be written to buckets where
        // the reader never looks.
        EXPECT_EQ(c.hash, tools::SoundBankHash(c.name)) << c.name;
    }
    // Only A-Z fold: a byte above 127 counts as itself.
    EXPECT_NE(KAV::CSndCtrlParam::HashValue("\xC9"), KAV::CSndCtrlParam::HashValue("\xE9"));
}

// With a single bucket the hash cannot separate names, so the first half tests the walk along the
// chain and the comparison of names; with seven buckets the second half tests that the stored
// bucket decides which chain is walked.
TEST_F(Banks, NamesAreFoundThroughTheStoredBuckets) {
    tools::SoundBankDesc d;
    d.buckets = 1; // one chain: every control in file order
    d.sounds = {Sound()};
    d.controls = {Control("Level", 0), Control("Tension", 0), Control("Level", 0), Control("Sting", 0)};
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(d));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, t->GetIDFromControlName("level"));
    EXPECT_EQ(0, t->GetIDFromControlName("LEVEL")); // duplicates: the first wins
    EXPECT_EQ(1, t->GetIDFromControlName("Tension"));
    EXPECT_EQ(3, t->GetIDFromControlName("sting")); // later rows further down the chain
    EXPECT_EQ(-1, t->GetIDFromControlName("Intro"));
    // A null name is answered like an unknown one.
    EXPECT_EQ(-1, t->GetIDFromControlName(nullptr));

    // A control whose stored bucket is not its name's is not found.
    d.buckets = 7;
    d.controls = {Control("Level", 0), Control("Tension", 0)};
    // Overrides the bucket the writer would store with the next one, wrapping from 6 to 0. The row
    // is still in the table, but a lookup walks only the chain of the name's own hash and misses
    // it.
    d.controls[1].bucket = static_cast<int>((tools::SoundBankHash("Tension") + 1) % 7);
    t = Load(tools::WriteSoundBank(d), "bank2");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, t->GetIDFromControlName("LEVEL"));
    EXPECT_EQ(-1, t->GetIDFromControlName("Tension"));
    // ComputeHash answers the bucket, the hash modulo the bucket count, rather than the whole
    // hash, and folds capitals like the lookup.
    EXPECT_EQ(tools::SoundBankHash("Level") % 7, t->ComputeHash("level"));
}

TEST_F(Banks, ControlsAreEnumeratedInOrderAndTheCursorStartsAgain) {
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(StepBank()));
    ASSERT_NE(nullptr, t);
    unsigned cursor = 0;
    const char* name = nullptr;
    // The names are copied as they come. A control can have a null name, when its offset lies
    // outside the pool, and a string may not be built from null, hence the placeholder.
    std::vector<std::string> names;
    while (t->EnumerateControls(&cursor, &name)) names.emplace_back(name ? name : "(none)");
    EXPECT_EQ((std::vector<std::string>{"Step", "Door"}), names);
    // The call that finds no more controls also sets the cursor back to 0, so the same variable
    // can start another round.
    EXPECT_EQ(0u, cursor);
    // The cursor stands on "Step" again, so the 0 comes from the missing place for the name, not
    // from the end of the list.
    EXPECT_EQ(0, t->EnumerateControls(&cursor, nullptr));
    EXPECT_EQ(1, t->EnumerateControls(nullptr, &name)); // counts from 0
    EXPECT_STREQ("Step", name);
}

TEST_F(Banks, ControlVariationsAreDrawnKeptAndReplayed) {
    SeedGuard seed;
    // A fixed seed makes the draws the same in every run, so the check that all three sounds turn
    // up in 40 draws cannot fail by chance.
    KAV::Util::srand(12345);
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(StepBank()));
    ASSERT_NE(nullptr, t);
    const int step = t->GetIDFromControlName("step");
    ASSERT_EQ(0, step);
    std::set<unsigned> seen;
    for (int i = 0; i < 40; ++i) {
        // Without flags a new row is drawn and kept in the table. GetControl then answers the
        // sound of that row instead of the one stored with the control.
        ASSERT_TRUE(t->SelectControlVariation(0, 0));
        KAV::_SOUNDBANK_CONTROL_ENTRY e;
        ASSERT_TRUE(t->GetControl(0, e));
        seen.insert(e.soundIndex);
        // The choice is kept in bits 17-31 of the table's header word, and
        // flag 0x10 repeats it.
        ASSERT_TRUE(t->SelectControlVariation(0x10, 0));
        KAV::_SOUNDBANK_CONTROL_ENTRY again;
        t->GetControl(0, again);
        EXPECT_EQ(e.soundIndex, again.soundIndex);
        EXPECT_EQ(3u, t->GetVariationTable(0)); // the row count survives
    }
    EXPECT_EQ((std::set<unsigned>{0, 1, 2}), seen);

    // With a selector: by group (no match: the first row) and by value.
    Selector selector;
    // The call returns the selector that was installed before, none at first.
    EXPECT_EQ(nullptr, t->InstallGroupSelector(&selector));
    // By group, a row matches when its sound is in the selector's group: row 1 names sound 1,
    // which is in "metal", and "STONE" shows that case is ignored. By value, 25 falls in the 20 to
    // 29 of row 2, while 99 falls in no row and gives row 0.
    const struct {
        const char* group;
        unsigned value;
        KAV::CSndCtrlParam::eSelect mode;
        int row;
    } cases[] = {{"metal", 0, KAV::CSndCtrlParam::eSelectByGroup, 1},
                 {"STONE", 0, KAV::CSndCtrlParam::eSelectByGroup, 2},
                 {"glass", 0, KAV::CSndCtrlParam::eSelectByGroup, 0},
                 {nullptr, 15, KAV::CSndCtrlParam::eSelectByValue, 1},
                 {nullptr, 25, KAV::CSndCtrlParam::eSelectByValue, 2},
                 {nullptr, 99, KAV::CSndCtrlParam::eSelectByValue, 0}};
    for (const auto& c : cases) {
        selector.group = c.group;
        selector.value = c.value;
        EXPECT_EQ(c.row, t->SelectVariation(0, c.mode)) << (c.group ? c.group : "") << " " << c.value;
    }
    // The selector is a local of this test and the table lives on until TearDown, so it has to be
    // taken out before the test returns.
    EXPECT_EQ(&selector, t->InstallGroupSelector(nullptr));

    // By mask: no row shares the mask: none; one row does: always it.
    EXPECT_EQ(-1, t->SelectVariationFromMask(0, 0x8));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, t->SelectVariationFromMask(0, 0x1));
    // Rows 1 and 2 both carry mask 0x2 and the draw between them is random, so either is right.
    const int either = t->SelectVariationFromMask(0, 0x2);
    EXPECT_TRUE(either == 1 || either == 2);
}

// GetProperties takes a control's number, not a sound's. "Door" always leads to sound 1; no
// variation is drawn in this test, so "Step" still leads to its own sound 0.
TEST_F(Banks, PropertiesComeFromTheCurrentSound) {
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(StepBank()));
    ASSERT_NE(nullptr, t);
    KAV::_VOICE_PROPERTIES p;
    ASSERT_EQ(1, t->GetProperties(1, &p));
    EXPECT_EQ(-20, p.pitch);
    EXPECT_EQ(7, p.volume);
    EXPECT_EQ(3u, p.flags);
    EXPECT_FLOAT_EQ(50.0f, p.minDistance);
    EXPECT_FLOAT_EQ(900.0f, p.maxDistance);
    ASSERT_EQ(1, t->GetProperties(0, &p)); // sound 0: no 3D row
    // 0x3FF & 0x1FF is 0x1FF: the bit above the volume's nine is dropped, not clamped or passed
    // on.
    EXPECT_EQ(0x1FF, p.volume);            // the low 9 bits
    EXPECT_EQ(0u, p.flags);
    // The distances of a sound without a 3D row: 1 and 1,000,000, so a caller always gets a usable
    // range.
    EXPECT_FLOAT_EQ(1.0f, p.minDistance);
    EXPECT_FLOAT_EQ(1000000.0f, p.maxDistance);
    // Numbers on both sides of the table and a missing output all answer 0, the failure value.
    EXPECT_EQ(0, t->GetProperties(-1, &p));
    EXPECT_EQ(0, t->GetProperties(2, &p)); // past the controls
    EXPECT_EQ(0, t->GetProperties(0, nullptr));
}

// Follows the tables the way playback has to: the sound gives the offset of its track list, a
// track gives the offset of its first event, and each event gives the distance to the next.
// Parameters lead to mappings and those to curve points in the same way.
TEST_F(Banks, TracksEventsAndParametersReadBack) {
    tools::SoundBankDesc d;
    tools::BankSound s;
    tools::BankTrack global;
    global.flags = 1;
    global.variationMask = 0x3;
    global.events = {tools::TempoEvent(0, 100.0f), tools::SignatureEvent(0, 6, 8, 768), tools::MarkerEvent(4800, 2)};
    tools::BankTrack notes;
    notes.events = {tools::PlayRandomEvent(0, 1, -100, 100, -300, 0), tools::PlayVariationEvent(600, 2, 0x20)};
    s.tracks = {global, notes};
    d.sounds = {Sound(), s};
    d.controls = {Control("Music", 1)};
    // The leading 1 ties the parameter to sound 1. Its two mappings have three and two points; the
    // mappings and the points of a bank are each numbered in one shared list, so a mapping names
    // its first point and a count.
    d.parameters = {{1, "Speed", {{1, 0, {{0, 0}, {32768, -500}, {65535, -1000}}}, {1, 1, {{0, 0}, {65535, 400}}}}}};
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(d));
    ASSERT_NE(nullptr, t);
    KAV::_SOUNDBANK_SOUND_ENTRY sound;
    ASSERT_TRUE(t->GetSound(1, sound));
    EXPECT_EQ(2, sound.trackCount);
    KAV::_SOUNDBANK_TRACK_ENTRY g, n;
    ASSERT_TRUE(t->GetTrackEvents(sound.trackOffset, 0, g));
    ASSERT_TRUE(t->GetTrackEvents(sound.trackOffset, 1, n));
    KAV::_SOUNDBANK_TRACK_ENTRY none;
    // The sound has two tracks, so number 2 is refused instead of reading on into whatever follows
    // the list.
    EXPECT_FALSE(t->GetTrackEvents(sound.trackOffset, 2, none)); // past the list
    EXPECT_EQ(1, g.flags);
    EXPECT_EQ(0x3u, g.variationMask);
    EXPECT_EQ(3, g.eventCount);
    KAV::TRACK_EVENT e;
    // An offset in the track list, not a number of an event: events differ in length and can only
    // be reached by stepping over those before them.
    std::uint32_t at = g.firstEvent;
    ASSERT_TRUE(t->GetTrackEvent(at, e));
    EXPECT_EQ(11, e.type());
    // The tempo is stored as the bits of a float. Copying them with memcpy reads them as such
    // without breaking the aliasing rules; a plain conversion would turn the bit pattern into a
    // huge number.
    const std::uint32_t bits = e.U32(16);
    float bpm;
    std::memcpy(&bpm, &bits, 4);
    EXPECT_FLOAT_EQ(100.0f, bpm);
    // An event takes 12 bytes plus its own extra payload. Leaving out extra() would land inside
    // the payload and read it as an event.
    at += 12 + e.extra();
    ASSERT_TRUE(t->GetTrackEvent(at, e));
    EXPECT_EQ(12, e.type());
    // The signature splits its arguments: 768 is in the data word, the 6 and 8 are single bytes at
    // 16 and 17.
    EXPECT_EQ(768u, e.data());
    EXPECT_EQ(6, e.bytes[16]);
    EXPECT_EQ(8, e.bytes[17]);
    ASSERT_TRUE(t->GetTrackEvents(sound.trackOffset, 1, n));
    ASSERT_TRUE(t->GetTrackEvent(n.firstEvent, e));
    EXPECT_EQ(1, e.type());
    EXPECT_EQ(1u, e.data());
    // The limits of the two random ranges are signed 16-bit values: the first range starts at byte
    // 16, the second at byte 20. Read as unsigned, -100 would be 65436.
    EXPECT_EQ(-100, e.I16(16));
    EXPECT_EQ(-300, e.I16(20));
    ASSERT_TRUE(t->GetTrackEvent(n.firstEvent + 12 + e.extra(), e));
    // 0x20 is the flag given above; a variation event carries 0x04 besides.
    EXPECT_EQ(0x24, e.flags());

    KAV::_SOUNDBANK_PARAMETER_ENTRY p;
    // The name is matched without regard to case, but only among the parameters of the sound asked
    // for.
    ASSERT_TRUE(t->GetParameterEntry(1, "speed", p));
    EXPECT_EQ(2, p.mappingCount);
    EXPECT_FALSE(t->GetParameterEntry(0, "speed", p)); // another sound's
    EXPECT_EQ(-1, t->GetParameterId(1, "Pressure"));
    KAV::_SOUNDBANK_RPC_MAPPING_ENTRY volume, pitch;
    ASSERT_TRUE(t->GetMapping(0, volume));
    ASSERT_TRUE(t->GetMapping(1, pitch));
    EXPECT_EQ(3, volume.pointCount);
    EXPECT_EQ(1, pitch.paramType);
    KAV::_RPC_CURVE_COORDINATES point;
    // The third and last point of the first curve, where x 65535 maps to -1000. The index counts
    // from the mapping's first point, because the point list is shared.
    ASSERT_TRUE(t->GetCurvePoint(volume.firstPoint + 2, point));
    EXPECT_EQ(-1000, point.y);
    ASSERT_TRUE(t->GetCurvePoint(pitch.firstPoint + 1, point));
    EXPECT_EQ(400, point.y);
}

TEST_F(Banks, DataBanksAreFoundByNameOrRegisteredAndPassedToDependents) {
    tools::SoundBankDesc d = StepBank();
    // Only a name goes into the bank's header. The table can answer with a data bank once one of
    // that name is registered or one is handed to it.
    d.waveBank = "level.sounds";
    tools::WaveDesc w = tools::ToneWave(0.01, 8000);
    d.embedded = {tools::WriteWave(w)};
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(d));
    ASSERT_NE(nullptr, t);
    // Kind 2 answers the table; no bank named yet: none.
    int kind = 2;
    EXPECT_EQ(static_cast<KAV::ISndResource*>(t), t->GetInterface(KAV::IID_ISndPrivateDataBank, &kind));
    // Kind 0 asks for the wave bank, which the table looks up by the name in its header; nothing
    // is registered under "level.sounds" yet.
    kind = 0;
    EXPECT_EQ(nullptr, t->GetInterface(KAV::IID_ISndPrivateDataBank, &kind));

    // A bank over sound memory, registered under the header's name.
    KAV::ISndResource* made = manager->CreateObject(KAV::FourCC("data"));
    ASSERT_NE(nullptr, made);
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_NAME | KAV::OBJDESC_MEMORY;
    std::snprintf(desc.name, sizeof desc.name, "level.sounds");
    // An address in sound memory carried in a pointer field, not memory of this process; it must
    // not be read through. It comes back as the wave's data start.
    desc.memory = reinterpret_cast<void*>(std::uintptr_t{0x5000});
    desc.memorySize = 0x800;
    // The descriptor holds the name, so it has to be set before Register, which is given nothing
    // but the object.
    made->SetDescriptor(&desc);
    manager->Register(made);
    auto* bank = static_cast<KAV::ISndDataBank*>(made->GetInterface(KAV::IID_ISndPrivateDataBank));
    EXPECT_EQ(bank, t->GetInterface(KAV::IID_ISndPrivateDataBank, &kind));

    // Registered with the table: the table keeps it and the embedded wave
    // starts at the bank's sound-memory address.
    t->RegisterDataBank(bank);
    EXPECT_EQ(bank, t->Bank(0));
    auto* wave = static_cast<KAV::ISndWave*>(t->GetDependancy(0)->GetInterface(KAV::IID_ISndPrivateWave));
    ASSERT_NE(nullptr, wave);
    EXPECT_EQ(0x5000u, wave->GetDataStart());
    EXPECT_EQ(nullptr, t->GetDependancy(1));
    // Gives back the reference CreateObject returned to the test; the bank stays registered.
    made->Release();
}

TEST_F(Banks, ReferenceRowsFindResourcesByIdentifier) {
    tools::WaveDesc w = tools::ToneWave(0.01, 8000);
    // An identifier takes 16 bytes, so the eight letters are filled up with 3s. It has to differ
    // from the 0x77 row below, which no registered form carries.
    w.guid = tools::Bytes{'R', 'E', 'F', 'E', 'R', 'E', 'N', 'T'};
    w.guid.resize(16, 3);
    ASSERT_NE(nullptr, Register(engine, "target", tools::WriteWave(w)));
    tools::SoundBankDesc d = StepBank();
    d.references = {w.guid, tools::Bytes(16, 0x77)};
    KAV::CSndCtrlParam* t = Load(tools::WriteSoundBank(d));
    ASSERT_NE(nullptr, t);
    KAV::ISndResource* target = t->GetDependancy(0);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(KAV::IID_ISndPrivateWave, target->GetResourceID());
    // A row no registered form answers is said once, however often it is
    // played: in the sound log and to the host as a sound no package holds.
    static std::vector<std::string> missing;
    // The vector is static so that the hook, a lambda without captures, can reach it. It therefore
    // survives the test and must be emptied in case the test runs again in the same process.
    missing.clear();
    KAV::gResourceReport.missing = [](const char* name) { missing.emplace_back(name); };
    EXPECT_EQ(nullptr, t->GetDependancy(1)); // no such resource
    EXPECT_EQ(nullptr, t->GetDependancy(1));
    // A row past the table is refused without a report: the list below still holds only the one
    // missing reference.
    EXPECT_EQ(nullptr, t->GetDependancy(2)); // past the rows
    // The identifier is reported in hexadecimal, two digits a byte: 16 bytes of 0x77 make 32
    // sevens.
    const std::string identifier(32, '7');
    EXPECT_EQ(missing, std::vector<std::string>{"of reference 1 of bank (" + identifier + ")"});
    int said = 0;
    for (const std::string& l : lines)
        said += l == "control table bank: reference 1 (" + identifier + ") finds no sound";
    EXPECT_EQ(1, said);
}

TEST_F(Banks, ContainersLoadTheirFormsAndHandBanksOnByKind) {
    tools::SoundBankDesc d = StepBank();
    tools::StreamDesc stream;
    stream.samples.assign(64, 100);
    // A complete but empty form: its size of 4 covers only the "DMSG" type. The loader must step
    // over it to reach the bank behind it.
    tools::Bytes dmsg = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'D', 'M', 'S', 'G'};
    const tools::Bytes header = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const tools::Bytes bytes = tools::WriteContainer(
        header, {tools::WriteWave(tools::ToneWave(0.01, 8000)), tools::WriteStream(stream), dmsg, tools::WriteSoundBank(d)});
    // Kept, because the forms inside go on using the file after loading; a file local to the load
    // would leave them with a dangling pointer.
    KAV::ISndResource* r = RegisterKept("music.agc", bytes);
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(KAV::IID_ISndPrivateBankContainer, r->GetResourceID());
    auto* c = static_cast<KAV::CSndBankContainer*>(r);
    // The ten bytes given come back as 1 to 10 and the rest of the fixed-size header reads as
    // zero, not as leftover memory.
    for (unsigned i = 0; i < KAV::CSndBankContainer::kHeaderBytes; ++i)
        EXPECT_EQ(i < 10 ? i + 1 : 0u, c->Header()[i]) << i;
    const std::vector<KAV::ISndResource*> inside = c->Contents();
    ASSERT_EQ(3u, inside.size()); // the "DMSG" form makes nothing
    EXPECT_EQ(KAV::IID_ISndPrivateWave, inside[0]->GetResourceID());
    EXPECT_EQ(KAV::IID_ISndPrivateWaveStream, inside[1]->GetResourceID());
    KAV::CSndCtrlParam* table = Table(inside[2]);
    ASSERT_NE(nullptr, table);

    // A stream bank (its file is asynchronous) goes to the stream and the
    // table; a wave bank to the wave and the table.
    // (Static: the banks keep it until the engine goes.)
    struct AsyncFile : MemoryFile {
        using MemoryFile::MemoryFile;
        // Method 1 marks the file as asynchronous, and the data bank derives its type from that:
        // GetType answers 1 below, the stream kind.
        int GetMethod() const override { return 1; }
    };
    static AsyncFile asyncFile(tools::Bytes(32, 0));
    KAV::ISndResource* streamBank = manager->CreateObject(KAV::FourCC("data"));
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_FILE;
    desc.file = &asyncFile;
    streamBank->SetDescriptor(&desc);
    auto* sb = static_cast<KAV::ISndDataBank*>(streamBank->GetInterface(KAV::IID_ISndPrivateDataBank));
    ASSERT_EQ(1u, sb->GetType());
    // The container offers the bank to what it loaded, and the bank's type decides who takes it.
    // The wave stays without one; the table files it under its type, in slot 1, and leaves slot 0
    // empty.
    c->RegisterDataBank(sb);
    EXPECT_EQ(nullptr, inside[0]->GetInterface(KAV::IID_ISndPrivateDataBank));
    EXPECT_EQ(sb, inside[1]->GetInterface(KAV::IID_ISndPrivateDataBank));
    EXPECT_EQ(sb, table->Bank(1));
    EXPECT_EQ(nullptr, table->Bank(0));
    // No descriptor is set, so the bank has no asynchronous file and counts as a wave bank, type
    // 0.
    KAV::ISndResource* waveBank = manager->CreateObject(KAV::FourCC("data"));
    auto* wb = static_cast<KAV::ISndDataBank*>(waveBank->GetInterface(KAV::IID_ISndPrivateDataBank));
    c->RegisterDataBank(wb);
    EXPECT_EQ(wb, inside[0]->GetInterface(KAV::IID_ISndPrivateDataBank));
    // A wave bank arriving later does not displace the bank the stream already has.
    EXPECT_EQ(sb, inside[1]->GetInterface(KAV::IID_ISndPrivateDataBank));
    EXPECT_EQ(wb, table->Bank(0));

    // Releasing the container leaves what it loaded registered.
    const std::size_t before = manager->Registered().size();
    // The forms inside are registered in their own right, so the count drops by exactly one and
    // the pointers in "inside" stay usable, as the lookup in the table shows.
    manager->UnRegister(r);
    EXPECT_EQ(before - 1, manager->Registered().size());
    EXPECT_EQ(0, Table(inside[2])->GetIDFromControlName("STEP"));
    streamBank->Release();
    waveBank->Release();
}

// Damaged forms: each index and count past what its chunk holds finds
// nothing, and the loader says what it cut, in the sound log and as refused
// data to the warning check (a gated run that reads such a bank fails).
TEST_F(Banks, IndexesPastTheirTablesFindNothing) {
    // One damaged bank: describe changes the description before it is written, damage changes the
    // written bytes, and check asks the loaded table. Either of the first two may be null. said is
    // a part of the line the loader must report, or null when the bank has to load without a
    // report.
    struct Case {
        const char* what;
        std::function<void(tools::SoundBankDesc&)> describe;
        std::function<void(tools::Bytes&, const tools::SoundBankLayout&)> damage;
        std::function<void(KAV::CSndCtrlParam&)> check;
        const char* said;
    };
    // Writes little-endian, the order of the file, whatever the host's own order.
    auto put32 = [](tools::Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [](tools::Bytes& b, std::size_t at, std::uint16_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The layout gives where each chunk's body starts. Most tables begin with a 4-byte row count,
    // followed by rows of fixed size: control rows take 16 bytes, so "ampv" + 4 + 16 + 2 is the
    // sound index of control 1, and sound rows take 28, so "amps" + 4 + 28 + 22 is the 3D row of
    // sound 1.
    const std::vector<Case> cases = {
        {"control id past the controls", nullptr, nullptr,
         [](KAV::CSndCtrlParam& t) {
             KAV::_VOICE_PROPERTIES p;
             EXPECT_EQ(0, t.GetProperties(7, &p));
             EXPECT_EQ(0, t.Play(7, nullptr, 0, nullptr));
             EXPECT_FALSE(t.SelectControlVariation(0, 7));
         },
         nullptr},
        {"sound index past the sounds", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put16(b, l.at("ampv") + 4 + 16 + 2, 40); },
         [](KAV::CSndCtrlParam& t) {
             // Control 1 now names sound 40 of three. The control itself exists, so the refusal
             // has to come from the check of the sound index.
             KAV::_VOICE_PROPERTIES p;
             EXPECT_EQ(0, t.GetProperties(1, &p));
             EXPECT_EQ(0, t.Play(1, nullptr, 0, nullptr));
         },
         nullptr},
        {"name offset outside the pool", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("ampv") + 4 + 4, 5000); },
         [](KAV::CSndCtrlParam& t) {
             // Preset to something other than null, so that the null below proves the call wrote
             // it. The control still counts as one; it merely has no name and cannot be found by
             // name.
             const char* name = "x";
             EXPECT_EQ(1, t.EnumerateControls(nullptr, &name));
             EXPECT_EQ(nullptr, name);
             EXPECT_EQ(-1, t.GetIDFromControlName("Step"));
         },
         nullptr},
        {"a pool without its last NUL", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) {
             const std::size_t pool = l.at("ampz");
             const std::uint32_t size = KAV::Riff::Le32(&b[pool - 4]);
             b[pool + size - 1] = 'x';
             if (size & 1) b[pool + size] = 'x'; // the pad byte is read as part of the pool
         },
         [](KAV::CSndCtrlParam& t) {
             EXPECT_STREQ("Step", t.GetName(0));
             // The pool holds "Step" at 0, "Door" at 5, "wood" at 10, "metal" at 15 and "stone" at
             // 21, 27 bytes in all. That is odd, so the pad byte is overwritten too and no NUL is
             // left after "stone"; the names before it keep theirs.
             EXPECT_EQ(nullptr, t.GetName(21)); // "stone", the pool's last name
         },
         nullptr},
        {"variation table past the list", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("ampv") + 4 + 8, 9); },
         [](KAV::CSndCtrlParam& t) {
             // The control points at table 9 where there is only table 0. Selecting still succeeds
             // and the control keeps the sound stored with it.
             EXPECT_TRUE(t.SelectControlVariation(0, 0));
             KAV::_SOUNDBANK_CONTROL_ENTRY e;
             t.GetControl(0, e);
             EXPECT_EQ(0, e.soundIndex); // kept
         },
         nullptr},
        {"a variation table without rows", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("ampw") + 8, 0); },
         [](KAV::CSndCtrlParam& t) {
             // With no rows there is not even a first row to fall back to, so a random draw gives
             // -1, and so does a mask with every bit set.
             EXPECT_EQ(-1, t.SelectVariation(0, KAV::CSndCtrlParam::eSelectRandom));
             EXPECT_EQ(-1, t.SelectVariationFromMask(0, ~0u));
         },
         nullptr},
        {"crossfade and 3D rows past their tables", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put16(b, l.at("amps") + 4 + 28 + 22, 3); },
         [](KAV::CSndCtrlParam& t) {
             // The bank describes no crossfades, so row 0 is already past that table. The 3D row
             // of sound 1 is set to 3 where there is one row, and the sound gets the default
             // distances instead of failing.
             KAV::_SOUNDBANK_CROSSFADE x;
             EXPECT_FALSE(t.GetCrossfade(0, x));
             KAV::_VOICE_PROPERTIES p;
             ASSERT_EQ(1, t.GetProperties(1, &p));
             EXPECT_FLOAT_EQ(1000000.0f, p.maxDistance);
         },
         nullptr},
        {"no buckets", [](tools::SoundBankDesc& d) { d.buckets = 0; }, nullptr,
         [](KAV::CSndCtrlParam& t) { EXPECT_EQ(-1, t.GetIDFromControlName("Step")); }, "0 buckets"},
        {"a stored bucket past the count", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put16(b, l.at("ampv") + 4 + 14, 9); },
         [](KAV::CSndCtrlParam& t) {
             // Bucket 9 of 5 puts "Step" in no chain. The damage stays with that row: "Door" is
             // still found.
             EXPECT_EQ(-1, t.GetIDFromControlName("Step"));
             EXPECT_EQ(1, t.GetIDFromControlName("Door"));
         },
         "1 controls with a bucket past 5"},
        {"a row count past the chunk", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("ampv"), 1000); },
         [](KAV::CSndCtrlParam& t) { EXPECT_EQ(2u, t.ControlCount()); }, "ampv 1000 rows to the 2 it holds"},
        {"reference rows past their chunk", [](tools::SoundBankDesc& d) { d.references = {tools::Bytes(16, 1)}; },
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("amrf"), 3); },
         [](KAV::CSndCtrlParam& t) { EXPECT_EQ(nullptr, t.GetDependancy(1)); }, "amrf 3 rows to the 1 it holds"},
        {"a track offset past the list", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { put32(b, l.at("amps") + 4, 60000); },
         [](KAV::CSndCtrlParam& t) {
             KAV::_SOUNDBANK_TRACK_ENTRY e;
             EXPECT_FALSE(t.GetTrackEvents(60000, 0, e));
         },
         nullptr},
        {"an event whose payload passes the list", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) { b[l.at("trkl") + 8 + 12 + 5] = 200; },
         [](KAV::CSndCtrlParam& t) {
             KAV::_SOUNDBANK_TRACK_ENTRY e;
             ASSERT_TRUE(t.GetTrackEvents(0, 0, e));
             KAV::TRACK_EVENT ev;
             // The track itself is sound; the length byte of its first event was set to 200, which
             // runs past the list, so the event is refused as a whole.
             EXPECT_FALSE(t.GetTrackEvent(e.firstEvent, ev));
         },
         nullptr},
        {"a track sub-chunk of odd size", nullptr,
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) {
             const std::size_t first = l.at("trkl");
             put32(b, first + 4, KAV::Riff::Le32(&b[first + 4]) - 1);
         },
         [](KAV::CSndCtrlParam& t) {
             // Stepped without a pad byte, the next track is read one byte
             // early: whatever it finds stays inside the list.
             KAV::_SOUNDBANK_TRACK_ENTRY e;
             // Nothing is expected of the values, which depend on the shifted bytes. The loop asks
             // for more tracks than the sound has and reads an event of each one found, to
             // exercise the bounds checks.
             for (unsigned n = 0; n < 4; ++n)
                 if (t.GetTrackEvents(0, n, e)) {
                     KAV::TRACK_EVENT ev;
                     t.GetTrackEvent(e.firstEvent, ev);
                 }
         },
         nullptr},
        {"mappings and points past their tables",
         [](tools::SoundBankDesc& d) { d.parameters = {{0, "Speed", {{0, 0, {{0, 0}, {65535, -100}}}}}}; },
         [&](tools::Bytes& b, const tools::SoundBankLayout& l) {
             // The parameter claims 9 mappings and its mapping 50 points, where the bank holds 1
             // and 2. The counts read back are cut to those, so a loop over them stays inside the
             // tables.
             b[l.at("ampp") + 4 + 3] = 9;            // mappings
             put16(b, l.at("ampm") + 4 + 4, 50);     // points
         },
         [](KAV::CSndCtrlParam& t) {
             KAV::_SOUNDBANK_PARAMETER_ENTRY p;
             ASSERT_TRUE(t.GetParameterEntry(0, "speed", p));
             EXPECT_EQ(1, p.mappingCount);
             KAV::_SOUNDBANK_RPC_MAPPING_ENTRY m;
             ASSERT_TRUE(t.GetMapping(0, m));
             EXPECT_EQ(2, m.pointCount);
         },
         nullptr},
    };
    // The list of expected warnings names none that a bank can cause, so every cut the loader
    // reports counts as unexpected and shows in the counter.
    const std::string list = std::string(testtmp::Folder()) + "/bank_warnings.txt";
    std::ofstream(list) << "WARNING: none of these\n    the test's own\n";
    platform::Settings& settings = platform::GetSettings();
    settings.warningsFile = list;
    // Arming comes after the setting, since it takes up the file named there.
    platform::ArmGameWarnings();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        tools::SoundBankDesc d = StepBank();
        if (c.describe) c.describe(d);
        tools::SoundBankLayout layout;
        // The layout belongs to exactly these bytes, so it is filled by the same call that writes
        // them, after describe has had its say and before damage uses the offsets.
        tools::Bytes bytes = tools::WriteSoundBank(d, &layout);
        if (c.damage) c.damage(bytes, layout);
        // The banks of earlier cases stay registered, so each needs a name of its own; the name
        // also ties the report lines to this case.
        const std::string name = "damaged" + std::to_string(n++);
        // The counter runs on over the cases, so only its growth is compared.
        const long long before = platform::UnexpectedGameWarnings();
        // Only loading is captured: the cut must be reported by the loader, before anything in the
        // table is used.
        testing::internal::CaptureStderr();
        KAV::CSndCtrlParam* t = Load(bytes, name.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        // Damage never makes the load fail here; the table comes up with what is left of it.
        ASSERT_NE(nullptr, t);
        c.check(*t);
        // Exactly one warning for a bank that was cut and none for the others, whose bad indexes
        // are met only when they are used.
        EXPECT_EQ(platform::UnexpectedGameWarnings() - before, c.said ? 1 : 0) << err;
        if (c.said) {
            EXPECT_TRUE(Said(std::string("control table ") + name + ": cut")) << c.said;
            EXPECT_TRUE(Said(c.said)) << c.said;
            EXPECT_NE(err.find("unexpected game warning: audio: control table " + name + ": cut "), std::string::npos)
                << err;
        }
    }
    // Both settings are global to the process. Clearing the file and arming again keeps this list
    // from applying to the tests that follow.
    settings.warningsFile.clear();
    platform::ArmGameWarnings();
}

// A package keeps a container's chunks and moves the samples of every wave
// it embeds (also inside its tables) to the sound block; the layer's data
// bank then places them in sound memory.
TEST_F(Banks, PackagedContainersTakeTheirSamplesFromTheSoundBlock) {
    // At 8,000 samples a second the tones have 80 and 160 samples of two bytes each, so 160 and
    // 320 bytes. The differing lengths show which wave a play length belongs to.
    tools::WaveDesc first = tools::ToneWave(0.01, 8000), second = tools::ToneWave(0.02, 8000, 220.0);
    tools::SoundBankDesc d = StepBank();
    d.embedded = {tools::WriteWave(second)};
    tools::QibWriter w;
    w.soundBlock.assign(10, 0); // something before: offsets count from the block's start
    const std::uint32_t off =
        w.AddSound("bank.agc", tools::WriteContainer(tools::Bytes(24, 0), {tools::WriteWave(first), tools::WriteSoundBank(d)}));
    ASSERT_NE(~0u, off) << w.error;
    // The samples follow one another on 64-byte steps: 10 bytes, then 160
    // at 64 and 320 at 256.
    ASSERT_EQ(160u, 2 * first.samples.size());
    // The first wave ends at 64 + 160 = 224, the next 64-byte step is 256, and 256 + 320 = 576 is
    // where the block ends; no padding follows the last wave.
    EXPECT_EQ(256u + 2 * second.samples.size(), w.soundBlock.size());
    // The data is read only after Finish has completed the package.
    w.Finish();
    const tools::Bytes& data = w.Data();
    // A RIFF size leaves out the 8 bytes of the tag and the size itself, so they are added to cut
    // the whole form out of the package.
    const std::uint32_t size = KAV::Riff::Le32(&data[off + 4]) + 8;
    KAV::ISndResource* r = RegisterKept("bank.agc", tools::Bytes(data.begin() + off, data.begin() + off + size));
    ASSERT_NE(nullptr, r);
    const std::vector<KAV::ISndResource*> inside = static_cast<KAV::CSndBankContainer*>(r)->Contents();
    ASSERT_EQ(2u, inside.size());
    auto* wave = static_cast<KAV::ISndWave*>(inside[0]->GetInterface(KAV::IID_ISndPrivateWave));
    KAV::CSndCtrlParam* table = Table(inside[1]);
    ASSERT_NE(nullptr, table);
    // This wave sits one level deeper, inside the table, and shows that the writer also rewrites
    // waves within embedded banks.
    auto* nested = static_cast<KAV::ISndWave*>(table->GetDependancy(0)->GetInterface(KAV::IID_ISndPrivateWave));
    // The play start is an offset from the start of the sound block, with the ten bytes in front
    // counted in.
    EXPECT_EQ(64u, wave->GetPlayStart());
    EXPECT_EQ(2 * first.samples.size(), wave->GetPlayLength());
    EXPECT_EQ(256u, nested->GetPlayStart());
    EXPECT_EQ(2 * second.samples.size(), nested->GetPlayLength());
    EXPECT_EQ(0u, wave->GetDataStart()); // no "data" chunk: nowhere yet

    KAV::ISndResource* made = manager->CreateObject(KAV::FourCC("data"));
    KAV::_OBJECTDESC desc;
    desc.flags = KAV::OBJDESC_MEMORY;
    desc.memory = reinterpret_cast<void*>(std::uintptr_t{0x40000});
    desc.memorySize = static_cast<std::uint32_t>(w.soundBlock.size());
    made->SetDescriptor(&desc);
    // Given to the container alone: it passes the bank to its wave and its table, and the table to
    // the wave inside it.
    r->RegisterDataBank(static_cast<KAV::ISndDataBank*>(made->GetInterface(KAV::IID_ISndPrivateDataBank)));
    // Both waves get the start of the block as their base; where each begins within it stays in
    // its play start, 64 and 256.
    EXPECT_EQ(0x40000u, wave->GetDataStart());
    EXPECT_EQ(0x40000u, nested->GetDataStart());
    made->Release();
}
