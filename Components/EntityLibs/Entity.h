// The root class of every game object (a strat): the words every entity
// carries, the fixed virtual interface the world drives, placement from a
// spawn block or a map record, spawning children, and the mailbox.
#pragma once

#include "Components/MathLib/MathLib"
#include "Components/EntityLibs/EntityMemory.h"
#include "Components/EntityLibs/MessagePacket.h"
#include "Components/EntityLibs/SpawnData.h"

class ModelInstance;
class IEntitySoundEmitter;
class PersistData;
class WorldMapInfoNode;
class WorldSceneView;
namespace KAV {
class ISndResource;
class ISndVoice;
} // namespace KAV

// First flag word (flag word A).
enum : unsigned int {
    ENTITY_REMOVE_REQUEST = 0x1,
    ENTITY_IN_WORLD = 0x2,
    ENTITY_SKIP_IN_GROUP_SEARCH = 0x4,
    ENTITY_NOT_RECEIVING_MAIL = 0x8,
    ENTITY_SENTIENT = 0x10,
    ENTITY_HUMANOID = 0x40,
    ENTITY_COLLIDED = 0x80,
    ENTITY_INVISIBLE = 0x100,
    ENTITY_SPAWNED = 0x400,
    ENTITY_COLLISION_ON = 0x800,
    ENTITY_FROM_MAP = 0x1000,
    ENTITY_REMOVED = 0x8000,
    ENTITY_NOT_ALIVE = 0x10000,
    ENTITY_MAP_MODEL = 0x20000,
    ENTITY_STOPS_CHILDREN = 0x40000,
    ENTITY_SELECTION_PENDING = 0x1000000, // set on the target by the requester before its request
    ENTITY_ACTIVATED = 0x10000000,
    ENTITY_SIGNALLING = 0x80000000u,
    ENTITY_SCRIPT_RUNNING = 0x40000000,
};

// Second flag word (flag word B).
enum : unsigned int {
    ENTITYB_RECEIVES_WORLD_SHADOW = 0x2,
    ENTITYB_CASTS_SHADOW = 0x10,
    ENTITYB_RUNS_IN_CUTSCENES = 0x400,
    ENTITYB_HAS_SCENE_VIEW = 0x2000,
    ENTITYB_CUTSCENE_OVERLAY = 0x4000,
    ENTITYB_RUNS_WHEN_RESTRICTED = 0x20000,
    ENTITYB_FROZEN = 0x40000,
};

struct LOSInfo {
    unsigned short rayMask;
    MathLib::Vec3f eyeOffset;
    unsigned char sideRays;
};

class Entity : public EntityPoolAllocated {
public:
    Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // The virtual interface, in its fixed order.
    ~Entity() override;
    virtual bool GetBoneWorldTransform(int bone, MathLib::Matrix& out);
    virtual bool GetBoneWorldTransform(const char* bone, MathLib::Matrix& out);
    virtual bool BoneSetTranslationModifier(int bone, const MathLib::Vec3f& v);
    virtual void FromSpawn(int parentId, SpawnData* block);
    virtual void FromMap(PersistData* record, int mapIndex);
    virtual void FromSpawn(SpawnData* block);
    virtual void InitialiseEntityMembers();
    virtual void RemoveMeFromWorld(bool fromOwnBehaviour);
    virtual void InfoNodeCallback(int);
    virtual bool ENTITYLoadModel(const char* model, const char* instanceName);
    virtual void DeleteModelModifiers();
    virtual const MathLib::Matrix* GetMatrix() const;
    virtual void Run();
    virtual void UpdatePosition();
    virtual void PollWorldMessage();
    virtual void ProcessMyMessages();
    virtual int Message(int, void*);
    virtual MathLib::Matrix GetRenderMatrix() const;
    virtual WorldSceneView* GetMyWorldSceneView();
    virtual int MyAmountOfEditableSounds() const;
    virtual KAV::ISndResource* MySoundResource(int) const;
    virtual bool IAmInTriggerArea(const WorldMapInfoNode&);
    virtual void PreFirstPersonRender();
    virtual void PostFirstPersonRender();

    // World lookups by id.
    static bool RemoveEntityFromWorld(int id);
    static bool IsDependeeRemoved(int id);
    static bool IsEntityAlive(int id);
    bool StoppedByParent();

    // Line of sight from one entity to another: a ray from the eye to the
    // target's centre (without a model, bounds are an all-zero box, so the
    // centre is the position).
    static bool EntityToEntityVisibility(int fromId, int toId, const LOSInfo* info);
    static bool EntityToEntityRayCastJob(const MathLib::Vec3f& from, const MathLib::Vec3f& to, unsigned short rayFlags,
                                         unsigned short ignoredCollisionId, unsigned int classMask, Entity* target);

    // Spawning children through the one shared spawn block.
    static bool SetUpSpawnBlock(int, SpawnFlagTypes type, int size);
    int SpawnEntity(int classId, SpawnFlagTypes type);
    int SpawnEntityAfterMe(int classId, SpawnFlagTypes type);
    static void DeleteSpawnBlock();
    static SpawnData* EntitySpawnBlock;

    // Model-side queries; without a model they give the documented defaults.
    void SetIgnorePVS(bool);
    void DoNotCastRealtimeShadows();
    void MyBounds(MathLib::BBox3& out) const;
    int NumFootPoint() const;
    void MyFootPoint(int n, MathLib::Vec3f& out) const;
    bool MyTargetPoint(const char* name, MathLib::Vec3f& out) const;
    bool GetBoneWorldPos(int bone, MathLib::Vec3f& out);
    bool GetBoneWorldPos(const char* bone, MathLib::Vec3f& out);

    // Sound: the entity's emitter, made on first use (EntitySound.cpp).
    void Sound_Init();
    void Sound_EnsureSoundEmitterAllocated();
    void Sound_Destroy();
    void Sound_Update(float frameTime);
    KAV::ISndVoice* Sound_Play(KAV::ISndResource* sound, bool* finished);
    KAV::ISndVoice* Sound_PlayWithVolume(KAV::ISndResource* sound, float volume, bool* finished,
                                         unsigned short priority);
    KAV::ISndVoice* Sound_PlayWithVolumeFromBone(KAV::ISndResource* sound, float volume, int bone, bool* finished,
                                                 unsigned short priority);
    KAV::ISndVoice* Sound_PlayWithVolumeFromNamedBone(KAV::ISndResource* sound, float volume, const char* bone,
                                                      bool* finished);
    void Sound_SetRange(float nearRange, float farRange);
    void Sound_SetVoiceLimit(int limit, bool shareWithParent, KAV::ISndResource* sound, bool steal);
    static KAV::ISndResource* Sound_Load(const char* name);
    void Sound_Stop(KAV::ISndResource* sound);
    void Sound_StopAll();
    bool Sound_IsPlaying(KAV::ISndResource* sound);
    bool Sound_IsPlayingAnyNonLooped();

    // Mailbox.
    bool PostMessage(int sender, int code, MathLib::Vec3f vector, int id, void* supplement);
    bool GetNextMessage();
    bool LookForMessage(int code);
    bool LookForMessageOfType(int mask);
    void ClearMySpecificMessages(int code);
    void ClearMyMessagesOfType(int mask);
    void ReadMessageOP(int& v) const;
    void ReadMessageID(int& v) const;
    void ReadMessageVector(MathLib::Vec3f& v) const;
    bool ReadMessageSupplement(packet**);
    bool ReadSupplementINT(int& v);
    bool ReadSupplementBOOL(bool& v);
    bool ReadSupplementFLOAT(float& v);
    bool ReadSupplementVECTOR(MathLib::Vec3f& v);
    bool OpenMessageData(packet** out, int s);
    bool AddMessagePacketBlockINT(int v);
    bool AddMessagePacketBlockFLOAT(float v);
    bool AddMessagePacketBlockBOOL(bool v);
    bool AddMessagePacketBlockVECTOR(const MathLib::Vec3f& v);
    void CloseMessageData(packet* supplement);

    // Builds a message block: code, id, vector, sender and at most s
    // supplement words (stopping at the end word). Null when memory is short
    // or the supplement's length is negative or above what a reader can hold.
    static packet* BuildMessageBlock(int sender, int code, const MathLib::Vec3f& vector, int id,
                                     const void* supplement);

    int mapIndex;
    int id;
    int parentId;
    int classId;
    unsigned int flagsA;
    unsigned int flagsB;
    MESSAGEPACKET* mailbox;
    MathLib::Vec3f scale;
    MathLib::Matrix matrix;
    ModelInstance* model;
    IEntitySoundEmitter* soundEmitter;

private:
    int Spawn(int classId, SpawnFlagTypes type, bool afterMe);
    template <class Match> void ClearMatching(int codeOrMask, Match match);
};
