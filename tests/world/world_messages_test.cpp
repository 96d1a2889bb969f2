/*
 * Checks that reading a message survives other messages being sent, read or built in the middle of
 * it. The current message and its supplement are reached through MESSAGEPACKET and not through an
 * object, so nested reads share that state. Supplements are opened, filled, handed to a send or to
 * the event board, and then closed by the sender. Reader entities drain their mail and keep what
 * they saw for the tests to compare.
 */
#include <gtest/gtest.h>

#include "Components/EntityLibs/Entity.h"
#include "Components/EntityLibs/MessagePacket.h"
#include "world/WorldEntities.h"

namespace {

// Builds a supplement of the given ints with the packet's build cursor.
packet* Supplement(std::initializer_list<int> values) {
    // The add calls name no packet and write to the one opened last, so open and fill must not be
    // mixed with another build. The caller has to close the result.
    packet* s = nullptr;
    if (!MESSAGEPACKET::OpenMessageData(&s, static_cast<int>(values.size()))) return nullptr;
    for (int v : values) MESSAGEPACKET::AddMessagePacketBlockINT(v);
    return s;
}

// Reads its mail; with a supplement it reads the first word, sends an
// immediate reply with a supplement of its own, then reads the rest.
struct Reader : Entity {
    // Negative means no reply is sent.
    int replyTo = -1;
    std::vector<int> read;
    int opAfterReply = 0;
    void ProcessMyMessages() override {
        while (GetNextMessage()) {
            if (!MESSAGEPACKET::ReadMessageSupplement()) {
                // A message without supplement is noted as its negated op, so op 4 appears as -4.
                read.push_back(-MESSAGEPACKET::ReadOP);
                continue;
            }
            int v = 0;
            if (MESSAGEPACKET::ReadSupplementINT(v)) read.push_back(v);
            if (replyTo >= 0) {
                packet* s = Supplement({100, 200});
                // The receiver handles this inside the call, running its own read loop before this
                // one continues.
                EntityWorld()->WORLDSendMessageImmediate(id, 9, replyTo, {}, 0, s);
                MESSAGEPACKET::CloseMessageData(s);
            }
            // Taken after the reply, so it must still be the op of the outer message, 5, and not
            // the reply's 9.
            opAfterReply = MESSAGEPACKET::ReadOP;
            while (MESSAGEPACKET::ReadSupplementINT(v)) read.push_back(v);
        }
    }
};

TEST(WorldMessages, ImmediateReplyDoesNotDisturbTheSendersRead) {
    WorldEntities world;
    auto* a = new Reader;
    auto* b = new Reader;
    world.AddEntityToWorld(a, 0);
    world.AddEntityToWorld(b, 0);
    a->replyTo = b->id;
    packet* s = Supplement({1, 2, 3});
    EXPECT_TRUE(world.WORLDSendMessage(-1, 5, a->id, {}, 0, s));
    // Closed before the reader runs, so the message must still deliver 1, 2, 3 without the
    // sender's hold on it.
    MESSAGEPACKET::CloseMessageData(s);
    a->ProcessMyMessages();
    EXPECT_EQ(a->read, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a->opAfterReply, 5);
    EXPECT_EQ(b->read, (std::vector<int>{100, 200}));
}

TEST(WorldMessages, BoardReadSurvivesAnImmediateSendAndPlainMessagesClearTheCopy) {
    WorldEntities world;
    auto* b = new Reader;
    world.AddEntityToWorld(b, 0);
    packet* s = Supplement({41, 42});
    world.WORLDRegisterWorldEvent(-1, 3, MathLib::Vec3f{1, 2, 3}, 77, s);
    MESSAGEPACKET::CloseMessageData(s);
    // A supplement being built survives reads made meanwhile.
    packet* building = nullptr;
    ASSERT_TRUE(MESSAGEPACKET::OpenMessageData(&building, 2));
    MESSAGEPACKET::AddMessagePacketBlockINT(7);
    ASSERT_TRUE(world.WORLDLookForMessage(-1, 3, nullptr));
    ASSERT_TRUE(MESSAGEPACKET::ReadMessageSupplement());
    int v = 0;
    ASSERT_TRUE(MESSAGEPACKET::ReadSupplementINT(v));
    EXPECT_EQ(v, 41);
    // An immediate message with no supplement in between.
    EXPECT_TRUE(world.WORLDSendMessageImmediate(-1, 4, b->id, {}, 0, nullptr));
    EXPECT_EQ(b->read, (std::vector<int>{-4}));
    EXPECT_EQ(MESSAGEPACKET::ReadOP, 3);
    EXPECT_EQ(MESSAGEPACKET::ReadID, 77);
    EXPECT_EQ(MESSAGEPACKET::ReadVector.y, 2.0f);
    ASSERT_TRUE(MESSAGEPACKET::ReadSupplementINT(v));
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(MESSAGEPACKET::ReadSupplementINT(v));
    EXPECT_TRUE(MESSAGEPACKET::AddMessagePacketBlockINT(8));
    // The packet was opened for two ints; 7 and 8 fill it and the third is refused.
    EXPECT_FALSE(MESSAGEPACKET::AddMessagePacketBlockINT(9));
    EXPECT_EQ(building[1], 7);
    EXPECT_EQ(building[2], 8);
    MESSAGEPACKET::CloseMessageData(building);

    // A message without supplement read after one with: nothing pending.
    packet* s2 = Supplement({5});
    world.WORLDRegisterWorldEvent(-1, 6, {}, 0, s2);
    MESSAGEPACKET::CloseMessageData(s2);
    world.WORLDRegisterWorldEvent(-1, 8, {}, 0, nullptr);
    ASSERT_TRUE(world.WORLDLookForMessage(-1, 6, nullptr));
    // The supplement of event 6 was never read, so a copy left over from it would show in the
    // check below.
    ASSERT_TRUE(world.WORLDLookForMessage(-1, 8, nullptr));
    EXPECT_FALSE(MESSAGEPACKET::ReadMessageSupplement());
}

} // namespace
