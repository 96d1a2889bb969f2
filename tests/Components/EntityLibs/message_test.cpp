/*
 * Exercises messages between entities: mailbox limits, scans, supplements, the world's message
 * board and failing allocations. Sending puts a message in the receiver's mailbox; taking or
 * scanning one loads shared static read state, from which the Read calls then copy. That state
 * belongs to the whole program, so values must be read before another message is taken. Board
 * events, in contrast, are looked up through the world and vanish once the entities have run.
 */
#include "EntitySandbox.h"

namespace {

// These initialisers run while the fixture is being constructed, before any SetUp, so Add must
// already work at that point.
struct Messages : SandboxWorld {
    Entity* a = Add(new Entity);
    Entity* b = Add(new Entity);
    // Empties the mailbox and returns the codes in queue order, which is how the tests see what a
    // scan left behind.
    std::vector<int> Drain(Entity* e) {
        std::vector<int> codes;
        while (e->GetNextMessage()) {
            int op = 0;
            e->ReadMessageOP(op);
            codes.push_back(op);
        }
        return codes;
    }
};

TEST_F(Messages, FullMailboxRefusesUntilOneRead) {
    PrintCapture capture;
    // Fills the mailbox to its capacity of 50. The id field carries the position, so the later
    // read can prove that the oldest message comes out first.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(world->WORLDSendMessage(a->id, 0x10004 + (i << 16), b->id, {}, i, nullptr));
    EXPECT_FALSE(world->WORLDSendMessage(a->id, 0x4, b->id, {}, 50, nullptr)); // the 51st
    EXPECT_TRUE(b->flagsA & ENTITY_NOT_RECEIVING_MAIL);
    EXPECT_FALSE(world->WORLDSendMessage(a->id, 0x4, b->id, {}, 51, nullptr)); // refused by the world now
    EXPECT_EQ(capture.Count("Message buffer was full, setting ENTITY_NOT_RECEIVING_MAIL"), 1);
    EXPECT_EQ(capture.Count("PROBLEMS WITH MESSAGE SENDING TO"), 1);
    // Posting directly skips the world's check of the flag and meets the full mailbox again; the
    // warning is not repeated while the flag is set.
    EXPECT_FALSE(b->PostMessage(a->id, 0x4, {}, 0, nullptr)); // still full: no second warning
    EXPECT_EQ(capture.Count("Message buffer was full"), 1);

    ASSERT_TRUE(b->GetNextMessage());
    int id = -1;
    b->ReadMessageID(id);
    EXPECT_EQ(id, 0);
    // Taking one message freed a slot and let the world deliver again. This send fills the slot,
    // so the next post warns a second time.
    EXPECT_TRUE(world->WORLDSendMessage(a->id, 0x4, b->id, {}, 52, nullptr));
    EXPECT_FALSE(b->PostMessage(a->id, 0x4, {}, 0, nullptr)); // full again: the flag is set again
    EXPECT_EQ(capture.Count("Message buffer was full"), 2);
}

TEST_F(Messages, ScansRotateTheQueue) {
    const int A = 0x10004, B = 0x20004, C = 0x30004;
    for (int code : {A, B, C}) b->PostMessage(a->id, code, {}, 0, nullptr);
    // A is passed over and moves to the back, B is taken, and C, A remain.
    EXPECT_TRUE(b->LookForMessage(B));
    EXPECT_EQ(Drain(b), (std::vector<int>{C, A}));

    for (int code : {A, B, C}) b->PostMessage(a->id, code, {}, 0, nullptr);
    EXPECT_FALSE(b->LookForMessage(0x40004)); // a miss leaves the order as it was
    EXPECT_TRUE(b->LookForMessageOfType(MSGCAT_ENTITY));
    EXPECT_EQ(Drain(b), (std::vector<int>{B, C}));

    // With an id: a code match whose id differs goes to the back.
    b->PostMessage(a->id, A, {}, 1, nullptr);
    b->PostMessage(a->id, A, {}, 2, nullptr);
    b->PostMessage(a->id, B, {}, 2, nullptr);
    MESSAGEPACKET* box = b->mailbox;
    int code = A, id = 2;
    // The first A carries id 1 and goes to the back, the second matches and is taken, leaving B
    // and then the first A.
    EXPECT_TRUE(box->ScanPacketMessageWithID(code, id));
    EXPECT_EQ(Drain(b), (std::vector<int>{B, A}));

    b->PostMessage(a->id, A, {}, 0, nullptr);
    b->PostMessage(a->id, B, {}, 0, nullptr);
    b->ClearMySpecificMessages(A);
    EXPECT_EQ(Drain(b), (std::vector<int>{B}));
    // Code 0 clears everything and frees the mailbox itself; the next post makes a new one.
    b->ClearMySpecificMessages(0);
    EXPECT_EQ(b->mailbox, nullptr);
    EXPECT_TRUE(b->PostMessage(a->id, A, {}, 0, nullptr));
    EXPECT_EQ(b->mailbox->GetCapacity(), 50);
}

TEST_F(Messages, ReadStateAndSupplements) {
    int untouched = 77;
    a->ReadMessageOP(untouched); // no mailbox: left alone
    EXPECT_EQ(untouched, 77);

    packet* supp = nullptr;
    // Five words: one for the int, three for the vector and one for the bool. The float would be a
    // sixth.
    ASSERT_TRUE(a->OpenMessageData(&supp, 5));
    EXPECT_TRUE(a->AddMessagePacketBlockINT(-3));
    EXPECT_TRUE(a->AddMessagePacketBlockVECTOR({1, 2, 3}));
    EXPECT_TRUE(a->AddMessagePacketBlockBOOL(true));
    EXPECT_FALSE(a->AddMessagePacketBlockFLOAT(9.0f)); // past the 5 words opened
    EXPECT_TRUE(world->WORLDSendMessage(a->id, 0x50004, b->id, {4, 5, 6}, 99, supp));
    // Closed before b reads anything, which works because the queued message has its own copy.
    a->CloseMessageData(supp);

    ASSERT_TRUE(b->GetNextMessage());
    int op = 0, id = 0;
    MathLib::Vec3f v{}, w{};
    b->ReadMessageOP(op);
    b->ReadMessageID(id);
    b->ReadMessageVector(v);
    EXPECT_EQ(op, 0x50004);
    EXPECT_EQ(id, 99);
    EXPECT_EQ(MESSAGEPACKET::ReadSender, a->id); // the sender, apart from the id
    EXPECT_EQ(v.z, 6.0f);
    // Makes the supplement current for the typed reads, which must follow the order in which the
    // values were added.
    ASSERT_TRUE(b->ReadMessageSupplement(nullptr));
    int i = 0;
    bool flag = false;
    float f = 0;
    EXPECT_TRUE(b->ReadSupplementINT(i));
    EXPECT_TRUE(b->ReadSupplementVECTOR(w));
    EXPECT_TRUE(b->ReadSupplementBOOL(flag));
    EXPECT_FALSE(b->ReadSupplementFLOAT(f)); // past the supplement's end
    EXPECT_EQ(i, -3);
    EXPECT_EQ(w.y, 2.0f);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(b->ReadMessageSupplement(nullptr)); // consumed

    EXPECT_FALSE(a->OpenMessageData(&supp, -1));
    EXPECT_FALSE(a->OpenMessageData(&supp, 0));
    EXPECT_FALSE(a->OpenMessageData(nullptr, 3));
}

TEST_F(Messages, SupplementLengthsAreChecked) {
    PrintCapture capture;
    // One count word plus one word more than the maximum, so the array really is as long as its
    // count claims.
    std::vector<int> big(kMaxSupplementWords + 2, 1);
    big[0] = kMaxSupplementWords + 1;
    EXPECT_FALSE(world->WORLDSendMessage(a->id, 0x4, b->id, {}, 0, big.data()));
    world->WORLDRegisterWorldEvent(a->id, 0x200, {}, 0, big.data());
    EXPECT_EQ(world->GetMessageBoard()->GetCount(), 0);
    int negative[] = {-2, 0, 0};
    EXPECT_FALSE(b->PostMessage(a->id, 0x4, {}, 0, negative));
    // One refusal each from the send, the board event and the direct post.
    EXPECT_EQ(capture.Count("words refused"), 3);

    // The end word stops the copy; the block keeps its length.
    int ended[] = {3, 10, static_cast<int>(kSupplementEndWord), 30};
    ASSERT_TRUE(b->PostMessage(a->id, 0x4, {}, 0, ended));
    ASSERT_TRUE(b->GetNextMessage());
    ASSERT_TRUE(b->ReadMessageSupplement(nullptr));
    int x = 0, y = -1;
    b->ReadSupplementINT(x);
    b->ReadSupplementINT(y);
    EXPECT_EQ(x, 10);
    // y started at -1, so the 0 was read from the block: the words after the end word are zero,
    // and the 30 was not copied.
    EXPECT_EQ(y, 0);

    // A pending block whose count word is below zero holds nothing.
    MESSAGEPACKET::ReadSupplement = new int[3]{-7, 1, 2};
    // The pending block is handed over, leaving ReadSupplement null. The call succeeds even with
    // the count of -7, and it is the read that then fails.
    ASSERT_TRUE(MESSAGEPACKET::ReadMessageSupplement());
    EXPECT_FALSE(MESSAGEPACKET::ReadSupplementINT(x));
    EXPECT_EQ(MESSAGEPACKET::ReadSupplement, nullptr);
}

struct Listener : Entity {
    std::vector<int> heard;
    // Returning false ends the scan, so the second event heard is the last.
    bool Hear() {
        heard.push_back(MESSAGEPACKET::ReadID);
        return heard.size() < 2;
    }
};

TEST_F(Messages, BoardHandlerScanAndDelivery) {
    auto* l = Add(new Listener);
    for (int i = 1; i <= 3; ++i) world->WORLDRegisterWorldEvent(a->id, 0x10200, {}, i, nullptr);
    world->WORLDRegisterWorldEvent(a->id, 0x20200, {}, 9, nullptr);
    // The cast to the base handler type is valid only if the handler is called on an object that
    // really is a Listener, as l is.
    auto handler = static_cast<MESSAGEPACKET::Handler>(&Listener::Hear);
    EXPECT_TRUE(world->WORLDLookForMessage(l->id, 0x10200, handler)); // stops after the second
    EXPECT_EQ(l->heard, (std::vector<int>{1, 2}));
    // Looking does not consume: all four events are still on the board.
    EXPECT_EQ(world->GetMessageBoard()->GetCount(), 4);
    // Without a handler the call merely reports whether such an event exists.
    EXPECT_TRUE(world->WORLDLookForMessage(-1, 0x20200, nullptr));
    EXPECT_FALSE(world->WORLDLookForMessage(l->id, 0x30200, handler));
    world->RunEntities();
    EXPECT_FALSE(world->HasMessageBoard()); // freed every frame
    EXPECT_FALSE(world->WORLDLookForMessage(l->id, 0x10200, handler));

    PrintCapture capture;
    EXPECT_FALSE(world->WORLDSendMessage(a->id, 0x4, 12345, {}, 0, nullptr));
    EXPECT_EQ(capture.Count("COULD NOT GET 12345 ENTITY"), 1);
}

struct Immediate : Entity {
    int processed = 0;
    void ProcessMyMessages() override {
        while (GetNextMessage()) ++processed;
    }
};

TEST_F(Messages, ImmediateDeliveryProcessesAtOnce) {
    auto* r = Add(new Immediate);
    EXPECT_TRUE(world->WORLDSendMessageImmediate(a->id, 0x4, r->id, {}, 0, nullptr));
    // No frame has been run, so the processing happened inside the send itself.
    EXPECT_EQ(r->processed, 1);
}

} // namespace

// Array allocations without exceptions fail on demand here, to reach the
// message code's out-of-memory paths.
namespace {
bool gFailNothrowArrays = false;
}
// Replaces the nothrow array form for the whole program, so the switch must be on only briefly.
// Memory comes from the ordinary array form, which lets a plain delete[] release it.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    if (gFailNothrowArrays) return nullptr;
    return ::operator new[](n);
}

namespace {

TEST_F(Messages, FailedAllocationsKeepTheMailbox) {
    ASSERT_TRUE(b->PostMessage(a->id, 0x10004, {}, 1, nullptr));
    // Only EXPECT checks follow until the switch is turned off; a failing ASSERT would leave the
    // test with allocations still broken.
    gFailNothrowArrays = true;
    EXPECT_FALSE(b->PostMessage(a->id, 0x20004, {}, 2, nullptr));
    EXPECT_EQ(MESSAGEPACKET::MAKEBLOCKMESSAGE(4), nullptr);
    packet* supp = nullptr;
    EXPECT_FALSE(a->OpenMessageData(&supp, 2));
    gFailNothrowArrays = false;
    ASSERT_NE(b->mailbox, nullptr); // the queued message survives
    EXPECT_EQ(Drain(b), (std::vector<int>{0x10004}));

    struct Empty : Interfaces::IAllocator {
        void* Allocate(unsigned int) override { return nullptr; }
        void Free(void*) override {}
    } empty;
    Interfaces::IAllocator* old = EntityMemory::GetAllocator();
    // Added before the allocator is swapped, so the mailbox is the allocation that fails. The old
    // allocator returns right after the post, as the empty one is a local.
    Entity* fresh = Add(new Entity);
    EntityMemory::SetAllocator(&empty);
    EXPECT_FALSE(fresh->PostMessage(a->id, 0x4, {}, 0, nullptr)); // no mailbox could be made
    EntityMemory::SetAllocator(old);
    EXPECT_EQ(fresh->mailbox, nullptr);
}

TEST_F(Messages, ScanWithIdDropsTheSupplementOfAMismatch) {
    int supp[] = {1, 42};
    b->PostMessage(a->id, 0x10004, {}, 7, supp);
    MESSAGEPACKET* box = b->mailbox;
    int code = 0x10004, id = 8;
    // The mismatch clears the pending supplement from the read state, but the queued message keeps
    // its own, so the matching scan below still delivers 42.
    EXPECT_FALSE(box->ScanPacketMessageWithID(code, id));
    EXPECT_EQ(MESSAGEPACKET::ReadID, 7); // the read state keeps the mismatch's values
    EXPECT_FALSE(MESSAGEPACKET::ReadMessageSupplement());
    id = 7;
    EXPECT_TRUE(box->ScanPacketMessageWithID(code, id));
    int v = 0;
    EXPECT_TRUE(b->ReadMessageSupplement(nullptr));
    EXPECT_TRUE(b->ReadSupplementINT(v));
    EXPECT_EQ(v, 42);
}

} // namespace
