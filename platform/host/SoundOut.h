// The host's sound output: 48 kHz stereo, 800 samples per vertical blank.
// Sources (the sound processor, later the game's mixer) add their samples
// into each blank's block; BRONDELS_AUDIO_OUT=FILE.wav writes the result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

constexpr unsigned kSoundOutRate = 48000;
constexpr unsigned kSoundOutSamplesPerBlank = 800;

// Starts the output once: every vertical blank from now on writes 800
// samples (silence when no source plays); opens BRONDELS_AUDIO_OUT when set.
void SoundOutStart();

// Adds `frames` stereo samples (left, right interleaved, 32-bit sums) to mix.
using SoundSource = std::function<void(std::int32_t* mix, unsigned frames)>;
// Starts the output (once; opens BRONDELS_AUDIO_OUT when set) and adds a
// source; returns its id.
int SoundOutAddSource(SoundSource source);
void SoundOutRemoveSource(int id);

// Tests: every finished block's samples (clamped, interleaved) are appended.
void SoundOutCapture(std::vector<std::int16_t>* sink);
// Opens a WAV file for the output (append: continue the file a previous
// program of this run wrote). False when it cannot be opened.
bool SoundOutOpenWav(const std::string& path, bool append = false);
// Writes the WAV header's sizes and closes the file (also run at exit).
void SoundOutCloseWav();
// Before handing over to the other program: finishes the file and marks the
// run so that the next program continues it.
void SoundOutHandOff();

} // namespace platform
