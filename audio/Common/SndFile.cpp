/*
 * Serves a caller-supplied block of memory as a file. Reads and writes copy at the current
 * position, which fread and fwrite advance and fseek sets unchecked; a transfer is cut at the end
 * of the block. Reference counting ends the object's life, and the block itself is never freed
 * here.
 */
#include "audio/Common/SndFile.h"

#include <cstring>

#include "platform/hw/Bus.h"

namespace KAV {

CSndPool<CSndMemFile> CSndMemFile::_pool(PoolGrow::CSndMemFile, "CSndMemFile");

unsigned int CSndMemFile::Release() {
    if (m_refCount == 0) return 0;
    const unsigned int n = --m_refCount;
    if (n == 0) {
        close();
        delete this;
    }
    return n;
}

// Answers a bus address rather than an offset, so the result can't be passed back to fseek.
unsigned int CSndMemFile::ftell() const {
    return platform::hw::BusAddress(m_base) + m_position;
}

void CSndMemFile::fseek(int offset, unsigned int whence) {
    switch (whence) {
    case 0: m_position = static_cast<std::uint32_t>(offset); break;
    // A negative offset moves back through unsigned wraparound.
    case 1: m_position += static_cast<std::uint32_t>(offset); break;
    // Positive offsets count back from the end: 16 in a 100-byte block gives position 84.
    case 2: m_position = m_size - static_cast<std::uint32_t>(offset); break;
    default: break;
    }
}

unsigned int CSndMemFile::fread(void* buffer, unsigned int size, unsigned int count) {
    // The 64-bit product keeps size * count from wrapping.
    const std::uint64_t want = static_cast<std::uint64_t>(size) * count;
    const std::uint64_t left = m_position < m_size ? m_size - m_position : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(want < left ? want : left);
    if (n && buffer && m_base) std::memcpy(buffer, m_base + m_position, n);
    m_position += n;
    // A short transfer still moves the position, and a request for 0 bytes counts as success.
    return n == want ? 1u : 0u;
}

unsigned int CSndMemFile::fwrite(void* buffer, unsigned int size, unsigned int count) {
    const std::uint64_t want = static_cast<std::uint64_t>(size) * count;
    const std::uint64_t left = m_position < m_size ? m_size - m_position : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(want < left ? want : left);
    if (n && buffer && m_base) std::memcpy(m_base + m_position, buffer, n);
    m_position += n;
    return n == want ? 1u : 0u;
}

} // namespace KAV
