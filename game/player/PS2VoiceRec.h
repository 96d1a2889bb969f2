// The speech-recognition wrapper: loads a language model and the game's
// recognition context and grammar into the speech kit, starts one engine when
// a player wants to talk and hands each recognised phrase with its
// confidence to the voice-command layer derived from it.
#pragma once

#include <cstdint>

// Reads one speech file into a buffer the module owns.
class IFileLoader {
public:
    virtual ~IFileLoader() {}
    // Frees what the buffer held and reads the file: its byte count, or -1
    // (buffer null) when it cannot be read.
    virtual int LoadFile(char const* name, void** buffer) = 0;
};

// Reads through the renderer's file manager from the current archive. A file
// is a 32-bit little-endian byte count followed by that many bytes; the buffer
// holds the bytes and one zero byte after them.
class FileLoader : public IFileLoader {
public:
    int LoadFile(char const* name, void** buffer) override;
};

class PS2VoiceRec {
public:
    virtual ~PS2VoiceRec();
    virtual bool Initialize(char const* name, int language);
    virtual void Run();
    virtual void ReceiveVoiceCommand(int device, int phrase, float confidence) = 0;
    virtual int PushToTalk(int device);
    virtual void SetLanguage(char const* name, int language);
    virtual bool IsActive(int device);
    virtual bool IsDeviceAvailable(int device);
};

// The language models, one per voice language, and their file suffixes.
struct VoiceRecLanguage {
    const char* modelFile;
    const char* suffix;
};
extern const VoiceRecLanguage g_VoiceRecLanguages[6];
// Recognition modes {name, engine mode, parameter 1, parameter 0}.
struct VoiceRecMode {
    const char* name;
    int engineMode;
    int param1;
    int param0;
};
extern const VoiceRecMode g_VoiceRecModes[4];
// Speaker kinds {value, name}.
struct VoiceRecGender {
    int value;
    const char* name;
};
extern const VoiceRecGender g_VoiceRecGenders[7];

// The module's state.
extern int g_RecoMode;
extern int g_GenderId;
extern int g_hEngine;
extern void* g_pLngData;
extern void* g_pCtxData;
extern void* g_pGcdData;
extern IFileLoader* g_FileLoader;
extern int gs_bGotSpeech;
extern int gs_bStartRecognition;
extern std::uint8_t gs_bGotAction;
extern int gs_nAction;
extern std::uint16_t gs_nConfidence;
extern int bIsRecognizing;

void LoadData(char const* name, int language);
// The file's byte count, or -1 without a loader or file.
int LoadFile(char const* name, void** buffer);
void Recognize();
void cbNotify(void* user, int type, unsigned a, unsigned b);
void cbResult(void* user, unsigned action, const unsigned char* result, unsigned size);

// Tests: the module's state back to its start (buffers freed).
void PS2VoiceRecResetState();
// Tests: the file manager the loader reads through in place of the
// renderer's (null: the renderer's).
namespace Vorn {
class IFileManager;
}
void PS2VoiceRecSetFiles(Vorn::IFileManager* files);
