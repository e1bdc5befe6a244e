/*
 * Plays sound on one SDL audio device that is opened on demand and reopened only when the rate or
 * channel count changes. SDL's thread calls Callback, which runs Fill to write the samples for the
 * current mode (silent, one WAVE image, or a looping period) and then Mix to add the optional
 * mixed source on top. The caller's thread changes the mode under the device lock, and it replaces
 * the image or the first period only after Stop. Periods move to the callback through the packed
 * FState word, with no lock.
 */
#include "SoundService.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Builds the value byte by byte, so the result does not depend on the host's byte order or on
// alignment.
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
}  // namespace

// A function-local static is built on the first call and destroyed at exit, when its destructor
// shuts SDL's audio down.
TSoundService& SoundService()
{
    static TSoundService service;
    return service;
}

TSoundService::~TSoundService() { Shutdown(); }

void TSoundService::Shutdown()
{
    // The device must close before the subsystem it belongs to is quit.
    Close();
    if (FSubsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSubsystemUp = false;
}

void TSoundService::Close()
{
    if (FDevice) SDL_CloseAudioDevice(FDevice);  // waits for the callback's thread
    FDevice = 0;
    // With no device nothing plays, so Looping and QueuedBytes must stop reporting a mode.
    FMode.store(kSilent, std::memory_order_release);
}

bool TSoundService::OpenFor(int rate, int channels)
{
    // The same format keeps the running device and what it plays. A change closes it, which
    // silences anything playing.
    if (FDevice && rate == FRate && channels == FChannels) return true;
    Close();
    if (!FSubsystemUp) {
        // SIGINT and SIGTERM must still end the program.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // On failure FSubsystemUp stays false, so the next call tries to initialise again.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        FSubsystemUp = true;
    }
    SDL_AudioSpec want {};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 256;  // about 6 ms at 44100 Hz: a loop change is heard soon
    want.callback = &TSoundService::Callback;
    want.userdata = this;
    SDL_AudioSpec have {};
    // Exactly the format asked for: SDL converts on the way if it must.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // FDevice stays 0, so the next call tries again instead of matching the early return above.
    if (!FDevice) return false;
    FRate = rate;
    FChannels = channels;
    SDL_PauseAudioDevice(FDevice, 0);  // silence until there is something to play
    return true;
}

template <typename F>
void TSoundService::WhileHeld(F change)
{
    // Without a device no callback can run, so the change is made without a lock.
    if (FDevice) SDL_LockAudioDevice(FDevice);
    change();
    if (FDevice) SDL_UnlockAudioDevice(FDevice);
}

void TSoundService::Stop()
{
    // Avoids taking the device lock when nothing plays.
    if (FMode.load(std::memory_order_acquire) == kSilent) return;
    // Once this returns, the callback reads neither the image nor a period.
    WhileHeld([this] { FMode.store(kSilent, std::memory_order_release); });
}

bool TSoundService::PlayAsync(const std::uint8_t* image, std::size_t size)
{
    // 44 bytes is the canonical header. Only that layout is accepted: every chunk sits at a fixed
    // offset and no extra chunks may come first.
    if (!image || size < 44) return false;
    if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0 ||
        std::memcmp(image + 12, "fmt ", 4) != 0 || std::memcmp(image + 36, "data", 4) != 0)
        return false;
    // Offsets in the canonical header: 20 format tag (1 is PCM), 22 channels, 24 rate, 34 bits per
    // sample, 40 data length.
    const unsigned format = Le16(image + 20), channels = Le16(image + 22), bits = Le16(image + 34);
    const std::uint32_t rate = Le32(image + 24);
    std::size_t bytes = Le32(image + 40);
    if (format != 1 || bits != 16 || channels < 1 || channels > 2 || rate < 1000 || rate > 192000)
        return false;
    // A declared length beyond the file is cut to what is there, then rounded down to whole
    // frames. For example, stereo with 1001 declared and 2000 present gives min 1001, then 1001 /
    // 4 * 4 = 1000.
    bytes = std::min(bytes, size - 44) / (2 * channels) * (2 * channels);  // whole frames
    // Stopping first keeps the rule that FImage is replaced only while the callback ignores it.
    Stop();
    if (!OpenFor(static_cast<int>(rate), static_cast<int>(channels))) return false;
    FImage.assign(image + 44, image + 44 + bytes);  // silent now: the callback is not reading it
    WhileHeld([this] {
        // The read position and the mode change together under the lock, so the callback never
        // starts from a stale position.
        FImageRead.store(0, std::memory_order_relaxed);
        FMode.store(kOnce, std::memory_order_release);
    });
    return true;
}

bool TSoundService::StartLoop(const std::int16_t* period, std::size_t length)
{
    if (!period || length == 0 || length > kMaxPeriod) return false;
    Stop();
    if (!OpenFor(kLoopRate, 1)) return false;
    // Period 0 becomes the playing one because of the reset state below. The callback is not
    // reading it after Stop.
    TPeriod& first = FPeriods[0];
    std::copy(period, period + length, first.samples.begin());
    first.length = length;
    WhileHeld([this] {
        FState.store(Pack(0, kNone), std::memory_order_relaxed);
        // Position 0 makes Fill start at the first sample and look for a waiting period at once.
        FCallbackPos = 0;
        FMode.store(kLoop, std::memory_order_release);
    });
    return true;
}

void TSoundService::UpdateLoop(const std::int16_t* period, std::size_t length)
{
    // The same bounds as StartLoop. It is ignored unless the loop is playing.
    if (!period || length == 0 || length > kMaxPeriod || !Looping()) return;
    // Neither the period playing nor the one waiting, as one look at both
    // shows them: the callback can only move on to the waiting one.
    std::uint32_t state = FState.load(std::memory_order_acquire);
    std::uint32_t free = 0;
    while (free == Playing(state) || free == Waiting(state)) ++free;
    TPeriod& next = FPeriods[free];
    std::copy(period, period + length, next.samples.begin());
    next.length = length;
    // Wait in place of any period not yet taken (it is simply dropped).
    while (!FState.compare_exchange_weak(state, Pack(Playing(state), free), std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
    }
}

std::uint32_t TSoundService::QueuedBytes() const
{
    // Once Fill reaches the end of the image it sets the mode to silent, so a finished image
    // reports 0.
    if (FMode.load(std::memory_order_acquire) != kOnce) return 0;
    return static_cast<std::uint32_t>(FImage.size() - FImageRead.load(std::memory_order_acquire));
}

void TSoundService::Callback(void* self, std::uint8_t* stream, int bytes)
{
    auto* service = static_cast<TSoundService*>(self);
    // Fill always writes every byte, so Mix can add to what is already there.
    service->Fill(stream, static_cast<std::size_t>(bytes));
    service->Mix(stream, static_cast<std::size_t>(bytes));
}

void TSoundService::SetMixer(TMixRender render, void* context)
{
    // Under the lock the callback never sees a new function with the old context.
    WhileHeld([&] {
        FMixRender = render;
        FMixContext = context;
    });
}

// On SDL's audio thread, after Fill: the mixed source on top, limited.
void TSoundService::Mix(std::uint8_t* stream, std::size_t bytes)
{
    // The float buffer is mono at kLoopRate, so any other device format skips mixing.
    if (!FMixRender || FRate != kLoopRate || FChannels != 1) return;
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t frames = bytes / sizeof(std::int16_t);
    // The source is asked for at most kMixFrames samples at a time, the size of FMixBuffer. A
    // 256-sample request is one chunk.
    for (std::size_t at = 0; at < frames; at += kMixFrames) {
        const int n = static_cast<int>(std::min<std::size_t>(kMixFrames, frames - at));
        std::fill(FMixBuffer.begin(), FMixBuffer.begin() + n, 0.0f);
        FMixRender(FMixContext, FMixBuffer.data(), n);
        for (int i = 0; i < n; ++i) {
            // Rounding and limiting: for example, 32000 plus 1000.4 gives 33000, which is clamped
            // to 32767.
            const long v = out[at + static_cast<std::size_t>(i)] + std::lrint(FMixBuffer[static_cast<std::size_t>(i)]);
            out[at + static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp<long>(v, -32768, 32767));
        }
    }
}

// On SDL's audio thread: copies samples and nothing else.
void TSoundService::Fill(std::uint8_t* stream, std::size_t bytes)
{
    switch (FMode.load(std::memory_order_acquire)) {
    case kOnce: {
        const std::size_t read = FImageRead.load(std::memory_order_relaxed);
        const std::size_t n = std::min(bytes, FImage.size() - read);
        std::memcpy(stream, FImage.data() + read, n);
        // A short final block is padded with silence.
        std::memset(stream + n, 0, bytes - n);
        // The release store lets QueuedBytes on the caller's thread see the progress.
        FImageRead.store(read + n, std::memory_order_release);
        // From the next callback on, the default case writes zeros.
        if (read + n == FImage.size()) FMode.store(kSilent, std::memory_order_release);
        return;
    }
    case kLoop: {
        auto* out = reinterpret_cast<std::int16_t*>(stream);
        const std::size_t frames = bytes / sizeof(std::int16_t);
        // Only Fill changes the playing index, so one read at the start of a block is enough.
        std::uint32_t playing = Playing(FState.load(std::memory_order_acquire));
        for (std::size_t i = 0; i < frames;) {
            // A new period is taken only at a boundary, so a period is never cut in the middle.
            if (FCallbackPos == 0) {
                // Take the waiting period, if any; only the window's hand-over
                // can make this try again, and it never waits for us.
                std::uint32_t state = FState.load(std::memory_order_acquire);
                while (Waiting(state) != kNone) {
                    if (FState.compare_exchange_weak(state, Pack(Waiting(state), kNone), std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
                        // The taken buffer becomes the playing one and the waiting slot is
                        // cleared. FTaken counts these hand-overs.
                        playing = Waiting(state);
                        FTaken.fetch_add(1, std::memory_order_acq_rel);
                        break;
                    }
                }
            }
            const TPeriod& p = FPeriods[static_cast<std::size_t>(playing)];
            // For example, with length 100, position 60 and a 256-frame block, the copies are 40,
            // 100, 100 and 16, looking for a waiting period at each wrap.
            const std::size_t n = std::min(frames - i, p.length - FCallbackPos);
            std::memcpy(out + i, p.samples.data() + FCallbackPos, n * sizeof(std::int16_t));
            i += n;
            // The modulo returns to 0 exactly at the boundary, which triggers the check above on
            // the next pass.
            FCallbackPos = (FCallbackPos + n) % p.length;
        }
        return;
    }
    default:
        std::memset(stream, 0, bytes);
        return;
    }
}
