// The waveform as an instrument: up to 16 voices playing the preview's period
// at any note's pitch, band-limited, each taking a new waveform, volume or
// bend at its own next period boundary.
//
// Threads: notes come from the window (the computer keyboard) and from MIDI,
// each through a queue of its own; the waveform comes from the window and is
// turned into tables on a builder thread of the instrument's own; Render runs
// on the audio thread and only reads what the others prepared: it never
// locks, allocates, logs or calls the system.
#pragma once

#include "BandLimitedU.h"

#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A fixed-size queue from one thread to one other, without locks.
template <typename T, std::size_t N>
class TSpscQueue {
public:
    bool Push(const T& v)
    {
        const std::size_t w = FWrite.load(std::memory_order_relaxed);
        if (w - FRead.load(std::memory_order_acquire) == N) return false;  // full: the event is dropped
        FItems[w % N] = v;
        FWrite.store(w + 1, std::memory_order_release);
        return true;
    }
    bool Pop(T& v)
    {
        const std::size_t r = FRead.load(std::memory_order_relaxed);
        if (r == FWrite.load(std::memory_order_acquire)) return false;
        v = FItems[r % N];
        FRead.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, N> FItems {};
    std::atomic<std::size_t> FWrite {0}, FRead {0};
};

struct TNoteEvent {
    enum TKind : std::uint8_t { NoteOn, NoteOff, Sustain, Bend, AllNotesOff };
    TKind kind = NoteOn;
    std::uint8_t channel = 0;  // 0 .. 15
    std::uint8_t note = 0;     // MIDI note number
    std::uint8_t velocity = 0; // 1 .. 127 (0 is a note off)
    std::int16_t value = 0;    // sustain: 0 up, else down; bend: -8192 .. 8191
};

class TInstrument {
public:
    static constexpr int kVoices = 16;
    static constexpr int kRampFrames = 220;   // 5 ms at 44.1 kHz: starts and stops
    static constexpr int kStealFrames = 176;  // 4 ms: a stolen voice fades this fast
    enum TSource { Keyboard, Midi };

    TInstrument();
    ~TInstrument();
    TInstrument(const TInstrument&) = delete;
    TInstrument& operator=(const TInstrument&) = delete;

    // The period the notes play (1024 values in 16-bit units, as the preview
    // computes them) at the preview's volume (0 .. 100). Returns at once; the
    // tables follow on the builder thread.
    void SetPeriod(const std::int32_t* sound, std::int32_t volume);
    // Blocks until the last period given is in the tables the voices take
    // (for tests and for the first note after start).
    void WaitForTables();

    // From the source's one thread each: false when the queue is full.
    bool Post(TSource source, const TNoteEvent& event);

    // The audio thread: adds `frames` samples of every sounding voice to `out`.
    void Render(float* out, int frames);

    // Voices sounding now, as the audio thread last saw them.
    int Sounding() const { return FSounding.load(std::memory_order_acquire); }
    // Events the audio thread has taken from both queues, all told; Sounding
    // counts their voices once this reaches what was posted.
    std::uint64_t Taken() const { return FTaken.load(std::memory_order_acquire); }

    static double Frequency(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

private:
    struct TTables {
        TBandLimitedSet set;
        float gain = 0;  // the volume, / 100
        std::atomic<int> users {0};  // voices reading it (the audio thread's count)
    };
    struct TVoice {
        enum TState { Off, Attack, Hold, Release, Steal };
        TState state = Off;
        std::uint8_t channel = 0, note = 0;
        float velocity = 0;       // velocity / 127
        bool held = false;        // key down (a sustained voice has held false)
        std::uint64_t started = 0;
        double phase = 0;         // 0 .. 1 in the period
        double step = 0;          // period per sample
        const float* table = nullptr;
        double length = 0;        // the table's
        TTables* tables = nullptr;
        float gain = 0;           // velocity times the tables' volume, per period
        float level = 0;          // the ramp: 0 .. 1
        TNoteEvent pending {};    // a stealing note, started when the fade ends
        bool pendingHeld = false; // its key is still down (else the pedal holds it)
    };

    void Apply(const TNoteEvent& e);
    void Start(TVoice& v, const TNoteEvent& e);
    void ReleaseVoice(TVoice& v);
    // At a period boundary: the newest tables, bend and volume.
    void TakePeriod(TVoice& v);
    TTables* Acquire();
    void Unuse(TVoice& v);
    void Builder();

    static constexpr int kSlots = 3;  // playing, possibly still read, being built
    std::array<TTables, kSlots> FTables;
    std::atomic<TTables*> FCurrent {nullptr};

    TSpscQueue<TNoteEvent, 256> FKeyboard, FMidi;

    // The audio thread's own.
    std::array<TVoice, kVoices> FVoice;
    std::array<bool, 16> FSustain {};
    std::array<std::int16_t, 16> FBend {};
    std::uint64_t FNotesStarted = 0;
    std::atomic<int> FSounding {0};
    std::atomic<std::uint64_t> FTaken {0};

    // The builder's mailbox: the latest period and volume, and who waits.
    std::mutex FLock;
    std::condition_variable FWake, FBuilt;
    std::array<std::int32_t, TBandLimitedSet::kPeriodValues> FPeriod {};
    std::int32_t FVolume = 0;
    std::uint64_t FAsked = 0, FDone = 0;
    bool FQuit = false;
    std::thread FThread;
};
