#include "backend/VUCodeMgr.h"

VUCodeMgr* gVU0CodeMgr = nullptr;
VUCodeMgr* gVU1CodeMgr = nullptr;

int VUCodeMgr::AssignIdForMicroCode(unsigned int* start, unsigned int* end) {
    if (count >= kSlots) return -1;
    slots[count] = {start, end};
    return count++;
}

void VUCodeMgr::SetMicroCode(int id) {
    if (id < 0 || id >= count || id == current) return;
    // The host unit runs programs as C++ bound to the block; the transfer is
    // complete at once.
    current = id;
    ++uploads;
}
