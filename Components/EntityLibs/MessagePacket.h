// World messages: the message block, its supplement of typed words, and the
// queue class that holds blocks for a mailbox, the world's message board and
// the router packets. The read state and the supplement read cursor are
// shared by the whole program; a nested delivery saves and restores them
// (SaveReadState / RestoreReadState). Building a supplement has its own cursor.
#pragma once

#include "Components/MathLib/MathLib"
#include "Components/EntityLibs/EntityMemory.h"

class Entity;

// A message block or a supplement: an array of 32-bit words, word 0 the count
// of the words that follow.
typedef int packet;
typedef int MESSAGECODE;
typedef int PACKETTYPE;

enum : int {
    MSGCAT_ENTITY = 0x4,
    MSGCAT_SELECT = 0x40,
    MSGCAT_ORDER = 0x80,
    MSGCAT_REPORT = 0x100,
    MSGCAT_NOISE = 0x200,
    MSGCAT_INFO = 0x400,
    MSGCAT_AIRLOCK = 0x800,
    MSGCAT_TARGET = 0x2000,
    MSGCAT_EFFECT = 0x4000,
};

// The general second trigger some entities take beside MSG_ACTIVATE (the
// airlock doors, the NPCs' guns).
constexpr int MSG_TRIGGER = 0x160004;

// Copying a supplement into a block stops at this word.
constexpr unsigned int kSupplementEndWord = 0xEBADBEEFu;
// SupplementBuff: the length word and at most 4,095 values.
constexpr int kSupplementBuffWords = 4096;
constexpr int kMaxSupplementWords = kSupplementBuffWords - 1;

class MESSAGEPACKET : public EntityPoolAllocated {
public:
    typedef bool (Entity::*Handler)();

    MESSAGEPACKET();
    MESSAGEPACKET(PACKETTYPE type, int capacity);
    ~MESSAGEPACKET() override;
    MESSAGEPACKET(const MESSAGEPACKET&) = delete;
    MESSAGEPACKET& operator=(const MESSAGEPACKET&) = delete;

    // n + 1 words with word 0 = n; null when memory is short or n is negative.
    static packet* MAKEBLOCKMESSAGE(int n);
    // Takes ownership of the block: 0 queued; 1 empty block; 2 out of memory;
    // 3 queue full. The block is deleted unless it was queued.
    int AddPacketMessage(packet* block);

    bool ReadPacketMessage();
    bool ScanPacketMessage(int& code);
    bool ScanPacketMessageWithID(int& code, int& id);
    bool ScanPacketMessageForType(int mask);
    bool ScanPacketMessage(const int& code, Handler handler, Entity* entity);

    // Supplement building: s words after OpenMessageData; each add is refused
    // when it would pass the length the supplement was opened with.
    static bool OpenMessageData(packet** out, int s);
    static bool AddMessagePacketBlockINT(int v);
    static bool AddMessagePacketBlockFLOAT(float v);
    static bool AddMessagePacketBlockBOOL(bool v);
    static bool AddMessagePacketBlockVECTOR(const MathLib::Vec3f& v);
    static void CloseMessageData(packet* supplement);

    // Supplement reading: the readers fail past the supplement's end.
    static bool ReadMessageSupplement();
    static bool ReadSupplementINT(int& v);
    static bool ReadSupplementBOOL(bool& v);
    static bool ReadSupplementFLOAT(float& v);
    static bool ReadSupplementVECTOR(MathLib::Vec3f& v);

    // Everything a reader may be in the middle of: the unpacked message, the
    // pending supplement copy, and the opened supplement with its cursor.
    struct ReadState {
        int op = 0;
        int id = 0;
        int sender = -1;
        MathLib::Vec3f vector = {0, 0, 0};
        int* pending = nullptr;  // owned while saved
        int* opened = nullptr;   // copy of the opened supplement (length word first), owned while saved
        long cursor = -1;        // read cursor as an offset into it; -1 when none was open
    };
    // Moves the read state into `state` and leaves a clean one behind.
    static void SaveReadState(ReadState& state);
    // Puts a saved read state back, dropping whatever was read meanwhile.
    static void RestoreReadState(ReadState& state);

    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    PACKETTYPE GetType() const { return type; }

    // The read state: the message unpacked last, by any queue.
    static int ReadOP;
    static int ReadID;
    // The entity that sent the message unpacked last (-1 for a block too
    // short to carry one).
    static int ReadSender;
    static MathLib::Vec3f ReadVector;
    static int* ReadSupplement;
    static int* MessageSet;

private:
    // A queued message is one allocation: its link in the queue, then its
    // block (MAKEBLOCKMESSAGE makes both; the block's layout is unchanged).
    struct Node {
        Node* next;
        Node* prev;
        int remaining;
        int unused;
    };
    struct List {
        Node header;
    };
    static Node* NodeOf(packet* block);
    static packet* BlockOf(Node* n);
    static void FreeBlock(packet* block);

    static void DeletePendingSupplement();
    static void Unpack(const packet* block);
    // Front removal and back insertion, as the scans rotate the queue.
    Node* PopFront();
    void PushBack(Node* n);
    template <class Match> bool RemovalScan(Match match);

    PACKETTYPE type;
    int count;
    List* list;
    int capacity;
};
