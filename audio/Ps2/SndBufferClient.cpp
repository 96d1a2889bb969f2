// Module voices as sound buffers.
#include "audio/Ps2/SndBufferClient.h"

#include <cstring>

#include "audio/Ps2/SndBufferMixin.h"
#include "audio/Ps2/SndDriverPS2.h"

namespace KAV {

constinit CSndPool<CSndBufferClient, CSndBuffer> CSndBufferClient::_pool(PoolGrow::CSndBufferClient, "CSndBufferClient");

CSndBufferClient::CSndBufferClient(CSndDriver* driver, std::uint32_t voiceId) : CSndBuffer(driver) {
    m_record = Record{};
    m_record.voiceId = voiceId;
}

// Works with two thresholds. When the count falls to 1 the voice is not destroyed: it leaves its
// current list and goes to the driver's free list, with IsStream telling the two kinds apart. Only
// a further release, down to 0, deletes it. The unlink comes first because the same link entry is
// handed to the free list.
unsigned CSndBufferClient::Release() {
    --m_refs;
    if (m_refs == 1) {
        RemoveEntryList(&m_link.entry);
        if (m_driver) m_driver->AddToFreeList(&m_link.entry, IsStream());
        return 1;
    }
    if (m_refs <= 0) {
        delete this;
        return 0;
    }
    return static_cast<unsigned>(m_refs);
}

// Resets a voice for its next use but keeps the voiceId from the constructor. The pending changes
// are cleared before SetReverbLevel, so a reverb switch made there is still sent.
int CSndBufferClient::Initialise(void* desc, ISndProcessor*) {
    m_flags = desc ? static_cast<const _INTERFACE_DESC*>(desc)->flags : 0;
    m_volume = kUnset;
    m_record.change = 0;
    m_mix[0] = m_mix[1] = 0;
    m_status = 0;
    m_record.address = 0;
    m_pitch = 0;
    m_record.mode = 0;
    if (m_flags & FLAG_STREAM) m_record.mode |= MODE_STREAM;
    if (!(m_flags & FLAG_REVERB)) m_record.mode |= MODE_DRY;
    SetReverbLevel((m_flags & FLAG_REVERB) ? 0 : -10000);
    return 1;
}

// Overwrites the whole status, which also drops a paused or stopping state. A pending CHANGE_PAUSE
// is withdrawn, but a pending CHANGE_STOP stays and goes out in the same record.
void CSndBufferClient::Play(unsigned flags) {
    if (flags & 0x1) {
        m_status = STATUS_PLAYING | STATUS_LOOPING;
        m_flags |= FLAG_LOOP;
        m_record.mode |= MODE_LOOP;
    } else {
        m_status = STATUS_PLAYING;
        m_flags &= ~FLAG_LOOP;
        m_record.mode &= static_cast<std::uint16_t>(~MODE_LOOP);
    }
    m_record.change &= static_cast<std::uint16_t>(~CHANGE_PAUSE);
    m_record.change |= CHANGE_PLAY;
}

// PLAYING stays set until Tick finds the voice silent, so GetStatus can still report a stopped
// voice as playing. PAUSED has to go, because Tick leaves the status of paused voices alone.
void CSndBufferClient::Stop(unsigned) {
    m_status &= ~STATUS_PAUSED;
    m_status |= STATUS_STOPPING;
    m_record.change |= CHANGE_STOP;
}

void CSndBufferClient::Pause(unsigned) {
    m_status |= STATUS_PAUSED;
    m_record.change |= CHANGE_PAUSE;
}

void CSndBufferClient::GetStatus(unsigned* status) {
    if (status) *status = m_status & (STATUS_PAUSED | STATUS_LOOPING | STATUS_PLAYING);
}

void CSndBufferClient::SetFormat(const WAVEFORMATEX* format) {
    if (!format) return;
    if (format->nChannels > 1)
        m_record.mode |= MODE_STEREO;
    else
        m_record.mode &= static_cast<std::uint16_t>(~MODE_STEREO);
    // Pitch 4096 stands for 48000 Hz, so 24000 Hz gives 2048 and 22050 Hz gives 1881, rounded
    // down.
    m_record.pitch = static_cast<std::uint16_t>(format->nSamplesPerSec * 4096u / 48000u);
    m_record.change |= CHANGE_PITCH;
}

void CSndBufferClient::SetPitch(int pitch) {
    if (pitch == m_pitch) return;
    m_pitch = pitch;
    m_record.pitch = static_cast<std::uint16_t>(
        static_cast<std::uint32_t>(Math::PitchToRatio(static_cast<short>(pitch)) * 4096.0f));
    m_record.change |= CHANGE_PITCH;
}

void CSndBufferClient::SetVolume(int millibels) {
    if (millibels == m_volume) return;
    m_volume = millibels;
    m_record.change |= CHANGE_VOLUME;
}

// Marks the volume as changed even when both values are the same as before, so a voice in a 3D
// group has something to send whenever its Tick gets past the frame check.
void CSndBufferClient::SetMixbins(const _DSMIXBINS* mixbins) {
    // Both pairs are read: a set of fewer changes nothing.
    if (!mixbins || !mixbins->lpMixBinVolumePairs || mixbins->dwMixBinCount < 2) return;
    m_mix[0] = mixbins->lpMixBinVolumePairs[0].lVolume;
    m_mix[1] = mixbins->lpMixBinVolumePairs[1].lVolume;
    m_record.change |= CHANGE_VOLUME;
}

void CSndBufferClient::SetReverbLevel(int millibels) {
    // The level only acts as a switch: -5000 is on, -5001 is off.
    const std::uint16_t on = millibels < -5000 ? 0 : 1;
    if (on == m_record.reverb) return;
    m_record.reverb = on;
    m_record.change |= CHANGE_REVERB;
}

void CSndBufferClient::SetBufferData(void* address, unsigned length) {
    if (IsStream()) return;
    m_record.address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    m_record.length = length;
    m_record.change |= CHANGE_DATA;
}

// The offset is added to the address already in the record, so a second call builds on the first
// unless SetBufferData sets the base again.
void CSndBufferClient::SetPlayRegion(unsigned offset, unsigned length) {
    m_record.address += offset;
    m_record.length = length;
    m_record.change |= CHANGE_DATA;
}

void CSndBufferClient::SetDataFile(ISndFile* file) {
    if (!IsStream() || !file) return;
    // Sets no change bit; the handle travels with the next record, since Encode writes it every
    // time.
    m_record.handle = static_cast<std::uint32_t>(file->GetHandle());
}

// Moves the voice to the list that will tick it. A null mixer, or one that is not a
// CSndBufferMixin, puts it on the driver's active list.
void CSndBufferClient::SetOutputBuffer(ISndBuffer* mixer) {
    RemoveEntryList(&m_link.entry);
    if (auto* m = dynamic_cast<CSndBufferMixin*>(mixer))
        InsertTailList(&m->m_children, &m_link.entry);
    else if (m_driver)
        InsertTailList(&m_driver->m_active, &m_link.entry);
}

void CSndBufferClient::Tick(int) {
    // Waits until the batch frame has passed the frame of the last record; changes made meanwhile
    // gather in m_record.change.
    if (CSndDriver::RpcGetBatchFrame() <= m_frame) return;
    unsigned sounding = 0;
    if (m_driver) m_driver->GetVoiceStatus(m_record.voiceId, &sounding);
    // A voice whose play request has not been sent yet is silent too, so the pending bit must be
    // tested before the status is cleared.
    if (!(m_record.change & CHANGE_PLAY) && !sounding && !(m_status & STATUS_PAUSED))
        m_status &= ~(STATUS_PLAYING | STATUS_LOOPING);
    if (m_record.change & CHANGE_VOLUME) {
        auto level = [&](int mix) {
            // Volume and mix are added in millibels before the conversion: a volume of -600 with a
            // right mix of -1000 converts -1600.
            const short sum = static_cast<short>(m_volume + mix);
            return static_cast<std::uint16_t>(static_cast<std::uint32_t>(Math::Decibels2Linear(sum) * 16383.0f));
        };
        m_record.left = level(m_mix[0]);
        m_record.right = level(m_mix[1]);
    }
    if (m_record.change) {
        m_frame = CSndDriver::_currentFrame;
        std::uint8_t bytes[32];
        Encode(bytes);
        CSndDriver::RpcAddBatch(CSndDriver::KAVCMD_UPDATE, bytes, sizeof bytes);
        // Cleared only after Encode has copied the bits, or the module would receive a record
        // without changes.
        m_record.change = 0;
    }
}

void CSndBufferClient::Encode(std::uint8_t out[32]) const {
    auto put16 = [&](int at, std::uint32_t v) {
        out[at] = static_cast<std::uint8_t>(v);
        out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // Bytes 14 to 17 are written by no put call and stay 0 from here.
    std::memset(out, 0, 32);
    put32(0, m_record.voiceId);
    put16(4, m_record.change);
    put16(6, m_record.mode);
    put16(8, m_record.pitch);
    put16(10, m_record.left);
    put16(12, m_record.right);
    put16(18, m_record.reverb);
    put32(20, m_record.address);
    put32(24, m_record.length);
    put32(28, m_record.handle);
}

} // namespace KAV
