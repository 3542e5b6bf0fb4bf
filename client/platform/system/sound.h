// Sounds: WAV files and beeps, played through a sound sink. The real sink
// plays on the sound card through ALSA and stays quiet when there is none;
// tests install a sink of their own that records what it is given.
#pragma once
#include "platform/base/winhandles.h"

#include <cstdint>
#include <memory>
#include <string>

// PlaySoundA flags.
constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
constexpr DWORD SND_NODEFAULT = 0x0002;
constexpr DWORD SND_FILENAME = 0x00020000;

struct WaveFormat {
    int channels = 0;
    int samplesPerSec = 0;
    int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
};

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Plays interleaved samples in the given format; returns when done.
    virtual void PlaySamples(const WaveFormat& format, const std::string& samples) = 0;
    // A tone of the given frequency (Hz) and length (ms); returns when done.
    virtual void PlayTone(DWORD frequency, DWORD milliseconds) = 0;
};

// Installs the sink every sound goes to; null restores the ALSA sink.
void SetSoundSink(std::shared_ptr<SoundSink> sink);

// Reads a RIFF WAVE file's PCM format and samples (whole bytes of whole
// frames only). False for anything else: other encodings, missing or
// truncated chunks, 0 channels or rates.
bool ParseWave(const std::string& bytes, WaveFormat* format, std::string* samples);

// Plays the WAV file named by sound (GBK path) when flags hold
// SND_FILENAME, synchronously unless SND_ASYNC. A null sound does nothing.
// FALSE when the file cannot be read or is no playable WAV file.
BOOL PlaySoundA(LPCSTR sound, HINSTANCE module, DWORD flags);
// A tone of 37 to 32767 Hz; FALSE outside that range.
BOOL Beep(DWORD frequency, DWORD milliseconds);
