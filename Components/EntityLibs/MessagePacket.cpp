#include "Components/EntityLibs/MessagePacket.h"

#include <cstring>
#include <new>

#include "Components/EntityLibs/Entity.h"

int MESSAGEPACKET::ReadOP = 0;
int MESSAGEPACKET::ReadID = 0;
MathLib::Vec3f MESSAGEPACKET::ReadVector = {0, 0, 0};
int* MESSAGEPACKET::ReadSupplement = nullptr;
int* MESSAGEPACKET::MessageSet = nullptr;

namespace {
int SupplementBuff[kSupplementBuffWords];
// One past the last word the read cursor may touch: the end of the
// supplement being read.
int* MessageSetEnd = nullptr;
// The cursor of the supplement being built, apart from the read cursor so
// that building a reply while reading a supplement disturbs neither.
int* BuildSet = nullptr;
int* BuildSetEnd = nullptr;

float WordFloat(int w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
int FloatWord(float f) {
    int w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Takes `words` words at a cursor; null when the cursor is unset or the
// supplement has fewer words left.
int* TakeWords(int*& cursor, int* end, int words) {
    if (!cursor || end - cursor < words) return nullptr;
    int* at = cursor;
    cursor += words;
    return at;
}
int* TakeReadWords(int words) {
    return TakeWords(MESSAGEPACKET::MessageSet, MessageSetEnd, words);
}
int* TakeBuildWords(int words) {
    return TakeWords(BuildSet, BuildSetEnd, words);
}
} // namespace

MESSAGEPACKET::MESSAGEPACKET() : MESSAGEPACKET(0, 0) {}

// Making a packet leaves the read state alone: a reader may be holding a
// supplement copy while a packet (a reply's, the board) is made.
MESSAGEPACKET::MESSAGEPACKET(PACKETTYPE t, int cap) : type(t), count(0), list(nullptr), capacity(cap) {}

MESSAGEPACKET::~MESSAGEPACKET() {
    if (list) {
        Node* h = list->header;
        for (Node* n = h->next; n != h;) {
            Node* next = n->next;
            FreeRecord(n->record);
            EntityMemory::Free(n);
            n = next;
        }
        EntityMemory::Free(h);
        delete list;
    }
    DeletePendingSupplement();
}

void MESSAGEPACKET::DeletePendingSupplement() {
    delete[] ReadSupplement;
    ReadSupplement = nullptr;
}

void MESSAGEPACKET::FreeRecord(Record* r) {
    delete[] r->block;
    delete r;
}

packet* MESSAGEPACKET::MAKEBLOCKMESSAGE(int n) {
    if (n < 0) return nullptr;
    packet* block = new (std::nothrow) packet[static_cast<unsigned>(n) + 1]();
    if (block) block[0] = n;
    return block;
}

int MESSAGEPACKET::AddPacketMessage(packet* block) {
    if (!block || block[0] <= 0) {
        delete[] block;
        return 1;
    }
    if (capacity > 0 && count >= capacity) {
        delete[] block;
        return 3;
    }
    if (!list) {
        List* l = new (std::nothrow) List;
        Node* h = l ? static_cast<Node*>(EntityMemory::Allocate(sizeof(Node))) : nullptr;
        if (!h) {
            delete l;
            delete[] block;
            return 2;
        }
        h->next = h->prev = h;
        h->record = nullptr;
        l->header = h;
        list = l;
    }
    Record* r = new (std::nothrow) Record{block[0] + 1, block};
    if (!r || !PushBack(r)) {
        delete r;
        delete[] block;
        return 2;
    }
    ++count;
    return 0;
}

bool MESSAGEPACKET::PushBack(Record* r) {
    Node* n = static_cast<Node*>(EntityMemory::Allocate(sizeof(Node)));
    if (!n) return false;
    Node* h = list->header;
    n->record = r;
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
    return true;
}

MESSAGEPACKET::Record* MESSAGEPACKET::PopFront() {
    if (!list || list->header->next == list->header) return nullptr;
    Node* n = list->header->next;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    Record* r = n->record;
    EntityMemory::Free(n);
    return r;
}

void MESSAGEPACKET::Unpack(const packet* block) {
    int n = block[0];
    if (n >= 1) ReadOP = block[1];
    if (n >= 2) ReadID = block[2];
    if (n >= 5) ReadVector = MathLib::Vec3f{WordFloat(block[3]), WordFloat(block[4]), WordFloat(block[5])};
    int s = n - 6;
    // A message without supplement leaves nothing pending, so a stale copy
    // of an earlier message can never be read as its own.
    DeletePendingSupplement();
    if (s > 0) {
        ReadSupplement = new (std::nothrow) int[static_cast<unsigned>(s) + 1];
        if (ReadSupplement) {
            ReadSupplement[0] = s;
            std::memcpy(ReadSupplement + 1, block + 7, sizeof(int) * static_cast<unsigned>(s));
        }
    }
}

bool MESSAGEPACKET::ReadPacketMessage() {
    Record* r = PopFront();
    if (!r) return false;
    Unpack(r->block);
    FreeRecord(r);
    --count;
    return true;
}

// Takes each message off the front once; the first that matches is unpacked
// and freed, the others go to the back, so a hit leaves the messages examined
// before it behind the rest. A message we take off but cannot put back (no
// memory for its node) is dropped rather than leaked.
template <class Match> bool MESSAGEPACKET::RemovalScan(Match match) {
    for (int rounds = count; rounds > 0; --rounds) {
        Record* r = PopFront();
        if (!r) return false;
        if (match(r)) {
            FreeRecord(r);
            --count;
            return true;
        }
        if (!PushBack(r)) {
            FreeRecord(r);
            --count;
        }
    }
    return false;
}

bool MESSAGEPACKET::ScanPacketMessage(int& code) {
    return RemovalScan([&](Record* r) {
        if (r->block[1] != code) return false;
        Unpack(r->block);
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessageWithID(int& code, int& id) {
    return RemovalScan([&](Record* r) {
        if (r->block[1] != code) return false;
        Unpack(r->block);
        if (ReadID != id) {
            r->remaining = r->block[0] + 1;
            DeletePendingSupplement();
            return false;
        }
        id = ReadID;
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessageForType(int mask) {
    return RemovalScan([&](Record* r) {
        if ((r->block[1] & mask) == 0) return false;
        Unpack(r->block);
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessage(const int& code, Handler handler, Entity* entity) {
    for (int rounds = count; rounds > 0; --rounds) {
        Record* r = PopFront();
        if (!r) return false;
        if (!PushBack(r)) {
            FreeRecord(r);
            --count;
            continue;
        }
        if (r->block[1] != code) continue;
        Unpack(r->block);
        if (!handler || !entity) return true;
        if (!(entity->*handler)()) return true;
    }
    return false;
}

bool MESSAGEPACKET::OpenMessageData(packet** out, int s) {
    if (!out || s <= 0 || s > kMaxSupplementWords) return false;
    packet* a = new (std::nothrow) packet[static_cast<unsigned>(s) + 1]();
    if (!a) return false;
    a[0] = s;
    *out = a;
    BuildSet = a + 1;
    BuildSetEnd = a + 1 + s;
    return true;
}

bool MESSAGEPACKET::AddMessagePacketBlockINT(int v) {
    int* at = TakeBuildWords(1);
    if (at) at[0] = v;
    return at != nullptr;
}
bool MESSAGEPACKET::AddMessagePacketBlockFLOAT(float v) {
    return AddMessagePacketBlockINT(FloatWord(v));
}
bool MESSAGEPACKET::AddMessagePacketBlockBOOL(bool v) {
    return AddMessagePacketBlockINT(v ? 1 : 0);
}
bool MESSAGEPACKET::AddMessagePacketBlockVECTOR(const MathLib::Vec3f& v) {
    int* at = TakeBuildWords(3);
    if (!at) return false;
    at[0] = FloatWord(v.x);
    at[1] = FloatWord(v.y);
    at[2] = FloatWord(v.z);
    return true;
}

void MESSAGEPACKET::CloseMessageData(packet* supplement) {
    delete[] supplement;
    BuildSet = nullptr;
    BuildSetEnd = nullptr;
}

bool MESSAGEPACKET::ReadMessageSupplement() {
    if (!ReadSupplement) return false;
    int s = ReadSupplement[0];
    if (s > kMaxSupplementWords) s = kMaxSupplementWords;
    if (s < 0) s = 0; // a count below zero holds nothing (and must not size the copy)
    std::memcpy(SupplementBuff, ReadSupplement, sizeof(int) * (static_cast<unsigned>(s) + 1));
    SupplementBuff[0] = s;
    MessageSet = SupplementBuff + 1;
    MessageSetEnd = SupplementBuff + 1 + s;
    DeletePendingSupplement();
    return true;
}

bool MESSAGEPACKET::ReadSupplementINT(int& v) {
    int* at = TakeReadWords(1);
    if (at) v = at[0];
    return at != nullptr;
}
bool MESSAGEPACKET::ReadSupplementBOOL(bool& v) {
    int* at = TakeReadWords(1);
    if (at) v = at[0] != 0;
    return at != nullptr;
}
bool MESSAGEPACKET::ReadSupplementFLOAT(float& v) {
    int* at = TakeReadWords(1);
    if (at) v = WordFloat(at[0]);
    return at != nullptr;
}
bool MESSAGEPACKET::ReadSupplementVECTOR(MathLib::Vec3f& v) {
    int* at = TakeReadWords(3);
    if (at) v = MathLib::Vec3f{WordFloat(at[0]), WordFloat(at[1]), WordFloat(at[2])};
    return at != nullptr;
}

void MESSAGEPACKET::SaveReadState(ReadState& state) {
    state.op = ReadOP;
    state.id = ReadID;
    state.vector = ReadVector;
    state.pending = ReadSupplement;
    ReadSupplement = nullptr;
    state.opened = nullptr;
    state.cursor = -1;
    if (MessageSet && MessageSet >= SupplementBuff && MessageSet <= SupplementBuff + kSupplementBuffWords) {
        int s = SupplementBuff[0];
        if (s < 0) s = 0;
        if (s > kMaxSupplementWords) s = kMaxSupplementWords;
        state.opened = new (std::nothrow) int[static_cast<unsigned>(s) + 1];
        if (state.opened) {
            std::memcpy(state.opened, SupplementBuff, sizeof(int) * (static_cast<unsigned>(s) + 1));
            state.cursor = MessageSet - SupplementBuff;
        }
    }
    MessageSet = nullptr;
    MessageSetEnd = nullptr;
}

void MESSAGEPACKET::RestoreReadState(ReadState& state) {
    ReadOP = state.op;
    ReadID = state.id;
    ReadVector = state.vector;
    DeletePendingSupplement();
    ReadSupplement = state.pending;
    state.pending = nullptr;
    MessageSet = nullptr;
    MessageSetEnd = nullptr;
    if (state.opened) {
        int s = state.opened[0];
        std::memcpy(SupplementBuff, state.opened, sizeof(int) * (static_cast<unsigned>(s) + 1));
        MessageSet = SupplementBuff + state.cursor;
        MessageSetEnd = SupplementBuff + 1 + s;
        delete[] state.opened;
        state.opened = nullptr;
    }
    state.cursor = -1;
}
