// Sound banks: the bytes as a control table ("AMPC") and as a bank container
// ("agcl") from a memory file; every control is looked up, read, varied and
// played, the tracks and events walked, and the engine ticked for 200 ticks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Common/SndResourceCtrl.h"
#include "audio/KAV.h"
#include "platform/hw/Bus.h"
#include "tools/lib/SoundBankWriter.h"
#include "tools/lib/SoundWriter.h"

namespace {

// Runs one input twice through a fresh sound engine, with "AMPC" and then "agcl" written over
// bytes 8 to 11. Each pass copies the bytes into bus memory, wraps the block in a memory file and
// loads a resource, whose ID decides whether it is probed as a control table or opened as a
// container of them. Both passes share the engine and the timer, which is moved on before each
// Render. Clean-up runs from the users of the block to the block itself: resource, file, voices,
// manager, then the memory.
struct BankFuzzTimer : KAV::ISndTimer {
    std::int64_t ms = 0;
    std::int64_t GetTime() const override { return ms; }
};

// Trusts no count on its own: the walks are capped, or end at the first entry the table refuses to
// give. Playing a control here only starts it; the ticks in LoadAndPlay come after the probe.
void ProbeTable(KAV::CSndCtrlParam* t) {
    unsigned cursor = 0;
    const char* name = nullptr;
    unsigned guard = 0;
    // The guard is raised before it is compared, so the body runs at most 4095 times even if the
    // enumeration goes on returning true.
    while (t->EnumerateControls(&cursor, &name) && ++guard < 4096) {
        const int id = t->GetIDFromControlName(name);
        KAV::_VOICE_PROPERTIES p;
        (void)t->GetProperties(id, &p);
        // The control's index is taken as cursor - 1, which relies on EnumerateControls leaving
        // the cursor one past the control it returned: a cursor of 1 means control 0.
        t->SelectControlVariation(0x10, cursor - 1);
        t->Play(static_cast<int>(cursor - 1), nullptr, 0, nullptr);
    }
    for (unsigned s = 0; s < t->SoundCount() && s < 256; ++s) {
        KAV::_SOUNDBANK_SOUND_ENTRY sound;
        if (!t->GetSound(s, sound)) continue;
        for (unsigned n = 0; n < sound.trackCount; ++n) {
            KAV::_SOUNDBANK_TRACK_ENTRY track;
            // A track that cannot be read ends the walk of this sound, so a large trackCount in
            // the input costs no further calls.
            if (!t->GetTrackEvents(sound.trackOffset, n, track)) break;
            std::uint32_t at = track.firstEvent;
            KAV::TRACK_EVENT e;
            // Events differ in length: 12 plus the event's own extra(), so one with an extra of 4
            // moves the offset on by 16. The offset moves only after a successful read, because
            // extra() comes from the event just filled in.
            for (unsigned k = 0; k < track.eventCount && t->GetTrackEvent(at, e); ++k) at += 12u + e.extra();
        }
        KAV::_SOUNDBANK_PARAMETER_ENTRY param;
        // The cast loses nothing, since s stays below 256. The name must match the parameter in
        // the seed below, or the mappings and curve points would go unread for it.
        if (t->GetParameterEntry(static_cast<unsigned short>(s), "speed", param))
            for (unsigned m = 0; m < param.mappingCount; ++m) {
                KAV::_SOUNDBANK_RPC_MAPPING_ENTRY map;
                if (!t->GetMapping(param.firstMapping + m, map)) break;
                KAV::_RPC_CURVE_COORDINATES point;
                for (unsigned q = 0; q < map.pointCount; ++q) (void)t->GetCurvePoint(map.firstPoint + q, point);
            }
    }
    // The indices 0 to 7 are tried whatever the table holds, so a table with fewer variations is
    // also asked for ones it lacks.
    for (unsigned v = 0; v < 8; ++v) {
        (void)t->SelectVariation(v, KAV::CSndCtrlParam::eSelectRandom);
        (void)t->SelectVariationFromMask(v, 0x3);
    }
    for (int kind = 0; kind < 3; ++kind) (void)t->GetInterface(KAV::IID_ISndPrivateDataBank, &kind);
    t->Stop(-1, 0, nullptr);
}

// The bytes must not be empty, which the caller ensures by turning away inputs under 12 bytes. The
// block stays owned here and has to outlive everything made from it.
void LoadAndPlay(KAV::ISndSystem* engine, BankFuzzTimer& timer, const std::vector<uint8_t>& bytes) {
    auto* manager = static_cast<KAV::ISndRsrcManager*>(engine->GetInterface(KAV::IID_ISndResource));
    void* block = platform::hw::BusAlloc(bytes.size(), 64);
    if (!block) return;
    std::memcpy(block, bytes.data(), bytes.size());
    auto* file = new KAV::CSndMemFile(block, static_cast<unsigned>(bytes.size()));
    if (file) {
        KAV::_OBJECTDESC desc;
        desc.flags = KAV::OBJDESC_FILE;
        desc.file = file;
        if (KAV::ISndResource* r = manager->Load(&desc)) {
            // A static_cast checks nothing at run time, so the resource ID is what makes the
            // downcast valid; it must be compared first, here and for the container's contents.
            if (r->GetResourceID() == KAV::IID_ISndPrivateControl)
                ProbeTable(static_cast<KAV::CSndCtrlParam*>(static_cast<KAV::CSndResourceImpl<KAV::ISndResource>*>(r)));
            if (r->GetResourceID() == KAV::IID_ISndPrivateBankContainer)
                for (KAV::ISndResource* inner : static_cast<KAV::CSndBankContainer*>(r)->Contents())
                    if (inner->GetResourceID() == KAV::IID_ISndPrivateControl)
                        ProbeTable(static_cast<KAV::CSndCtrlParam*>(
                            static_cast<KAV::CSndResourceImpl<KAV::ISndResource>*>(inner)));
            // 200 ticks of 16 ms make 3200 ms of timer time. The timer moves before Render, so no
            // two ticks see the same time.
            for (int tick = 0; tick < 200; ++tick) {
                timer.ms += 16;
                engine->Render(nullptr);
            }
            r->Release();
        }
        file->Release();
    }
    // Voices still sounding let go of what they play before the memory goes.
    engine->Reset(true);
    manager->ReleaseAll(true);
    platform::hw::BusFree(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static because the engine is given its address, and never set back, so time only rises from
    // one input to the next.
    static BankFuzzTimer timer;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &timer;
    KAV::ISndSystem* engine = KAV::ISndSystem::GetInstance(&desc);
    // The type occupies bytes 8 to 11, so 12 bytes is the least that the copy below can write
    // into. An engine obtained for a short input still has to be released.
    if (!engine || size < 12) {
        if (engine) engine->Release();
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    for (const char* type : {"AMPC", "agcl"}) {
        // LoadAndPlay works on its own copy, so the second pass differs from the first in these
        // four bytes alone.
        std::memcpy(bytes.data() + 8, type, 4);
        LoadAndPlay(engine, timer, bytes);
    }
    engine->Release();
    return 0;
}

extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    seeds.push_back(tools::DemoMusicContainer(tools::DemoChimeGuid()));
    tools::SoundBankDesc d;
    d.buckets = 3;
    d.waveBank = "bank.sounds";
    tools::BankSound s;
    s.params3D = 0;
    s.group = "wood";
    tools::BankTrack global;
    global.flags = 1;
    global.variationMask = 0x3;
    global.events = {tools::TempoEvent(0, 120.0f), tools::SignatureEvent(0, 6, 8), tools::MarkerEvent(0, 1),
                     tools::MarkerEvent(1000, 2)};
    tools::BankTrack notes;
    notes.events = {tools::PlayEvent(0, 0, 3), tools::PlayVariationEvent(10, 0, 0x20),
                    tools::PlayRandomEvent(20, 0, -10, 10, -100, 0), tools::StopEvent(500)};
    s.tracks = {global, notes};
    d.sounds = {s};
    d.rows3D = {{1, 10.0f, 100.0f}};
    d.variations = {{{0, 1, 0, 10}, {0, 2, 11, 20}}};
    // The curve has a point at each end of the 16-bit range, 0 and 65535, and carries the name
    // that ProbeTable looks up.
    d.parameters = {{0, "speed", {{1, 0, {{0, 0}, {65535, -600}}}}}};
    d.crossfades = {{500, 500}};
    tools::BankControl c;
    c.name = "Go";
    c.sound = 0;
    c.flags = 0x12;
    // A copy of the first control, so both play sound 0 with the same flags and differ only in
    // name and variation table.
    tools::BankControl v = c;
    v.name = "Vary";
    v.variationTable = 0;
    d.controls = {c, v};
    d.embedded = {tools::WriteWave(tools::ToneWave(0.01, 8000))};
    seeds.push_back(tools::WriteSoundBank(d));
    // Added after the bare bank was written, so only the bank inside the container carries a
    // reference.
    d.references = {tools::Bytes(16, 9)};
    seeds.push_back(tools::WriteContainer(tools::Bytes(10, 1), {tools::WriteSoundBank(d)}));
}
