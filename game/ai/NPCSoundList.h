// The level's NPC sound list (least form): the four refusal sounds that
// replace a sound row's when the level sets the list for the row.
#pragma once

namespace KAV {
class ISndResource;
}

class NPCSoundList {
public:
    KAV::ISndResource* noComply[4] = {nullptr, nullptr, nullptr, nullptr};
};
