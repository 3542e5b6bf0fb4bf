/*
 * Turns WAV files and tones into sound by handing them to one shared sink. PlaySoundA reads a
 * file, has ParseWave cut out its format and samples, and passes them to PlaySamples; Beep goes to
 * PlayTone, which in the ALSA sink computes samples and ends in the same PlaySamples. g_lock
 * covers only the sink pointer and is free again before playing starts, while device_ makes sounds
 * on the card wait for each other. Callers hold their own shared_ptr, so a sink replaced in
 * mid-sound lives until that sound ends.
 */
#include "platform/system/sound.h"

#include "platform/files/path.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The caller makes sure that at + 4 bytes exist. The casts through uint8_t matter where char is
// signed: byte 0x80 would otherwise widen to 0xFFFFFF80 and spoil the higher bytes.
uint32_t Le32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t Le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// The sound library, loaded when the first sound plays: a start-up that
// plays nothing does not load it. Missing (no library on the machine), it
// plays nothing, as with no device.
struct Alsa {
    decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
    decltype(&snd_pcm_open) open = nullptr;
    decltype(&snd_pcm_set_params) setParams = nullptr;
    decltype(&snd_pcm_writei) write = nullptr;
    decltype(&snd_pcm_recover) recover = nullptr;
    decltype(&snd_pcm_drain) drain = nullptr;
    decltype(&snd_pcm_close) close = nullptr;

    static const Alsa* Load()
    {
        // The initialiser of a local static runs once even with several threads, and a failed load
        // is kept as null, so later sounds do not try again.
        static const Alsa* const loaded = [] () -> const Alsa* {
            void* lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept for the process
            if (!lib) return nullptr;
            static Alsa a;
            bool all = Find(lib, "snd_lib_error_set_handler", a.setErrorHandler) && Find(lib, "snd_pcm_open", a.open) &&
                       Find(lib, "snd_pcm_set_params", a.setParams) && Find(lib, "snd_pcm_writei", a.write) &&
                       Find(lib, "snd_pcm_recover", a.recover) && Find(lib, "snd_pcm_drain", a.drain) &&
                       Find(lib, "snd_pcm_close", a.close);
            // One missing function counts as no library, so callers need to test only the table
            // pointer and not each entry.
            if (!all) return nullptr;
            a.setErrorHandler(Quiet);
            return &a;
        }();
        return loaded;
    }

private:
    template <class F>
    static bool Find(void* lib, const char* name, F& f)
    {
        f = reinterpret_cast<F>(::dlsym(lib, name));
        return f != nullptr;
    }
};

// Plays on the default ALSA device; without one (no sound card, no server)
// nothing is played and nothing is said.
class AlsaSink : public SoundSink {
public:
    void PlaySamples(const WaveFormat& f, const std::string& samples) override
    {
        std::lock_guard<std::mutex> lock(device_);  // one sound at a time
        const Alsa* alsa = Alsa::Load();
        if (!alsa) return;
        snd_pcm_t* pcm = nullptr;
        if (alsa->open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return;
        snd_pcm_format_t format = f.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // The last two arguments allow ALSA to resample in software and ask for a latency of
        // 200000 microseconds (0.2 s).
        if (alsa->setParams(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(f.channels), unsigned(f.samplesPerSec),
                            1, 200000) == 0) {
            // ALSA counts in frames, one sample for each channel: 16-bit stereo has 2 * 2 = 4
            // bytes a frame.
            size_t frameBytes = size_t(f.channels) * size_t(f.bitsPerSample / 8);
            snd_pcm_uframes_t frames = samples.size() / frameBytes;
            const char* p = samples.data();
            while (frames > 0) {
                snd_pcm_sframes_t n = alsa->write(pcm, p, frames);
                // A successful recover gives 0, so p and frames stay as they are and the same
                // frames are written again; a negative result ends the sound.
                if (n < 0) n = alsa->recover(pcm, int(n), 1);
                if (n < 0) break;
                p += size_t(n) * frameBytes;
                frames -= snd_pcm_uframes_t(n);
            }
            // Waits until the queued frames have been heard; closing at once would cut off the
            // end.
            alsa->drain(pcm);
        }
        alsa->close(pcm);
    }
    void PlayTone(DWORD frequency, DWORD milliseconds) override
    {
        WaveFormat f{1, 22050, 16};
        // 100 ms give 22050 * 100 / 1000 = 2205 samples, or 4410 bytes. Multiplying first keeps
        // the fraction of a second.
        size_t count = size_t(f.samplesPerSec) * milliseconds / 1000;
        std::string samples(count * 2, '\0');
        for (size_t i = 0; i < count; ++i) {
            double v = std::sin(2 * M_PI * double(frequency) * double(i) / f.samplesPerSec);
            auto s = int16_t(v * 8000);
            // Low byte first, as S16_LE expects: -2 is stored as FE FF.
            samples[2 * i] = char(s & 0xFF);
            samples[2 * i + 1] = char((s >> 8) & 0xFF);
        }
        // PlaySamples takes device_ itself. The mutex is not recursive, so PlayTone must not hold
        // it here.
        PlaySamples(f, samples);
    }

private:
    std::mutex device_;
};

std::mutex g_lock;
std::shared_ptr<SoundSink> g_sink;

std::shared_ptr<SoundSink> Sink()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_sink) g_sink = std::make_shared<AlsaSink>();
    return g_sink;
}

}  // namespace

void SetSoundSink(std::shared_ptr<SoundSink> sink)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_sink = std::move(sink);
}

bool ParseWave(const std::string& b, WaveFormat* format, std::string* samples)
{
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    WaveFormat f;
    bool haveFormat = false;
    size_t at = 12;
    // A chunk header has 8 bytes, a four-letter id and the body's size; this test also keeps body
    // within the file.
    while (at + 8 <= b.size()) {
        std::string id = b.substr(at, 4);
        uint64_t size = Le32(b, at + 4);
        size_t body = at + 8;
        if (id == "fmt ") {
            if (size < 16 || body + 16 > b.size()) return false;
            if (Le16(b, body) != 1) return false;  // PCM only
            f.channels = Le16(b, body + 2);
            f.samplesPerSec = int(Le32(b, body + 4));
            f.bitsPerSample = Le16(b, body + 14);
            if (f.channels < 1 || f.channels > 8 || f.samplesPerSec <= 0 || f.samplesPerSec > 384000) return false;
            if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
            haveFormat = true;
        } else if (id == "data") {
            // The format must come before the data, as the frame size depends on it.
            if (!haveFormat) return false;
            uint64_t avail = b.size() - body;
            uint64_t n = size < avail ? size : avail;  // a cut-off file plays what it holds
            size_t frame = size_t(f.channels) * size_t(f.bitsPerSample / 8);
            // Drops a partial last frame: 10 bytes of 4-byte frames become 8. The checks on the
            // format keep frame from being 0.
            n -= n % frame;
            if (n == 0) return false;
            *format = f;
            *samples = b.substr(body, size_t(n));
            return true;
        }
        // A body of 5 bytes is followed by one pad byte, so the next chunk starts at body + 6.
        at = body + size_t(size) + (size & 1);  // chunks are padded to even lengths
        if (size > b.size()) break;
    }
    return false;
}

BOOL PlaySoundA(LPCSTR sound, HINSTANCE, DWORD flags)
{
    if (!sound) return TRUE;
    if (!(flags & SND_FILENAME)) return FALSE;
    std::ifstream in(NativePath(sound), std::ios::binary);
    if (!in) return FALSE;
    std::ostringstream all;
    all << in.rdbuf();
    WaveFormat format;
    std::string samples;
    if (!ParseWave(all.str(), &format, &samples)) return FALSE;
    std::shared_ptr<SoundSink> sink = Sink();
    if (flags & SND_ASYNC) {
        // The thread owns its samples and a share of the sink, since this call returns before the
        // sound ends. TRUE therefore tells that the file was parsed, not that it was heard.
        std::thread([sink, format, samples = std::move(samples)] { sink->PlaySamples(format, samples); }).detach();
    } else {
        sink->PlaySamples(format, samples);
    }
    return TRUE;
}

BOOL Beep(DWORD frequency, DWORD milliseconds)
{
    if (frequency < 37 || frequency > 32767) return FALSE;
    Sink()->PlayTone(frequency, milliseconds);
    return TRUE;
}
