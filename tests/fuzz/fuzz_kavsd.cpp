// The sound module: any sequence of direct calls and batches, then a few
// blanks of mixing, stays inside sound, IOP and main memory. An input is a
// sequence of calls {u8 function, u16 length, payload}.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Ps2/SndBufferClient.h"
#include "audio/Ps2/SndDriverPS2.h"
#include "platform/ee/sif.h"
#include "platform/hw/spu2.h"
#include "platform/iop/kavsd.h"

namespace {

void Fresh() {
    platform::SifHoldCalls(0);
    platform::SifServePending();
    platform::iop::ResetKavsd();
    platform::hw::Spu2Reset();
    platform::iop::StartKavsd();
}

void Append(std::vector<uint8_t>& seed, unsigned fno, const uint8_t* data, size_t size) {
    seed.push_back(static_cast<uint8_t>(fno));
    seed.push_back(static_cast<uint8_t>(size));
    seed.push_back(static_cast<uint8_t>(size >> 8));
    seed.insert(seed.end(), data, data + size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fresh();
    sceSifClientData client;
    if (sceSifBindRpc(&client, platform::iop::kKavsdServer, 0) != 0) return 0;
    static uint8_t status[832];
    std::vector<uint8_t> payload;
    for (size_t at = 0; at + 3 <= size;) {
        const unsigned fno = data[at];
        size_t n = data[at + 1] | size_t(data[at + 2]) << 8;
        at += 3;
        if (n > size - at) n = size - at;
        payload.assign(data + at, data + at + n);
        at += n;
        // Every call waits but a batch, which is left for the blank.
        sceSifCallRpc(&client, fno, fno == 15 ? 1 : 0, payload.data(), static_cast<int>(payload.size()), status,
                      sizeof status, nullptr, nullptr);
        std::int32_t mix[2 * 800];
        std::memset(mix, 0, sizeof mix);
        platform::hw::Spu2Render(mix, 800);
    }
    return 0;
}

// The driver's own start-up calls and a frame's batch, written by the
// driver and its buffers against the module.
extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    Fresh();
    KAV::CSndDriver::ResetStatics();
    unsigned budgets[3] = {44, 60, 4};
    KAV::CSndDriver driver({&budgets[0], &budgets[1], &budgets[2]}, nullptr);
    driver.Initialise(nullptr);
    if (!driver.DownloadImage(nullptr)) return;
    std::vector<uint8_t> seed;
    const uint8_t init[12] = {0, 0, 4, 0, 0, 0, 6, 0, 1, 0, 0, 0};
    Append(seed, 0, init, sizeof init);
    for (int i = 0; i < 4; ++i) Append(seed, 9, nullptr, 0);
    for (int i = 0; i < 44; ++i) Append(seed, 7, nullptr, 0);
    const uint8_t alloc[12] = {0, 0, 0, 0, 0, 16, 0, 0, 1, 0, 0, 0};
    Append(seed, 2, alloc, sizeof alloc);
    // Two voices and a stream, ticked into the batch the driver fills.
    KAV::ISndBuffer::_INTERFACE_DESC plain{KAV::ISndBuffer::FLAG_VOICE};
    KAV::ISndBuffer::_INTERFACE_DESC stream{KAV::ISndBuffer::FLAG_STREAM};
    KAV::WAVEFORMATEX format;
    format.nSamplesPerSec = 22050;
    std::vector<KAV::ISndBuffer*> used;
    for (auto* desc : {&plain, &plain, &stream}) {
        KAV::ISndBuffer* b = driver.CreateInterface(KAV::IID_ISndBuffer, desc);
        if (!b) continue;
        b->SetFormat(&format);
        b->SetBufferData(reinterpret_cast<void*>(0x5000), 4096);
        b->SetPlayRegion(0, 4096);
        b->SetVolume(-600);
        b->Play(desc == &stream ? 0 : 1);
        used.push_back(b);
    }
    std::memset(KAV::CSndDriver::_recvbuff + 8, 0xFF, 4); // every frame reported
    for (KAV::ISndBuffer* b : used) b->Tick(16);
    const uint8_t* half = KAV::CSndDriver::_sendbuff + KAV::CSndDriver::_sendDB * KAV::CSndDriver::kHalf;
    std::vector<uint8_t> batch(half, half + KAV::CSndDriver::_sendData[1]);
    const uint8_t end[8] = {15, 0, 2, 0, 1, 0, 0, 0};
    batch.insert(batch.end(), end, end + 8);
    Append(seed, 15, batch.data(), batch.size());
    seeds.push_back(seed);
    for (KAV::ISndBuffer* b : used) b->Release();
    KAV::CSndDriver::ResetStatics();
}
