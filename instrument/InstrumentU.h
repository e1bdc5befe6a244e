// The waveform as an instrument: up to 16 voices playing the preview's period
// at any note's pitch, band-limited, each taking a new waveform, volume or
// bend at its own next period boundary.
//
// Threads: notes come from the window (the computer keyboard) and from MIDI,
// each through an inbox of its own that one thread alone feeds; the waveform comes from the window and is
// turned into tables on a builder thread of the instrument's own; Render runs
// on the audio thread and only reads what the others prepared: it never
// locks, allocates, logs or calls the system.
#pragma once

#include "BandLimitedU.h"
#include "NoteInboxU.h"

#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class TInstrument {
public:
    static constexpr int kVoices = 16;
    static constexpr int kRampFrames = 220;   // 5 ms at 44.1 kHz: starts and stops
    static constexpr int kStealFrames = 176;  // 4 ms: a stolen voice fades this fast
    enum TSource { Keyboard, Midi };

    // `midi`: MIDI's inbox, kept by whoever feeds it and outliving the
    // instrument; without one the instrument keeps its own.
    explicit TInstrument(TNoteInbox* midi = nullptr);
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

    // From the source's one thread each: false when its queue was full (the
    // event is lost and every note is released).
    bool Post(TSource source, const TNoteEvent& event);

    // The audio thread: adds `frames` samples of every sounding voice to `out`.
    // Takes at most one inbox's capacity of events from each per call.
    void Render(float* out, int frames);

    // Voices sounding now, as the audio thread last saw them.
    int Sounding() const { return FSounding.load(std::memory_order_acquire); }
    // Events posted that the audio thread has not taken yet; Sounding counts
    // the voices of every event taken.
    bool Waiting() const { return FKeyboard.Waiting() || FMidi->Waiting(); }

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
    std::uint64_t TakeEvents(TNoteInbox& inbox);
    void ReleaseEveryNote();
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

    TNoteInbox FKeyboard, FOwnMidi;
    TNoteInbox* FMidi;

    // The audio thread's own.
    std::array<TVoice, kVoices> FVoice;
    std::array<bool, 16> FSustain {};
    std::array<std::int16_t, 16> FBend {};
    std::array<std::array<std::int16_t, 16>, 2> FBendSeen {};  // each inbox's, as last taken
    std::uint64_t FNotesStarted = 0;
    std::atomic<int> FSounding {0};

    // The builder's mailbox: the latest period and volume, and who waits.
    std::mutex FLock;
    std::condition_variable FWake, FBuilt;
    std::array<std::int32_t, TBandLimitedSet::kPeriodValues> FPeriod {};
    std::int32_t FVolume = 0;
    std::uint64_t FAsked = 0, FDone = 0;
    bool FQuit = false;
    std::thread FThread;
};
