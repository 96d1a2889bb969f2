// The speech-recognition wrapper over the speech kit.
#include "game/player/PS2VoiceRec.h"

#include <cstdio>
#include <cstdlib>

#include "Vorn/FileManager.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "platform/ee/gsapi.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// The row number is the language argument of LoadData. The suffix goes into the context and
// grammar file names, so a new row needs matching files as well as a model.
const VoiceRecLanguage g_VoiceRecLanguages[6] = {
    {"ps2vr\\asr16v220_eng200_float_4b.lng.bin", "e"}, {"ps2vr\\asr16v220_enu300_float_4b.lng.bin", "a"},
    {"ps2vr\\asr16v220_frf200_float_4b.lng.bin", "f"}, {"ps2vr\\asr16v220_ged300_float_4b.lng.bin", "g"},
    {"ps2vr\\asr16v220_spe300_float_4b.lng.bin", "s"}, {"ps2vr\\asr16v220_iti300_float_4b.lng.bin", "i"},
};

// LoadData and Recognize both apply row 1: engine mode 1, parameter 1 at 0 and parameter 0 at 1.
const VoiceRecMode g_VoiceRecModes[4] = {
    {"Push-To-Talk", 1, 0, 0},
    {"Automatic Stop", 1, 0, 1},
    {"Open Microphone", 1, 1, 1},
    {"Continuous", 2, 1, 1},
};

// The values are bit sets, 1, 2 and 4 added together: 3 is male plus female and 7 is all three.
// The row number differs from the value, as row 6 holds 7.
const VoiceRecGender g_VoiceRecGenders[7] = {
    {1, "MALE"}, {2, "FEMALE"}, {4, "CHILD"}, {3, "MALE + FEMALE"}, {5, "MALE + CHILD"}, {6, "FEMALE + CHILD"},
    {7, "MALE + FEMALE + CHILD"},
};

// A row number in g_VoiceRecModes, as g_GenderId is one in g_VoiceRecGenders; neither is the value
// the engine receives.
int g_RecoMode = 1;
int g_GenderId = 6;
// Zero means that no engine is open, and LoadData relies on this to decide whether to shut one
// down.
int g_hEngine = 0;
// These three buffers come from malloc. Each is freed by the next load into the same pointer or by
// the reset.
void* g_pLngData = nullptr;
void* g_pCtxData = nullptr;
void* g_pGcdData = nullptr;
// Set only while LoadData runs, since it points at a loader on that function's stack.
IFileLoader* g_FileLoader = nullptr;
// Set by every result, with or without a phrase; Recognize answers it by stopping the engine, and
// cbNotify clears it on type 3.
int gs_bGotSpeech = 0;
int gs_bStartRecognition = 0;
std::uint8_t gs_bGotAction = 0;
int gs_nAction = 0;
std::uint16_t gs_nConfidence = 0;
int bIsRecognizing = 0;

namespace {

Vorn::IFileManager* g_VoiceRecFilesOverride = nullptr;

bool VoiceRecTrace() { return platform::TraceOn("voice"); }

Vorn::IFileManager* VoiceRecFiles() {
    if (g_VoiceRecFilesOverride) return g_VoiceRecFilesOverride;
    return theVorn ? theVorn->GetFileManager() : nullptr;
}

} // namespace

int FileLoader::LoadFile(char const* name, void** buffer) {
    if (!buffer) return -1;
    // The old buffer goes first, so each later failure leaves the caller with null. The pointer
    // passed in must therefore be null or come from malloc.
    std::free(*buffer);
    *buffer = nullptr;
    Vorn::IFileManager* files = VoiceRecFiles();
    Vorn::IFile* file = files && name ? files->OpenFile(name, Vorn::kResourceFile) : nullptr;
    if (!file) return -1;
    unsigned char header[4];
    if (!file->Read(header, 4)) {
        platform::ConsoleError("voice rec: %s has no byte count\n", name);
        delete file;
        return -1;
    }
    // The bytes are widened to unsigned before shifting, so a high top byte cannot overflow a
    // signed int. Bytes 0x10, 0x02, 0, 0 give 16 + 512 = 528.
    const std::int32_t count = static_cast<std::int32_t>(static_cast<std::uint32_t>(header[0]) |
                                                         static_cast<std::uint32_t>(header[1]) << 8 |
                                                         static_cast<std::uint32_t>(header[2]) << 16 |
                                                         static_cast<std::uint32_t>(header[3]) << 24);
    // A 532-byte file can hold at most 528 bytes after its count, so a count of 529 is refused.
    // Testing for fewer than 4 bytes first keeps the unsigned subtraction from wrapping to a huge
    // limit.
    const unsigned size = file->GetSize();
    // The count is checked against what the file holds: a negative or
    // oversized count would allocate or read past the file.
    if (count < 0 || size < 4 || static_cast<std::uint32_t>(count) > size - 4) {
        platform::ConsoleError("voice rec: %s gives %d bytes but holds %u\n", name, count, size >= 4 ? size - 4 : 0);
        delete file;
        return -1;
    }
    // One zero byte after the bytes marks their end for the kit.
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(count) + 1));
    // A count of 0 skips the read and succeeds with a buffer that holds just the end byte.
    if (!bytes || (count > 0 && !file->Read(bytes, count))) {
        platform::ConsoleError("voice rec: %s could not be read\n", name);
        std::free(bytes);
        delete file;
        return -1;
    }
    bytes[count] = 0;
    delete file;
    *buffer = bytes;
    return count;
}

int LoadFile(char const* name, void** buffer) {
    if (!g_FileLoader) return -1;
    return g_FileLoader->LoadFile(name, buffer);
}

// Replaces the whole recognition setup: any running engine is shut down before its buffers are
// freed and reloaded. The archive stays open across all three file loads.
void LoadData(char const* name, int language) {
    // A language outside the table loads the first.
    const VoiceRecLanguage& lang = g_VoiceRecLanguages[language >= 0 && language < 6 ? language : 0];
    const VoiceRecMode& mode = g_VoiceRecModes[1];
    // 1.
    Vorn::IFileManager* files = VoiceRecFiles();
    if (files) files->OpenWAD("ps2voicerec.lst", Vorn::kResourceFile, Vorn::kOpenWadNoPackage);
    FileLoader loader;
    g_FileLoader = &loader;
    // 2.
    if (g_hEngine) {
        // The engine is stopped and closed before its language is unloaded. Clearing the flags
        // keeps a phrase heard under the old setup from being delivered under the new one.
        gsapi_EngineStop(g_hEngine);
        gsapi_EngineClose(g_hEngine);
        gsapi_LanguageUnLoad();
        gs_bStartRecognition = 0;
        gs_bGotAction = 0;
        gs_bGotSpeech = 0;
        gs_nAction = 0;
        bIsRecognizing = 0;
        g_hEngine = 0;
    }
    // 3.
    LoadFile(lang.modelFile, &g_pLngData);
    // Each call runs only if the one before returned 0 or more, so the mode is set only on an open
    // engine with its callback in place.
    if (gsapi_LanguageLoadBuffer(g_pLngData, 0) >= 0 && gsapi_EngineOpen(0, &g_hEngine) >= 0 &&
        gsapi_NotifySetCallback(g_hEngine, cbNotify, nullptr) >= 0)
        gsapi_EngineSetMode(g_hEngine, mode.engineMode);
    // 4.
    char path[128];
    // With the name "cmd" and language 2 this gives ps2vr\cmdf.ctx.bin.
    std::snprintf(path, sizeof path, "ps2vr\\%s%s.ctx.bin", name, lang.suffix);
    // An empty context (0 bytes) is refused like an unreadable one (-1), and the grammar is then
    // not loaded.
    if (LoadFile(path, &g_pCtxData) < 1) {
        scePrintf("Failed to load the context file in voice rec.\n");
    } else {
        // 5.
        std::snprintf(path, sizeof path, "ps2vr\\%s%s.gcd.bin", name, lang.suffix);
        LoadFile(path, &g_pGcdData);
        if (gsapi_EngineSetImmediateContext(g_hEngine, g_pCtxData, g_pGcdData, 0) >= 0 &&
            gsapi_EngineSetParam(g_hEngine, 1, mode.param1) >= 0 && gsapi_EngineSetParam(g_hEngine, 0, mode.param0) >= 0)
            gsapi_EngineSetParam(g_hEngine, 8, g_VoiceRecGenders[g_GenderId].value);
    }
    // 6.
    g_FileLoader = nullptr;
    if (files) files->CloseWAD();
}

// Only stores the result; Run hands it on later. The confidence is little-endian in bytes 6 and 7,
// so 0x58, 0x1B gives 7000. A shorter result counts as 0, which Run drops.
void cbResult(void*, unsigned action, const unsigned char* result, unsigned size) {
    if (action != 0) {
        gs_bGotAction = 1;
        gs_nAction = static_cast<int>(action);
        gs_nConfidence = result && size >= 8 ? static_cast<std::uint16_t>(result[6] | result[7] << 8) : 0;
    }
    gs_bGotSpeech = 1;
}

// Keeps bIsRecognizing in step with what the kit reports: Recognize asks for starts and stops but
// leaves the flag alone.
void cbNotify(void*, int type, unsigned, unsigned) {
    if (type == 2) {
        bIsRecognizing = 1;
    } else if (type == 3) {
        bIsRecognizing = 0;
        gs_bGotSpeech = 0;
    }
}

void Recognize() {
    // 1.
    if (gs_bGotSpeech && bIsRecognizing) gsapi_EngineStop(g_hEngine);
    // 2.
    if (gs_bStartRecognition) {
        // The request is used up even when the engine is already recognizing, so it does not cause
        // another start later.
        gs_bStartRecognition = 0;
        if (!bIsRecognizing) gsapi_EngineStart(g_hEngine);
    }
    // 3.
    if (g_RecoMode != 1) {
        g_RecoMode = 1;
        const VoiceRecMode& mode = g_VoiceRecModes[1];
        // The engine is stopped before its mode changes. Row 1 has engine mode 1, so it then waits
        // for the next start request.
        gsapi_EngineStop(g_hEngine);
        if (gsapi_EngineSetMode(g_hEngine, mode.engineMode) >= 0 && gsapi_EngineSetParam(g_hEngine, 1, mode.param1) >= 0 &&
            gsapi_EngineSetParam(g_hEngine, 0, mode.param0) >= 0 && mode.engineMode == 2)
            gsapi_EngineStart(g_hEngine);
    }
    // 4.
    if (g_GenderId != 6) {
        g_GenderId = 6;
        // The 7 is the value in row 6 of g_VoiceRecGenders.
        gsapi_EngineSetParam(g_hEngine, 8, 7);
    }
}

PS2VoiceRec::~PS2VoiceRec() {
    gsapi_EngineClose(g_hEngine);
    gsapi_Close();
}

bool PS2VoiceRec::Initialize(char const* name, int language) {
    // The result callback is registered before LoadData opens an engine that could deliver
    // results.
    gsapi_Init(cbResult, nullptr);
    char version[100];
    version[0] = '\0';
    gsapi_GetVersion(version, sizeof version);
    scePrintf("%s\n", version);
    LoadData(name, language);
    return true;
}

void PS2VoiceRec::SetLanguage(char const* name, int language) { LoadData(name, language); }

int PS2VoiceRec::PushToTalk(int) {
    // Only leaves a request; the engine is started by Recognize in the next Run.
    gs_bStartRecognition = 1;
    return 1;
}

bool PS2VoiceRec::IsActive(int) { return bIsRecognizing == 1; }

bool PS2VoiceRec::IsDeviceAvailable(int device) { return device == 0; }

void PS2VoiceRec::Run() {
    // 1.
    Recognize();
    // 2.
    if (gs_bGotAction) {
        // Cleared before the phrase is handed on, so each stored phrase is delivered once at most.
        gs_bGotAction = 0;
        if (gs_nConfidence > 5000) {
            // Confidence above 5000 is scaled by 0.02 with a floor of 20: 5500 gives 10 and is
            // raised to 20, 7000 gives 40 and 10000 gives 100. There is no upper limit.
            float value = static_cast<float>(gs_nConfidence - 5000) * 0.02f;
            if (value < 20.0f) value = 20.0f;
            if (VoiceRecTrace())
                platform::ConsolePrintf(0, "voice: phrase %d, confidence %u passed\n", gs_nAction, gs_nConfidence);
            ReceiveVoiceCommand(0, gs_nAction, value);
        } else if (VoiceRecTrace()) {
            platform::ConsolePrintf(0, "voice: phrase %d, confidence %u dropped\n", gs_nAction, gs_nConfidence);
        }
    }
    // 3.
    gsapi_ExecServer(0);
}

void PS2VoiceRecResetState() {
    std::free(g_pLngData);
    std::free(g_pCtxData);
    std::free(g_pGcdData);
    // Nulling the pointers keeps the next LoadFile from freeing the same buffers again. The file
    // manager override is left as it was.
    g_pLngData = g_pCtxData = g_pGcdData = nullptr;
    g_RecoMode = 1;
    g_GenderId = 6;
    g_hEngine = 0;
    g_FileLoader = nullptr;
    gs_bGotSpeech = 0;
    gs_bStartRecognition = 0;
    gs_bGotAction = 0;
    gs_nAction = 0;
    gs_nConfidence = 0;
    bIsRecognizing = 0;
}

// The pointer is only borrowed, so the manager must outlive its use here or be replaced with null
// first.
void PS2VoiceRecSetFiles(Vorn::IFileManager* files) { g_VoiceRecFilesOverride = files; }
