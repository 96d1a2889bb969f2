#include "GameEntities/HEADERS/GenericDoor.h"

#include <cmath>

#include "collision/Collision.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/World.h"

constinit EntityFactoryOf<ENTITYVEXAGenericDoor> GenericDoorFactoryBase{"GenericDoor", "ENTITYVEXAGenericDoor",
                                                                        static_cast<int>(0xf0303d48), 1};

ENTITYVEXAGenericDoor::~ENTITYVEXAGenericDoor() {
    DropBox();
}

void ENTITYVEXAGenericDoor::FromMap(PersistData* record, int mapIndex) {
    ENTITYOperatable::FromMap(record, mapIndex);
    if (!record) return;
    unsigned int header = 0;
    int values[2] = {0, 0};
    const bool ok = record->ReadHeader(&header) && record->ReadIntData(&values[0]) && record->ReadIntData(&values[1]);
    if (!ok) {
        DbgPrint("WARNING: ENTITYVEXAGenericDoor::FromMap: map record %d lacks the door's two settings; the door is "
                 "not used by NPCs.\n",
                 mapIndex);
        settingA = 0;
        settingB = 0;
        return;
    }
    settingA = values[0];
    settingB = values[1];
    // An optional last value: non-zero, the door blocks its doorway with its
    // own panel (a record without it reads as a door with no collision of
    // its own, and no message).
    if (record->InstanceDataCursor() + 4 <= record->instanceDataLength) {
        int panelWanted = 0;
        record->ReadIntData(&panelWanted);
        hasPanel = panelWanted != 0;
    }
}

void ENTITYVEXAGenericDoor::InitialiseEntityMembers() {
    ENTITYOperatable::InitialiseEntityMembers();
    flagsA |= ENTITY_OPERABLE;
    reusable = 1;
    state = DOOR_CLOSED;
    swing = 0.0f;
    closedMatrix = matrix;
    if (hasPanel) MakePanel();
}

void ENTITYVEXAGenericDoor::MakePanel() {
    if (box) return;
    // Two columns of four spheres 100 apart; a radius of 72 (over half the
    // cell's diagonal) leaves no gap between them.
    panel = Collision::STree{};
    int n = 0;
    for (int col = 0; col < 2; ++col)
        for (int row = 0; row < 4; ++row, ++n) {
            Collision::STreeNode& node = panel.nodes[n];
            node.sphere.v = MathLib::Vec4f{kPanelWidth * (0.25f + 0.5f * static_cast<float>(col)),
                                           kPanelHeight * (0.125f + 0.25f * static_cast<float>(row)), 0.0f,
                                           kPanelWidth * 0.36f};
            node.id = static_cast<std::uint16_t>(n + 1);
            node.iAm = 0xFFFF;
            node.lookFor = 0;
            node.bone = -1;
        }
    panel.enabled = static_cast<std::uint16_t>((1u << n) - 1u);
    panel.lastIndex = static_cast<std::uint16_t>(n - 1);
    Collision::MCollisionMgr& mgr = Collision::WorldCollisionMgr();
    Collision::MColObject* b = mgr.New_MColObject();
    if (!b) return;
    b->stree = &panel;
    b->iAm = 0x8;
    b->collideWith = 0;
    b->ownerId = collisionId;
    MathLib::Matrix inverse = matrix;
    b->world = matrix;
    b->inverse = inverse.SelfInvert();
    mgr.SetObjDisposition(b, Collision::MCollisionMgr::ACTIVE);
    b->SignalStateHasChanged();
    SetCollisionBox(b);
}

void ENTITYVEXAGenericDoor::RemoveMeFromWorld(bool fromOwnThread) {
    DropBox();
    ENTITYOperatable::RemoveMeFromWorld(fromOwnThread);
}

void ENTITYVEXAGenericDoor::DropBox() {
    if (box) Collision::WorldCollisionMgr().Delete_MColObject(box);
    box = nullptr;
}

void ENTITYVEXAGenericDoor::SetCollisionBox(Collision::MColObject* b) {
    DropBox();
    box = b;
    if (box) {
        box->userKind = 1;
        box->userData = this;
    }
}

void ENTITYVEXAGenericDoor::ProcessMyMessages() {
    while (LookForMessage(MSG_OPEN_DOOR)) {
        int sender = -1;
        ReadMessageID(sender);
        StartOpening(sender);
    }
    ENTITYOperatable::ProcessMyMessages();
}

bool ENTITYVEXAGenericDoor::StartOpening(int) {
    if (state != DOOR_CLOSED) return false;
    state = DOOR_OPENING;
    swingStart = theWorld ? theWorld->gameTime : 0.0f;
    closedMatrix = matrix;
    return true;
}

void ENTITYVEXAGenericDoor::UpdateSwing() {
    if (state != DOOR_OPENING) return;
    const float now = theWorld ? theWorld->gameTime : swingStart + kSwingTime;
    swing = std::fmin(1.0f, std::fmax(0.0f, (now - swingStart) / kSwingTime));
    // A quarter turn about the vertical axis through the door's origin.
    const float a = swing * (MathLib::gPI * 0.5f);
    const float c = std::cos(a), s = std::sin(a);
    MathLib::Matrix m = closedMatrix;
    for (int r = 0; r < 3; ++r) {
        const MathLib::Vec4f v = closedMatrix.row[r];
        m.row[r] = MathLib::Vec4f{v.x * c - v.z * s, v.y, v.x * s + v.z * c, v.w};
    }
    matrix = m;
    if (swing >= 1.0f) {
        state = DOOR_OPEN;
        DropBox();
        if (theWorld && theWorld->GetMessageBoard())
            theWorld->WORLDRegisterWorldEvent(id, EVT_DOOR_OPENED, matrix.row[3].Xyz(), id, nullptr);
    }
}

void ENTITYVEXAGenericDoor::Run() {
    ENTITYOperatable::Run();
    UpdateSwing();
}

int ENTITYVEXAGenericDoor::Init() {
    return 1;
}

int ENTITYVEXAGenericDoor::Stand() {
    for (;;) {
        const int forced = SleepInState();
        if (forced >= 0) return forced;
    }
}

void ENTITYVEXAGenericDoor::Despatch(int s, bool isTrigger) {
    static int (ENTITYVEXAGenericDoor::*const kStates[])() = {
        &ENTITYVEXAGenericDoor::FlagScriptScheduleManager, &ENTITYVEXAGenericDoor::RunScript,
        &ENTITYVEXAGenericDoor::FlagScriptExecutionManager, &ENTITYVEXAGenericDoor::Init,
        &ENTITYVEXAGenericDoor::Stand};
    DespatchStates(this, s, isTrigger, kStates, -3);
}
