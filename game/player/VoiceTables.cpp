// The voice commands' tables: name texts, phrase texts and grammar words,
// shared by the six voice languages.
#include "game/player/VEXAVoiceRecognition.h"

// Indexed by VoiceCommand, so the ids must stay in enum order. They follow no even step
// (VOICE_MOVE, 8, has a lower id than VOICE_COMPLIANCE, 0), so an id cannot be worked out from the
// command number.
const unsigned int VoiceCommandNames[NUM_VOICE_COMMANDS] = {
    0x787473DC, 0x787473DA, 0x787473D5, 0x787473FE, 0x787473FC, 0x787473FA,
    0x787473F8, 0x787473F6, 0x78747220, 0x78747225, 0x78747227, 0x78747226,
    0x78747228, 0x7874723F, 0x7874723C, 0x7874723A, 0x78747239,
};

// Also in enum order. A list shorter than NUM_VOICE_COMMANDS would still compile and leave null
// pointers at the end.
const char* const VoiceCommandIdentifiers[NUM_VOICE_COMMANDS] = {
    "Compliance", "Team", "Tech", "Sniper", "FallIn", "EnterAndClear", "Cover", "Target", "Move",
    "Cancel", "Open", "PickLock", "Breach", "Operate", "Hack", "Restrain", "TakeDown",
};

// Phrase p's text id is 0x78746000 + p for the used phrasings, 0 for the others.
const unsigned int EnglishText[kVoicePhrases] = {
    0,
    0x78746001, 0x78746002, 0x78746003, 0x78746004, 0, // Compliance
    0x78746006, 0x78746007, 0x78746008, 0, 0, // Team
    0x7874600B, 0x7874600C, 0, 0, 0, // Tech
    0x78746010, 0x78746011, 0, 0, 0, // Sniper
    0x78746015, 0x78746016, 0x78746017, 0, 0, // FallIn
    0x7874601A, 0x7874601B, 0, 0, 0, // EnterAndClear
    0x7874601F, 0x78746020, 0, 0, 0, // Cover
    0x78746024, 0x78746025, 0, 0, 0, // Target
    0x78746029, 0x7874602A, 0x7874602B, 0, 0, // Move
    0x7874602E, 0x7874602F, 0, 0, 0, // Cancel
    0x78746033, 0, 0, 0, 0, // Open
    0x78746038, 0x78746039, 0, 0, 0, // PickLock
    0x7874603D, 0, 0, 0, 0, // Breach
    0x78746042, 0x78746043, 0, 0, 0, // Operate
    0x78746047, 0x78746048, 0, 0, 0, // Hack
    0x7874604C, 0x7874604D, 0x7874604E, 0, 0, // Restrain
    0x78746051, 0x78746052, 0x78746053, 0, 0, // TakeDown
};

// The word indices run on from command to command, 0 to 41 with no gap or repeat, which makes up
// the 42 of kVoiceGrammarWords. A word added in the middle shifts the indices after it. Word and
// phrasing counts may differ: Compliance has six words for four phrasings.
static const int EnglishWordIDs_Compliance[] = {0, 1, 2, 3, 4, 5};
static const int EnglishWordIDs_Team[] = {6, 7, 8};
static const int EnglishWordIDs_Tech[] = {9, 10};
static const int EnglishWordIDs_Sniper[] = {11, 12};
static const int EnglishWordIDs_FallIn[] = {13, 14, 15};
static const int EnglishWordIDs_EnterAndClear[] = {16, 17};
static const int EnglishWordIDs_Cover[] = {18, 19};
static const int EnglishWordIDs_Target[] = {20, 21};
static const int EnglishWordIDs_Move[] = {22, 23, 24};
static const int EnglishWordIDs_Cancel[] = {25, 26};
static const int EnglishWordIDs_Open[] = {27};
static const int EnglishWordIDs_PickLock[] = {28, 29};
// Two words for a single phrasing, phrase 61 (5 x 12 + 1).
static const int EnglishWordIDs_Breach[] = {30, 31};
static const int EnglishWordIDs_Operate[] = {32, 33};
static const int EnglishWordIDs_Hack[] = {34, 35};
static const int EnglishWordIDs_Restrain[] = {36, 37, 38};
static const int EnglishWordIDs_TakeDown[] = {39, 40, 41};

// Each count is typed by hand because the pointer does not carry the array's length. It must
// change with its array: a count too high leads a reader past the end.
const VoiceWordList EnglishWordIDs[NUM_VOICE_COMMANDS] = {
    {6, EnglishWordIDs_Compliance},
    {3, EnglishWordIDs_Team},
    {2, EnglishWordIDs_Tech},
    {2, EnglishWordIDs_Sniper},
    {3, EnglishWordIDs_FallIn},
    {2, EnglishWordIDs_EnterAndClear},
    {2, EnglishWordIDs_Cover},
    {2, EnglishWordIDs_Target},
    {3, EnglishWordIDs_Move},
    {2, EnglishWordIDs_Cancel},
    {1, EnglishWordIDs_Open},
    {2, EnglishWordIDs_PickLock},
    {2, EnglishWordIDs_Breach},
    {2, EnglishWordIDs_Operate},
    {2, EnglishWordIDs_Hack},
    {3, EnglishWordIDs_Restrain},
    {3, EnglishWordIDs_TakeDown},
};

// The same two pointers six times, so an edit to an English table reaches all the languages.
const VoiceRecLanguageDataEntry VoiceRecLanguageData[6] = {
    {EnglishText, EnglishWordIDs}, {EnglishText, EnglishWordIDs}, {EnglishText, EnglishWordIDs},
    {EnglishText, EnglishWordIDs}, {EnglishText, EnglishWordIDs}, {EnglishText, EnglishWordIDs},
};
