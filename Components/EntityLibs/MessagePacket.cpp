#include "Components/EntityLibs/MessagePacket.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "Components/EntityLibs/Entity.h"

int MESSAGEPACKET::ReadOP = 0;
int MESSAGEPACKET::ReadID = 0;
int MESSAGEPACKET::ReadSender = -1;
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
        Node* h = &list->header;
        for (Node* n = h->next; n != h;) {
            Node* next = n->next;
            FreeBlock(BlockOf(n));
            n = next;
        }
        delete list;
    }
    DeletePendingSupplement();
}

// The pending supplement of the message read last lives in this buffer; one
// taken out of the way by SaveReadState, or handed in from elsewhere, is an
// allocation of its own.
namespace {
int PendingBuff[kSupplementBuffWords];
}

void MESSAGEPACKET::DeletePendingSupplement() {
    if (ReadSupplement != PendingBuff) delete[] ReadSupplement;
    ReadSupplement = nullptr;
}

// ---- one allocation per message ----

namespace {
constexpr std::size_t kLinkBytes = 24; // sizeof(Node), checked below
}

MESSAGEPACKET::Node* MESSAGEPACKET::NodeOf(packet* block) {
    return reinterpret_cast<Node*>(reinterpret_cast<unsigned char*>(block) - kLinkBytes);
}

packet* MESSAGEPACKET::BlockOf(Node* n) {
    return reinterpret_cast<packet*>(reinterpret_cast<unsigned char*>(n) + kLinkBytes);
}

void MESSAGEPACKET::FreeBlock(packet* block) {
    if (!block) return;
    Node* n = NodeOf(block);
    n->~Node();
    delete[] reinterpret_cast<std::uint64_t*>(n);
}

packet* MESSAGEPACKET::MAKEBLOCKMESSAGE(int n) {
    static_assert(sizeof(Node) == kLinkBytes && kLinkBytes % alignof(Node) == 0);
    if (n < 0 || n > 0x3fffffff) return nullptr;
    const std::size_t bytes = kLinkBytes + sizeof(packet) * (static_cast<std::size_t>(n) + 1);
    std::uint64_t* raw = new (std::nothrow) std::uint64_t[(bytes + 7) / 8]();
    if (!raw) return nullptr;
    Node* node = new (raw) Node{nullptr, nullptr, 0, 0};
    packet* block = BlockOf(node);
    block[0] = n;
    return block;
}

int MESSAGEPACKET::AddPacketMessage(packet* block) {
    if (!block || block[0] <= 0) {
        FreeBlock(block);
        return 1;
    }
    if (capacity > 0 && count >= capacity) {
        FreeBlock(block);
        return 3;
    }
    if (!list) {
        List* l = new (std::nothrow) List;
        if (!l) {
            FreeBlock(block);
            return 2;
        }
        l->header.next = l->header.prev = &l->header;
        list = l;
    }
    Node* n = NodeOf(block);
    n->remaining = block[0] + 1;
    PushBack(n);
    ++count;
    return 0;
}

void MESSAGEPACKET::PushBack(Node* n) {
    Node* h = &list->header;
    n->prev = h->prev;
    n->next = h;
    h->prev->next = n;
    h->prev = n;
}

MESSAGEPACKET::Node* MESSAGEPACKET::PopFront() {
    if (!list || list->header.next == &list->header) return nullptr;
    Node* n = list->header.next;
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = nullptr;
    return n;
}

void MESSAGEPACKET::Unpack(const packet* block) {
    int n = block[0];
    if (n >= 1) ReadOP = block[1];
    if (n >= 2) ReadID = block[2];
    ReadSender = n >= 6 ? block[6] : -1;
    if (n >= 5) ReadVector = MathLib::Vec3f{WordFloat(block[3]), WordFloat(block[4]), WordFloat(block[5])};
    int s = n - 6;
    // A message without supplement leaves nothing pending, so a stale copy
    // of an earlier message can never be read as its own.
    DeletePendingSupplement();
    if (s > 0) {
        if (s > kMaxSupplementWords) s = kMaxSupplementWords;
        ReadSupplement = PendingBuff;
        ReadSupplement[0] = s;
        std::memcpy(ReadSupplement + 1, block + 7, sizeof(int) * static_cast<unsigned>(s));
    }
}

bool MESSAGEPACKET::ReadPacketMessage() {
    Node* n = PopFront();
    if (!n) return false;
    Unpack(BlockOf(n));
    FreeBlock(BlockOf(n));
    --count;
    return true;
}

// Takes each message off the front once; the first that matches is unpacked
// and freed, the others go to the back, so a hit leaves the messages examined
// before it behind the rest.
template <class Match> bool MESSAGEPACKET::RemovalScan(Match match) {
    for (int rounds = count; rounds > 0; --rounds) {
        Node* n = PopFront();
        if (!n) return false;
        if (match(n)) {
            FreeBlock(BlockOf(n));
            --count;
            return true;
        }
        PushBack(n);
    }
    return false;
}

bool MESSAGEPACKET::ScanPacketMessage(int& code) {
    return RemovalScan([&](Node* n) {
        const packet* block = BlockOf(n);
        if (block[1] != code) return false;
        Unpack(block);
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessageWithID(int& code, int& id) {
    return RemovalScan([&](Node* n) {
        const packet* block = BlockOf(n);
        if (block[1] != code) return false;
        Unpack(block);
        if (ReadID != id) {
            n->remaining = block[0] + 1;
            DeletePendingSupplement();
            return false;
        }
        id = ReadID;
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessageForType(int mask) {
    return RemovalScan([&](Node* n) {
        const packet* block = BlockOf(n);
        if ((block[1] & mask) == 0) return false;
        Unpack(block);
        return true;
    });
}

bool MESSAGEPACKET::ScanPacketMessage(const int& code, Handler handler, Entity* entity) {
    for (int rounds = count; rounds > 0; --rounds) {
        Node* n = PopFront();
        if (!n) return false;
        PushBack(n);
        const packet* block = BlockOf(n);
        if (block[1] != code) continue;
        Unpack(block);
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
    state.sender = ReadSender;
    state.vector = ReadVector;
    state.pending = ReadSupplement;
    if (state.pending == PendingBuff) {
        // The buffer serves the next message read: the saved copy moves out.
        const int s = PendingBuff[0];
        state.pending = new (std::nothrow) int[static_cast<unsigned>(s) + 1];
        if (state.pending) std::memcpy(state.pending, PendingBuff, sizeof(int) * (static_cast<unsigned>(s) + 1));
    }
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
    ReadSender = state.sender;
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
