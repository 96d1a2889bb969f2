// Global sounds and the game world's sound set-up.
#include "world/GlobalSound.h"

#include <set>
#include <string>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "audio/Common/SndResource.h"
#include "backend/display.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/host/GameWarnings.h"
#include "world/AudioAdapters.h"
#include "world/World.h"

// Set by the constructor and cleared by the destructor, so it is null whenever no global sound
// object is registered.
GlobalSound* GlobalSound::_instance = nullptr;

namespace {
// Each row is a short name, which becomes the key in the table, and the path handed to LoadSound.
const char* const kBuiltIn[3][2] = {
    {"Select", "Sfx\\Front-end\\Select.wav"},
    {"Back", "Sfx\\Front-end\\Back.wav"},
    {"Scroll", "Sfx\\Front-end\\Scroll.wav"},
};

// The names of the sounds said to be missing (never destroyed: a sound may
// be asked for while the program ends).
std::set<std::string>& MissingSoundsSaid() {
    static auto* said = new std::set<std::string>;
    return *said;
}
} // namespace

IGlobalSound* IGlobalSound::Create() {
    return GlobalSound::GetInstance();
}

void IGlobalSound::Play(const char* name, float volume) {
    GlobalSound::GetInstance()->Trigger(name, volume);
}

// Builds the object on first use. Without a world or its audio the emitter is null, and the object
// is still kept: Trigger then returns at once, and a later call does not try for an emitter until
// the object has been deleted.
GlobalSound* GlobalSound::GetInstance() {
    if (!_instance) {
        IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
        KAV::ISndEmitter* e = audio ? audio->CreateEmitter("Global", 1, 0) : nullptr;
        _instance = new GlobalSound(e, nullptr);
    }
    return _instance;
}

GlobalSound::GlobalSound(KAV::ISndEmitter* e, KAV::ISndResource*) : emitter(e) {
    _instance = this;
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (files) {
        files->OpenWAD("SoundGlobals.lst", Vorn::kResourceFile, Vorn::kOpenWadWithPackage);
        if (!files->LastPackageLoaded())
            platform::Report(platform::LineKind::MissingData,
                             "audio: package SoundGlobals.lst.qib did not load: the game runs without the sounds "
                             "every level shares\n");
    }
    IWorldAudio* audio = theWorld ? theWorld->GetWorldAudio() : nullptr;
    // The sounds are loaded between OpenWAD and CloseWAD, so the shared package is still open when
    // their paths are looked up. Without world audio the table stays empty and Trigger finds
    // nothing to play.
    if (audio)
        for (const auto& row : kBuiltIn) table[row[0]] = audio->LoadSound(row[1], 0);
    if (files) files->CloseWAD();
}

GlobalSound::~GlobalSound() {
    // The constructor lets a newer object take over the pointer, so an older one must not clear it
    // when it goes.
    if (_instance == this) _instance = nullptr;
    if (emitter) {
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        emitter->Release();
        emitter = nullptr;
    }
    table.clear();
}

void GlobalSound::Trigger(const char* name, float volume) {
    if (!emitter) return;
    if (!name) {
        emitter->Stop(static_cast<KAV::ISndResource*>(nullptr), 0);
        return;
    }
    // The lookup adds a null entry for an unknown name, so a name outside the table and a sound
    // that failed to load both end at the next test, in silence.
    KAV::ISndResource*& sound = table[name];
    if (!sound) return;
    // Volume belongs to the voice just started, so it can only be set once Play has returned one.
    if (KAV::ISndVoice* voice = emitter->Play(sound)) voice->Set(KAV::VOICECMD_VOLUME, &volume);
}

void BrondelsWorld::SoundInit() {
    // An existing sound system is kept with its callbacks. If creation fails below, the pointer
    // stays null and a later call starts again from here.
    if (theSndSystem) return;
    KAV::ISndSystem::_INTERFACE_DESC desc;
    desc.timer = &kavGameTimer;
    desc.fileManager = &bfs;
    desc.buffers2 = 44;
    desc.buffers4 = 60;
    desc.streams = 4;
    desc.spare = 128;
    theSndSystem = KAV::ISndSystem::GetInstance(&desc);
    if (!theSndSystem) return;
    // A sound the game asks for by name that no package holds is missing
    // data: the sound log names each request, the check hears each name
    // once while this sound system lives, with the level that asked first.
    MissingSoundsSaid().clear();
    KAV::gResourceReport.missing = [](const char* name) {
        // The insertion doubles as the test: it succeeds only for a name not yet in the set, so a
        // sound asked for ten times gives one line.
        if (!MissingSoundsSaid().insert(name).second) return;
        const char* level = theWorld ? theWorld->GetLevelName() : nullptr;
        platform::Report(platform::LineKind::MissingData, "audio: level %s: no package holds the sound %s\n",
                         level && *level ? level : "(none)", name);
    };
    if (auto* manager = static_cast<KAV::ISndRsrcManager*>(theSndSystem->GetInterface(KAV::IID_ISndResource)))
        manager->InstallCallback(&kavRsrcCallback);
    auto* driver = static_cast<KAV::ISndDriver*>(theSndSystem->GetInterface(KAV::IID_ISndDriver));
    if (driver) driver->DownloadImage(nullptr);
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (files) {
        if (Vorn::IWad* wad = files->OpenWAD("SoundDummy.lst", Vorn::kResourceFile, Vorn::kOpenWadWithPackage)) {
            RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
            wad->RegisterResources(theVorn, resources ? resources->GetDefaultResourcePool() : nullptr, false);
        }
        files->CloseWAD();
    }
    auto* driver3d = driver ? static_cast<KAV::ISndDriver3D*>(driver->GetInterface(KAV::IID_ISndDriver3D)) : nullptr;
    if (driver3d) driver3d->SetDistanceFactor(0.01f);
    if (IWorldAudio* audio = GetWorldAudio()) audio->CreatePlayer("Game3D");
}

void BrondelsWorld::SoundReset(bool full) {
    // Peek is used because GetInstance would make an object just to delete it. The destructor
    // clears the pointer, so the next GetInstance builds a new object with a new emitter. Deleting
    // null does nothing.
    if (full) delete GlobalSound::Peek();
    World::SoundReset(false);
}
