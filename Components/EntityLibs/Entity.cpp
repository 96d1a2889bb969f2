/*
 * Gives entities a working default for placement, model ownership, sight tests, child spawning and
 * mail. A spawn runs in order: SetUpSpawnBlock makes the one static block, the caller fills it,
 * Spawn stamps its type and passes it to the world, and FromSpawn reads the placement values back
 * in the same order. Map entities instead take model, class and matrix from a record in FromMap.
 * Mail goes into a queue made on first post, while the message last read sits in static fields of
 * MESSAGEPACKET that all entities share. The flag words carry state between these parts, such as
 * shadow settings that outlive a model.
 */
#include "Components/EntityLibs/Entity.h"

#include <cstring>

#include "Components/EntityLibs/Collisionable.h"
#include "Components/EntityLibs/ModelInstance.h"
#include "Components/Zuld/Zuld.h"
#include "core/DbgPrint.h"
#include "world/PersistData.h"
#include "world/WorldEntities.h"

// Shared by all entities, so two spawns can't be prepared at once: a second SetUpSpawnBlock
// discards the first block. Spawn itself does not free it.
SpawnData* Entity::EntitySpawnBlock = nullptr;

Entity::Entity()
    : mapIndex(0), id(0), parentId(0), classId(0), flagsA(0), flagsB(0), mailbox(nullptr), scale{1, 1, 1},
      matrix(MathLib::Matrix::_identity), model(nullptr), soundEmitter(nullptr) {
    flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
}

// A virtual call to DeleteModelModifiers from here would reach the empty base version, since the
// derived part is already destroyed. Derived modifiers have to go earlier, as in
// RemoveMeFromWorld.
Entity::~Entity() {
    Sound_Destroy();
    delete model;
    delete mailbox;
}

// ---- bones and model ----------------------------------------------------------

bool Entity::GetBoneWorldTransform(int bone, MathLib::Matrix& out) {
    if (!model) return false;
    // A bone the skeleton does not have (from a spawn block, say) is refused;
    // -1 is the model's own position.
    if (bone != -1 && model->GetNumBones() > 0 && !model->IsValidBone(bone)) {
        DbgPrint("ERROR: Entity %d: no bone %d in its skeleton of %d bones\n", id, bone, model->GetNumBones());
        return false;
    }
    out = model->GetModelSpaceMatrix(bone);
    return true;
}

// Unlike the index overload, a result of -1 here means the name was not found, not the model's own
// position. The axes also differ between the overloads because of the row exchange; the position
// row is the same.
bool Entity::GetBoneWorldTransform(const char* bone, MathLib::Matrix& out) {
    if (!model) return false;
    int index = model->FindNamedBoneMatrix(bone);
    if (index < 0) return false;
    MathLib::Matrix m = model->GetModelSpaceMatrix(index);
    // The bone's second and third axis rows are exchanged.
    out = MathLib::Matrix(m.row[0], m.row[2], m.row[1], m.row[3]);
    return true;
}

bool Entity::BoneSetTranslationModifier(int, const MathLib::Vec3f&) {
    return true;
}

// The old model is gone before the new one is tried, so a failed load returns false and leaves the
// entity with no model at all.
bool Entity::ENTITYLoadModel(const char* modelName, const char* instanceName) {
    // Remembered now because model is null by the time the instance name is chosen.
    const bool hadModel = model != nullptr;
    if (model) {
        DeleteModelModifiers();
        delete model;
        model = nullptr;
    }
    // A map entity that swaps its model without naming an instance keeps the instance name from
    // its map record. A first load skips this lookup.
    if ((flagsA & ENTITY_FROM_MAP) && hadModel && !instanceName) {
        WorldEntities* w = EntityWorld();
        WorldMapEntity* rec = w ? w->GetWorldMap().GetMapEntity(mapIndex) : nullptr;
        if (rec && rec->record) instanceName = rec->record->instanceName;
    }
    model = new ModelInstance(modelName, instanceName);
    if (ZULD::Skeleton* skeleton = model->GetSkeleton()) skeleton->owner = this;
    if (!model->renderable) {
        delete model;
        model = nullptr;
        return false;
    }
    // The shadow settings are kept in flagsB, so they are applied again to whichever model
    // replaces this one.
    if (flagsB & ENTITYB_RECEIVES_WORLD_SHADOW) model->ReceiveWorldShadow(true);
    if (flagsB & ENTITYB_CASTS_SHADOW) model->StencilCastingShadow(true);
    return true;
}

void Entity::SetIgnorePVS(bool on) {
    if (model && model->renderable) model->SetIgnorePVS(on);
}
void Entity::DoNotCastRealtimeShadows() {
    // Clearing the flag as well as the model's setting keeps a model loaded later from casting
    // again.
    flagsB &= ~ENTITYB_CASTS_SHADOW;
    if (model && model->renderable) model->StencilCastingShadow(false);
}
void Entity::MyBounds(MathLib::BBox3& out) const {
    const MathLib::Vec3f zero{0, 0, 0};
    out.min = out.max = out.centre = out.extents = zero;
    if (model) model->MyBounds(out);
}
int Entity::NumFootPoint() const {
    return model ? model->NumFootPoints() : 0;
}
// Without a model, out is left unchanged; NumFootPoint then gives 0, so a loop over the count does
// not get here.
void Entity::MyFootPoint(int n, MathLib::Vec3f& out) const {
    if (model) model->GetFootPoint(n, out);
}

// Writes out in both cases: false means it holds the entity's own position. The point goes through
// matrix, so scale is not applied.
bool Entity::MyTargetPoint(const char* name, MathLib::Vec3f& out) const {
    MathLib::Vec3f local;
    if (model && model->GetTargetPoint(local, name)) {
        out = matrix.TransformPoint(local);
        return true;
    }
    out = matrix.row[3].Xyz();
    return false;
}

namespace {
// Serves both bone overloads. The transform call is virtual, so a derived class that overrides it
// changes these positions too. On failure out keeps its old value.
template <class Bone> bool BonePosition(Entity& e, Bone bone, MathLib::Vec3f& out) {
    MathLib::Matrix m;
    if (!e.GetBoneWorldTransform(bone, m)) return false;
    out = m.row[3].Xyz();
    return true;
}
} // namespace

bool Entity::GetBoneWorldPos(int bone, MathLib::Vec3f& out) {
    return BonePosition(*this, bone, out);
}
bool Entity::GetBoneWorldPos(const char* bone, MathLib::Vec3f& out) {
    return BonePosition(*this, bone, out);
}

// ---- placement ----------------------------------------------------------------

namespace {
// The placement rotation of a spawn: Rz · Rx · Ry from angles in degrees,
// each built alone with the three-angle constructor.
MathLib::Matrix SpawnRotation(const MathLib::Vec3f& degrees) {
    const float toRadians = 0.017453292f;
    const MathLib::Vec4f origin{0, 0, 0, 1};
    MathLib::Matrix rx(degrees.x * toRadians, 0, 0, origin);
    MathLib::Matrix ry(0, degrees.y * toRadians, 0, origin);
    MathLib::Matrix rz(0, 0, degrees.z * toRadians, origin);
    // Rows hold the axes, so the leftmost factor acts first: a point is turned about z, then x,
    // then y. Changing the order changes the result when more than one angle is nonzero.
    return rz * rx * ry;
}

// Axes from rows 0-2 of `axes`, position p with w = 1.
void Place(MathLib::Matrix& m, const MathLib::Matrix& axes, const MathLib::Vec3f& p) {
    for (int i = 0; i < 3; ++i) m.row[i] = axes.row[i];
    m.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1};
}

// Leaves row 3 alone, so the entity keeps its position; a newly constructed one stays at the
// origin.
void IdentityAxes(MathLib::Matrix& m) {
    for (int i = 0; i < 3; ++i) m.row[i] = MathLib::Matrix::_identity.row[i];
}
} // namespace

void Entity::FromSpawn(int parent, SpawnData* block) {
    using MathLib::Matrix;
    using MathLib::Vec3f;
    parentId = parent;
    Entity* p = EntityFromWorld(parent);
    int type = block ? block->type : 0;
    // These types read p in the switch below. Falling back to type 0 keeps a null parent from
    // being dereferenced.
    if ((type == 1 || type == 2 || type == 4) && !p) {
        DbgPrint("ERROR: Entity %d: spawn of placement type %d without its parent %d; placed on identity axes\n", id,
                 type, parent);
        type = 0;
    }
    switch (type) {
    case 1:
        // Takes the parent's position as well as its axes, and reads nothing from the block.
        matrix = p->matrix;
        break;
    case 2:
    case 3: {
        // Both values come from the same sequential read, so they stay in separate statements:
        // position first, then angles.
        Vec3f pos = block->ReadSpawnBlockVECTOR();
        Matrix r = SpawnRotation(block->ReadSpawnBlockVECTOR());
        // Type 2 takes pos in the parent's space and turns the child relative to the parent; type
        // 3 takes both as world values. In type 2 the angles do not move the offset.
        if (type == 2)
            Place(matrix, r * p->matrix, p->matrix.TransformPoint(pos));
        else
            Place(matrix, r, pos);
        break;
    }
    case 4: {
        Vec3f pos = block->ReadSpawnBlockVECTOR();
        Vec3f rot = block->ReadSpawnBlockVECTOR();
        int bone = block->ReadSpawnBlockINT();
        Matrix m = Matrix::_identity;
        if (!p->GetBoneWorldTransform(bone, m)) {
            DbgPrint("ERROR: Entity %d: bone %d of parent %d not found; placed on identity axes\n", id, bone, parent);
            IdentityAxes(matrix);
            break;
        }
        // Here the angles turn the offset too, because pos goes through the combined matrix. With
        // a 90 degree turn about z, an offset of (1, 0, 0) lies along the turned x axis, where
        // type 2 would leave it along the parent's x axis.
        Matrix n = SpawnRotation(rot) * m;
        Place(matrix, n, n.TransformPoint(pos));
        break;
    }
    default:
        IdentityAxes(matrix);
        break;
    }
    mapIndex = -1;
    // An assignment, not an OR: flag bits set before this call are lost, so a derived class has to
    // add its own afterwards. FromMap keeps earlier bits.
    flagsA = ENTITY_SPAWNED;
}

void Entity::FromMap(PersistData* record, int index) {
    parentId = -1;
    mapIndex = index;
    flagsA |= ENTITY_FROM_MAP;
    if (!record) return;
    // The shadow flags must be set before the load, which reads them. They are taken from the
    // record only when it names a first model.
    if (record->modelName) {
        if (record->flags & 0x1) flagsB |= ENTITYB_RECEIVES_WORLD_SHADOW;
        if (record->flags & 0x4) flagsB |= ENTITYB_CASTS_SHADOW;
        ENTITYLoadModel(record->modelName, record->instanceName);
        // Set whether or not the load succeeded, so this bit does not prove that model is
        // non-null.
        flagsA |= ENTITY_MAP_MODEL;
    }
    // When the record names both models, this one replaces the first and inherits its shadow
    // flags.
    if (record->secondModelName) ENTITYLoadModel(record->secondModelName, record->instanceName);
    classId = record->classId;
    matrix = record->matrix;
}

void Entity::FromSpawn(SpawnData*) {}
void Entity::InitialiseEntityMembers() {}

void Entity::RemoveMeFromWorld(bool) {
    // Modifiers go while the model still exists. Nulling the pointer afterwards makes the
    // destructor's own delete harmless.
    if (model) DeleteModelModifiers();
    delete model;
    model = nullptr;
    Sound_Destroy();
    WorldEntities* w = EntityWorld();
    if (!w) return;
    // The world may delete this entity while removing it: what the map's
    // record needs is read first.
    const bool fromMap = (flagsA & ENTITY_FROM_MAP) != 0;
    const int index = mapIndex;
    w->WORLDRemoveEntityFromWorld(id);
    if (fromMap) w->GetWorldMap().RecordDeletionOfMapEntity(index);
}

void Entity::InfoNodeCallback(int) {}
void Entity::DeleteModelModifiers() {}
const MathLib::Matrix* Entity::GetMatrix() const {
    return &matrix;
}
void Entity::Run() {}
void Entity::UpdatePosition() {}
void Entity::PollWorldMessage() {}
void Entity::ProcessMyMessages() {}
int Entity::Message(int, void*) {
    return 0;
}

// Scales the three axis rows but not the position row, so the entity grows about its own origin.
// With scale (2, 1, 1), local point (1, 0, 0) lands two units from the position along the entity's
// x axis.
MathLib::Matrix Entity::GetRenderMatrix() const {
    MathLib::Matrix m = matrix;
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i) {
        m.row[i] = m.row[i] * s[i];
    }
    return m;
}

WorldSceneView* Entity::GetMyWorldSceneView() {
    WorldEntities* w = EntityWorld();
    return w ? w->GetSceneViewByEntity(this) : nullptr;
}

int Entity::MyAmountOfEditableSounds() const {
    return 0;
}
KAV::ISndResource* Entity::MySoundResource(int) const {
    return nullptr;
}
bool Entity::IAmInTriggerArea(const WorldMapInfoNode&) {
    return false;
}
void Entity::PreFirstPersonRender() {}
void Entity::PostFirstPersonRender() {}

// ---- lookups ------------------------------------------------------------------

bool Entity::RemoveEntityFromWorld(int id) {
    Entity* e = EntityFromWorld(id);
    if (!e) return false;
    // Just marks the entity: true means the request was recorded, and IsDependeeRemoved does not
    // report it until ENTITY_REMOVED is set.
    e->flagsA |= ENTITY_REMOVE_REQUEST;
    return true;
}

// An id that no longer resolves counts as removed, so a dependant need not tell the two cases
// apart.
bool Entity::IsDependeeRemoved(int id) {
    Entity* e = EntityFromWorld(id);
    return !e || (e->flagsA & ENTITY_REMOVED);
}

bool Entity::IsEntityAlive(int id) {
    Entity* e = EntityFromWorld(id);
    // An entity with ENTITY_NOT_ALIVE set may still be in the world: it is then neither alive here
    // nor removed in IsDependeeRemoved.
    return e && !(e->flagsA & (ENTITY_REMOVED | ENTITY_NOT_ALIVE));
}

bool Entity::StoppedByParent() {
    if (parentId == -1) return false;
    Entity* p = EntityFromWorld(parentId);
    // A parent that can't be found does not stop its children.
    return p && (p->flagsA & ENTITY_STOPS_CHILDREN);
}

// ---- line of sight ----------------------------------------------------------

bool Entity::EntityToEntityRayCastJob(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayFlags,
                                      unsigned short ignoredCollisionId, unsigned int classMask, Entity* target) {
    WorldEntities* w = EntityWorld();
    Entity* hit = nullptr;
    // True means a clear view: nothing was hit, or the first thing hit is the target. Without a
    // world the view also counts as clear. A hit that yields no entity blocks it.
    if (!w || !w->RayCast(from, to, rayFlags, ignoredCollisionId, classMask, &hit)) return true;
    return hit && hit == target;
}

bool Entity::EntityToEntityVisibility(int fromId, int toId, const LOSInfo* info) {
    Entity* source = EntityFromWorld(fromId);
    Entity* target = EntityFromWorld(toId);
    if (!source || !target) return false;
    MathLib::BBox3 targetBounds, sourceBounds;
    target->MyBounds(targetBounds);
    source->MyBounds(sourceBounds);
    // The eye offset is in the source's local space and is scaled and turned with it.
    MathLib::Vec3f eye = source->GetRenderMatrix().TransformPoint(info ? info->eyeOffset : sourceBounds.centre);
    unsigned short mask = info ? info->rayMask : 0xffff;
    MathLib::Vec3f aim = target->GetRenderMatrix().TransformPoint(targetBounds.centre);
    // A source with registered collision ignores its own objects.
    const unsigned short ignored = (source->flagsA & ENTITY_COLLISION_ON) && (source->flagsA & ENTITY_COLLISIONABLE)
                                       ? static_cast<ENTITYcollisionable*>(source)->collisionId
                                       : 0xffff;
    if (EntityToEntityRayCastJob(eye, aim, 9, ignored, mask, target)) return true;
    // Without info the side rays are on. Without a target model all four points would fall on the
    // centre already tried.
    if ((info && !info->sideRays) || !target->model) return false;
    const MathLib::Vec3f& lo = targetBounds.min;
    const MathLib::Vec3f& hi = targetBounds.max;
    const MathLib::Vec3f& c = targetBounds.centre;
    // Centres of the four x and y faces; the z faces are not tried. A box from (-1, -1, 0) to (1,
    // 1, 4) with centre (0, 0, 2) gives (-1, 0, 2), (1, 0, 2), (0, 1, 2) and (0, -1, 2). One clear
    // ray is enough.
    const MathLib::Vec3f sides[4] = {{lo.x, c.y, c.z}, {hi.x, c.y, c.z}, {c.x, hi.y, c.z}, {c.x, lo.y, c.z}};
    const MathLib::Matrix targetRender = target->GetRenderMatrix();
    for (const MathLib::Vec3f& p : sides)
        if (EntityToEntityRayCastJob(eye, targetRender.TransformPoint(p), 9, ignored, mask, target)) return true;
    return false;
}

// ---- spawning -----------------------------------------------------------------

bool Entity::SetUpSpawnBlock(int, SpawnFlagTypes type, int size) {
    DeleteSpawnBlock(); // a block left over from an unfinished spawn
    EntitySpawnBlock = new SpawnData;
    if (!EntitySpawnBlock) return false;
    if (size < 0) {
        DbgPrint("ERROR: Entity::SetUpSpawnBlock: negative size %d refused\n", size);
        return false;
    }
    // Adds room for the placement values to the caller's own bytes: 8 bytes with type 4 make 84,
    // with type 1 just 8. A total of 0 still leaves a block, which Spawn requires.
    int total = size + (type == 2 || type == 3 ? 72 : type == 4 ? 76 : 0);
    if (total == 0) return true;
    return EntitySpawnBlock->MakeSpawnData(total);
}

int Entity::Spawn(int cls, SpawnFlagTypes type, bool afterMe) {
    WorldEntities* w = EntityWorld();
    if (!EntitySpawnBlock) {
        DbgPrint("ERROR: Entity %d: spawn of class 0x%x without a spawn block refused\n", id, cls);
        return -1;
    }
    if (!w) return -1;
    // SetUpSpawnBlock used its type for sizing alone; this one decides what FromSpawn reads. The
    // two must match, or the reads won't fit the data.
    EntitySpawnBlock->type = type;
    int child = afterMe ? w->WORLDSpawnEntityAfterParent(cls, id, EntitySpawnBlock)
                        : w->WORLDSpawnEntity(cls, id, EntitySpawnBlock);
    if (Entity* c = EntityFromWorld(child)) {
        // A child of a cutscene overlay gets the right to run in cutscenes, not the overlay flag
        // itself.
        if (flagsB & (ENTITYB_CUTSCENE_OVERLAY | ENTITYB_RUNS_IN_CUTSCENES)) c->flagsB |= ENTITYB_RUNS_IN_CUTSCENES;
    }
    return child;
}

int Entity::SpawnEntity(int cls, SpawnFlagTypes type) {
    return Spawn(cls, type, false);
}
int Entity::SpawnEntityAfterMe(int cls, SpawnFlagTypes type) {
    return Spawn(cls, type, true);
}

void Entity::DeleteSpawnBlock() {
    delete EntitySpawnBlock;
    EntitySpawnBlock = nullptr;
}

// ---- mailbox ------------------------------------------------------------------

packet* Entity::BuildMessageBlock(int sender, int code, const MathLib::Vec3f& vector, int id, const void* supplement) {
    // Word 0 of a supplement is its length, and the data starts at word 1. A null supplement
    // counts as length 0.
    const int* supp = static_cast<const int*>(supplement);
    int s = supp ? supp[0] : 0;
    if (s < 0 || s > kMaxSupplementWords) {
        DbgPrint("ERROR: message 0x%x from %d: supplement of %d words refused\n", code, sender, s);
        return nullptr;
    }
    packet* block = MESSAGEPACKET::MAKEBLOCKMESSAGE(s + 6);
    if (!block) return nullptr;
    block[1] = code;
    block[2] = id;
    // Copies the float's bits unchanged; a plain assignment to an integer word would turn 1.5 into
    // 1.
    std::memcpy(&block[3], &vector.x, 4);
    std::memcpy(&block[4], &vector.y, 4);
    std::memcpy(&block[5], &vector.z, 4);
    block[6] = sender;
    // Data lands from word 7 on, after the sender. With a length of 3 and the end word in second
    // place, just block[7] is written.
    for (int i = 0; i < s; ++i) {
        if (static_cast<unsigned int>(supp[1 + i]) == kSupplementEndWord) break;
        block[7 + i] = supp[1 + i];
    }
    return block;
}

bool Entity::PostMessage(int sender, int code, MathLib::Vec3f vector, int msgId, void* supplement) {
    if (!mailbox) {
        mailbox = new MESSAGEPACKET(6, 50);
        if (!mailbox) return false;
    }
    packet* block = BuildMessageBlock(sender, code, vector, msgId, supplement);
    if (!block) return false;
    int r = mailbox->AddPacketMessage(block);
    if (r == 0) return true;
    // The flag limits the warning to one per full spell; reading or clearing mail resets it. Other
    // failure codes return false silently.
    if (r == 3 && !(flagsA & ENTITY_NOT_RECEIVING_MAIL)) {
        flagsA |= ENTITY_NOT_RECEIVING_MAIL;
        DbgPrint("WARNING: Entity %d: Message buffer was full, setting ENTITY_NOT_RECEIVING_MAIL.\n", id);
    }
    return false;
}

bool Entity::GetNextMessage() {
    if (!mailbox) return false;
    // Cleared even if the queue turns out empty, whereas the LookFor methods clear it only on a
    // match.
    flagsA &= ~ENTITY_NOT_RECEIVING_MAIL;
    return mailbox->ReadPacketMessage();
}

bool Entity::LookForMessage(int code) {
    if (!mailbox || !mailbox->ScanPacketMessage(code)) return false;
    flagsA &= ~ENTITY_NOT_RECEIVING_MAIL;
    return true;
}

bool Entity::LookForMessageOfType(int mask) {
    if (!mailbox || !mailbox->ScanPacketMessageForType(mask)) return false;
    flagsA &= ~ENTITY_NOT_RECEIVING_MAIL;
    return true;
}

// Code or mask 0 drops the whole queue, and the next PostMessage makes a new one. Otherwise the
// loop repeats until a scan fails, so it relies on a successful scan taking its message out.
template <class Match> void Entity::ClearMatching(int codeOrMask, Match remove) {
    if (!mailbox) return;
    if (codeOrMask == 0) {
        flagsA &= ~ENTITY_NOT_RECEIVING_MAIL;
        delete mailbox;
        mailbox = nullptr;
        return;
    }
    while (remove()) flagsA &= ~ENTITY_NOT_RECEIVING_MAIL;
}

void Entity::ClearMySpecificMessages(int code) {
    ClearMatching(code, [&] { return mailbox->ScanPacketMessage(code); });
}

void Entity::ClearMyMessagesOfType(int mask) {
    ClearMatching(mask, [&] { return mailbox->ScanPacketMessageForType(mask); });
}

void Entity::ReadMessageOP(int& v) const {
    // The value is static, so copy it before another entity reads its mail. Without a mailbox v
    // stays unchanged.
    if (mailbox) v = MESSAGEPACKET::ReadOP;
}
void Entity::ReadMessageID(int& v) const {
    if (mailbox) v = MESSAGEPACKET::ReadID;
}
void Entity::ReadMessageVector(MathLib::Vec3f& v) const {
    if (mailbox) v = MESSAGEPACKET::ReadVector;
}

bool Entity::ReadMessageSupplement(packet**) {
    return mailbox && MESSAGEPACKET::ReadMessageSupplement();
}
bool Entity::ReadSupplementINT(int& v) {
    return mailbox && MESSAGEPACKET::ReadSupplementINT(v);
}
bool Entity::ReadSupplementBOOL(bool& v) {
    return mailbox && MESSAGEPACKET::ReadSupplementBOOL(v);
}
bool Entity::ReadSupplementFLOAT(float& v) {
    return mailbox && MESSAGEPACKET::ReadSupplementFLOAT(v);
}
bool Entity::ReadSupplementVECTOR(MathLib::Vec3f& v) {
    return mailbox && MESSAGEPACKET::ReadSupplementVECTOR(v);
}

// The builders construct and destroy a temporary queue around the static
// operation, which drops a pending supplement copy as the senders expect.
bool Entity::OpenMessageData(packet** out, int s) {
    MESSAGEPACKET temp;
    return MESSAGEPACKET::OpenMessageData(out, s);
}
bool Entity::AddMessagePacketBlockINT(int v) {
    MESSAGEPACKET temp;
    return MESSAGEPACKET::AddMessagePacketBlockINT(v);
}
bool Entity::AddMessagePacketBlockFLOAT(float v) {
    MESSAGEPACKET temp;
    return MESSAGEPACKET::AddMessagePacketBlockFLOAT(v);
}
bool Entity::AddMessagePacketBlockBOOL(bool v) {
    MESSAGEPACKET temp;
    return MESSAGEPACKET::AddMessagePacketBlockBOOL(v);
}
bool Entity::AddMessagePacketBlockVECTOR(const MathLib::Vec3f& v) {
    MESSAGEPACKET temp;
    return MESSAGEPACKET::AddMessagePacketBlockVECTOR(v);
}
void Entity::CloseMessageData(packet* supplement) {
    // Built before the null test, so a null supplement still triggers the temporary queue's
    // effect.
    MESSAGEPACKET temp;
    if (supplement) MESSAGEPACKET::CloseMessageData(supplement);
}
