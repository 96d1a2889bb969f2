// The CD arbiter's reads for other modules on the I/O processor (the sound
// module's streams): by the arbiter's file handles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::iop {

// True for handle 0 (the disc) and for the arbiter's open host files.
bool CdArbiterHandleValid(std::int32_t handle);
// Reads size bytes from byteOffset: disc sectors for handle 0, the open host
// file for others. Returns the bytes read (short at the end of the data, 0
// for an unknown handle).
std::size_t CdArbiterRead(std::int32_t handle, std::uint64_t byteOffset, void* dst, std::size_t size);

} // namespace platform::iop
