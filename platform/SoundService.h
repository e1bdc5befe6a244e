// Plays sound on SDL's audio subsystem through a callback of our own: either
// a WAVE image held in memory, once, or one period over and over.
//
// Promises to the preview: Stop ends what plays; PlayAsync starts an image and
// returns at once; an image or a device that cannot be played stays silent,
// with no default sound and nothing shown. The image is copied, so the
// caller's block is never read after PlayAsync returns.
//
// The loop: StartLoop plays a period without end; UpdateLoop hands over the
// next one, which is heard from the next period boundary on, whole, never
// mixed with the one before. The callback only copies samples: it takes a new
// period through an atomic index into a few buffers the service owns, and
// never locks, allocates, logs or calls the system.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class TSoundService {
public:
    static constexpr std::size_t kMaxPeriod = 4096;  // frames
    static constexpr int kLoopRate = 44100;

    ~TSoundService();

    void Stop();
    // A canonical 44-byte-header mono or stereo 16-bit PCM image; anything
    // else is refused silently. Stops the loop. Returns whether it started.
    bool PlayAsync(const std::uint8_t* image, std::size_t size);

    // Mono 16-bit periods of 1 to kMaxPeriod frames at kLoopRate. StartLoop
    // stops whatever plays and loops `period` from its first sample; false
    // when there is no device (the loop is then silent).
    bool StartLoop(const std::int16_t* period, std::size_t length);
    // While the loop plays: `period` follows from the next period boundary.
    void UpdateLoop(const std::int16_t* period, std::size_t length);
    bool Looping() const { return FMode.load(std::memory_order_acquire) == kLoop; }
    // How many periods handed over by UpdateLoop the device has taken.
    std::uint64_t PeriodsTaken() const { return FTaken.load(std::memory_order_acquire); }

    // Bytes of the image still waiting to be played, for callers that wait
    // for the end.
    std::uint32_t QueuedBytes() const;

    // Closes the device and SDL's audio; the next play opens them again.
    void Shutdown();

    // A source mixed into whatever plays, the instrument: on the audio thread
    // it adds up to kMixFrames samples to a zeroed buffer; the sum is rounded,
    // added and limited to 16 bits. Only while the device runs at kLoopRate
    // mono. Set and cleared while the callback cannot run; a source that adds
    // nothing leaves every sample as it was.
    static constexpr int kMixFrames = 512;
    using TMixRender = void (*)(void* context, float* out, int frames);
    void SetMixer(TMixRender render, void* context);
    // Opens the device for the mixed source, if nothing has; false without one.
    bool OpenForMixing() { return OpenFor(kLoopRate, 1); }

private:
    enum TMode : int { kSilent, kOnce, kLoop };
    struct TPeriod {
        std::size_t length = 0;
        std::array<std::int16_t, kMaxPeriod> samples {};
    };

    static void Callback(void* self, std::uint8_t* stream, int bytes);
    void Fill(std::uint8_t* stream, std::size_t bytes);
    void Mix(std::uint8_t* stream, std::size_t bytes);
    bool OpenFor(int rate, int channels);
    void Close();
    // Changes the mode while the callback cannot run.
    template <typename F>
    void WhileHeld(F change);

    std::uint32_t FDevice = 0;
    int FRate = 0;
    int FChannels = 0;
    bool FSubsystemUp = false;

    std::atomic<int> FMode {kSilent};
    // The image played once; only replaced while the mode is silent.
    std::vector<std::uint8_t> FImage;
    std::atomic<std::size_t> FImageRead {0};

    // Three periods: the one playing, one handed over, one to fill.
    std::array<TPeriod, 3> FPeriods;
    // The period the callback plays and the one waiting for the next
    // boundary, in one word, so that each side sees both at one moment.
    static constexpr std::uint32_t kNone = 0xFF;
    static constexpr std::uint32_t Pack(std::uint32_t playing, std::uint32_t waiting) { return playing | waiting << 8; }
    static constexpr std::uint32_t Playing(std::uint32_t state) { return state & 0xFF; }
    static constexpr std::uint32_t Waiting(std::uint32_t state) { return state >> 8; }
    std::atomic<std::uint32_t> FState {Pack(0, kNone)};
    std::atomic<std::uint64_t> FTaken {0};
    std::size_t FCallbackPos = 0;       // the callback's own place in its period

    TMixRender FMixRender = nullptr;
    void* FMixContext = nullptr;
    std::array<float, kMixFrames> FMixBuffer {};
};

// The process's one sound service.
TSoundService& SoundService();
