// Messages to one entity and world events on the one-frame message board.
#include "Components/EntityLibs/MessagePacket.h"
#include "core/DbgPrint.h"
#include "world/WorldEntities.h"

namespace {
constexpr int kBoardType = 6;
constexpr int kBoardBlocks = 50;
} // namespace

// The board is made on first use, so a null messageBoard means nothing has been registered since
// the last teardown; the look and read methods below test for that and return false.
MESSAGEPACKET* WorldEntities::GetMessageBoard() {
    if (!messageBoard) messageBoard = new MESSAGEPACKET(kBoardType, kBoardBlocks);
    return messageBoard;
}

bool WorldEntities::WORLDRegisterWorldEvent(int sender, int code, const MathLib::Vec3f& position, int id,
                                            void* supplement) {
    if (!GetMessageBoard()) return false;
    // The board must exist before the block is built. If no block comes back, the whole board is
    // deleted with whatever it held, and the next registration starts a new one.
    packet* block = Entity::BuildMessageBlock(sender, code, position, id, supplement);
    if (!block) {
        delete messageBoard;
        messageBoard = nullptr;
        return false;
    }
    // AddPacketMessage gives 0 on success, which is turned into true here.
    return messageBoard->AddPacketMessage(block) == 0;
}

// An id of -1 scans on behalf of no entity: the predicate's entity argument is passed as null.
bool WorldEntities::WORLDLookForMessage(int entityId, int code, MESSAGEPACKET::Handler predicate) {
    if (!messageBoard) return false;
    Entity* e = entityId == -1 ? nullptr : GetEntityFromWorld(entityId);
    return messageBoard->ScanPacketMessage(code, predicate, e);
}

// The value comes from static read state shared by all readers, not from this board. True
// therefore says only that a board exists, not that a message was found.
bool WorldEntities::WORLDReadMessageVector(MathLib::Vec3f& out) {
    if (!messageBoard) return false;
    out = MESSAGEPACKET::ReadVector;
    return true;
}

bool WorldEntities::WORLDReadMessageID(int& out) {
    if (!messageBoard) return false;
    out = MESSAGEPACKET::ReadID;
    return true;
}

bool WorldEntities::WORLDReadMessageSupplement() {
    return messageBoard && MESSAGEPACKET::ReadMessageSupplement();
}

bool WorldEntities::WORLDReadSupplementINT(int& v) {
    return messageBoard && MESSAGEPACKET::ReadSupplementINT(v);
}

bool WorldEntities::WORLDReadSupplementFLOAT(float& v) {
    return messageBoard && MESSAGEPACKET::ReadSupplementFLOAT(v);
}

bool WorldEntities::WORLDReadSupplementVECTOR(MathLib::Vec3f& v) {
    return messageBoard && MESSAGEPACKET::ReadSupplementVECTOR(v);
}

bool WorldEntities::WORLDSendMessage(int sender, int code, int receiver, MathLib::Vec3f vector, int id,
                                     void* supplement) {
    Entity* e = GetEntityFromWorld(receiver);
    if (!e) {
        DbgPrint("COULD NOT GET %d ENTITY \n", receiver);
        return false;
    }
    // During a cutscene a receiver needs the runs-in-cutscenes bit set and the overlay bit clear.
    // With both set, or neither, the message is dropped without a debug print.
    if ((EntityWorldFlags() & kFlagCutscene) &&
        (!(e->flagsB & ENTITYB_RUNS_IN_CUTSCENES) || (e->flagsB & ENTITYB_CUTSCENE_OVERLAY)))
        return false;
    if (e->flagsA & ENTITY_NOT_RECEIVING_MAIL) {
        DbgPrint("PROBLEMS WITH MESSAGE SENDING TO %d\n", receiver);
        return false;
    }
    return e->PostMessage(sender, code, vector, id, supplement);
}

// Posts like WORLDSendMessage, then makes the receiver process its mail before returning. The
// result reports the posting only, not what the receiver did with it.
bool WorldEntities::WORLDSendMessageImmediate(int sender, int code, int receiver, MathLib::Vec3f vector, int id,
                                              void* supplement) {
    bool posted = WORLDSendMessage(sender, code, receiver, vector, id, supplement);
    if (posted)
        if (Entity* e = GetEntityFromWorld(receiver)) {
            // The sender may be in the middle of reading a message (its
            // supplement opened, a copy pending): the receiver reads its
            // mail with a state of its own, and the sender's comes back.
            MESSAGEPACKET::ReadState saved;
            MESSAGEPACKET::SaveReadState(saved);
            e->ProcessMyMessages();
            MESSAGEPACKET::RestoreReadState(saved);
        }
    return posted;
}

bool WorldEntities::WORLDEntityLinkedToBoneTransform(int, int id, int bone, MathLib::Matrix& out) {
    Entity* e = GetEntityFromWorld(id);
    if (!e) return false;
    if (bone == -1) {
        out = e->matrix;
        return true;
    }
    MathLib::Matrix m;
    // Filled through a local, so a failed bone look-up leaves the caller's matrix unchanged.
    if (!e->GetBoneWorldTransform(bone, m)) return false;
    out = m;
    return true;
}

bool WorldEntities::WORLDEntityLinkedToBoneTransform(int, int id, const char* bone, MathLib::Matrix& out) {
    Entity* e = GetEntityFromWorld(id);
    if (!e) return false;
    MathLib::Matrix m;
    if (bone && e->GetBoneWorldTransform(bone, m)) {
        out = m;
        return true;
    }
    // Unlike the overload by bone number, a null or unknown bone name still writes the entity's
    // own matrix while returning false. Only a missing entity leaves out untouched.
    out = e->matrix;
    return false;
}
