// The instrument's hand-overs under load, as the threads really use them: the
// audio thread renders while the window posts notes and new waveforms, MIDI
// posts from a thread of its own, and the builder makes tables. Free of Qt
// and SDL, so that it runs under ThreadSanitizer too.
#include "instrument/InstrumentU.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

TEST(InstrumentThreads, NotesWaveformsAndRenderingAtOnce)
{
    TInstrument inst;
    std::vector<std::int32_t> period(1024);
    auto fill = [&](int seed) {
        for (int i = 0; i < 1024; ++i) period[static_cast<std::size_t>(i)] = ((i * (seed + 7)) % 2001 - 1000) * 16;
    };
    fill(0);
    inst.SetPeriod(period.data(), 80);
    inst.WaitForTables();

    std::atomic<bool> done {false};
    std::atomic<long> rendered {0};
    bool finite = true;
    std::thread audio([&] {
        std::vector<float> out(256);
        while (!done.load()) {
            std::fill(out.begin(), out.end(), 0.0f);
            inst.Render(out.data(), 256);
            for (float v : out) finite = finite && std::isfinite(v);
            rendered.fetch_add(256);
        }
    });
    std::thread midi([&] {
        for (int n = 0; n < 2000; ++n) {
            TNoteEvent e;
            e.kind = n % 3 == 2 ? TNoteEvent::NoteOff : n % 7 == 0 ? TNoteEvent::Bend : TNoteEvent::NoteOn;
            e.channel = static_cast<std::uint8_t>(n % 16);
            e.note = static_cast<std::uint8_t>(21 + n % 88);
            e.velocity = 100;
            e.value = static_cast<std::int16_t>((n * 97) % 16384 - 8192);
            while (!inst.Post(TInstrument::Midi, e)) std::this_thread::yield();
        }
    });
    for (int n = 0; n < 200; ++n) {
        TNoteEvent e;
        e.kind = n % 2 ? TNoteEvent::NoteOff : TNoteEvent::NoteOn;
        e.note = static_cast<std::uint8_t>(48 + n % 24);
        e.velocity = 127;
        while (!inst.Post(TInstrument::Keyboard, e)) std::this_thread::yield();
        if (n % 10 == 0) {
            fill(n);
            inst.SetPeriod(period.data(), n % 101);
        }
    }
    midi.join();
    inst.WaitForTables();
    TNoteEvent off;
    off.kind = TNoteEvent::AllNotesOff;
    for (int ch = 0; ch < 16; ++ch) {
        off.channel = static_cast<std::uint8_t>(ch);
        while (!inst.Post(TInstrument::Midi, off)) std::this_thread::yield();
    }
    const long before = rendered.load();
    while (rendered.load() < before + 44100) std::this_thread::yield();  // a second more
    done = true;
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(inst.Sounding(), 0) << "all notes off ended every voice";
}

// MIDI as the window meets it: RtMidi's thread posts from before the
// instrument exists, the window starts it on the first note it sees and
// reads the counts, the audio thread starts rendering once it is handed the
// instrument. Lost events (a full queue) release every note; the last
// all-notes-off and pedal-ups end whatever was left.
TEST(InstrumentThreads, MidiFromBeforeTheStartToTheVoices)
{
    TNoteInbox midi;
    std::atomic<bool> sent {false};
    std::thread midiThread([&] {
        for (int n = 0; n < 30000; ++n) {
            TNoteEvent e;
            e.kind = n % 5 == 4 ? TNoteEvent::Sustain : n % 3 == 1 ? TNoteEvent::NoteOff : n % 7 == 0 ? TNoteEvent::Bend : TNoteEvent::NoteOn;
            e.channel = static_cast<std::uint8_t>(n % 16);
            e.note = static_cast<std::uint8_t>(n % 128);
            e.velocity = 90;
            e.value = static_cast<std::int16_t>(e.kind == TNoteEvent::Sustain ? n % 2 : (n * 97) % 16384 - 8192);
            midi.Post(e);  // a refusal is the inbox's to make good
            if (n % 64 == 0) std::this_thread::yield();
        }
        for (int ch = 0; ch < 16; ++ch)
            for (const auto kind : {TNoteEvent::Sustain, TNoteEvent::AllNotesOff}) {
                TNoteEvent e;
                e.kind = kind;
                e.channel = static_cast<std::uint8_t>(ch);
                while (!midi.Post(e)) std::this_thread::yield();
            }
        sent = true;
    });
    while (midi.NotesOn() == 0) std::this_thread::yield();  // the window's poll
    TInstrument inst(&midi);
    std::vector<std::int32_t> period(1024);
    for (int i = 0; i < 1024; ++i) period[static_cast<std::size_t>(i)] = (i % 512 - 256) * 64;
    inst.SetPeriod(period.data(), 70);
    inst.WaitForTables();
    std::atomic<TInstrument*> handed {&inst};  // the sound service's mixer
    std::atomic<bool> done {false};
    std::atomic<long> rendered {0};
    std::thread audio([&] {
        std::vector<float> out(256);
        while (!done.load()) {
            std::fill(out.begin(), out.end(), 0.0f);
            handed.load()->Render(out.data(), 256);
            rendered.fetch_add(256);
        }
    });
    while (!sent.load() || inst.Waiting()) {
        (void)midi.LastNote();  // the window names it
        std::this_thread::yield();
    }
    midiThread.join();
    // The last events are taken; their release ramp is 5 ms, and 10 ms pass.
    const long before = rendered.load();
    while (rendered.load() < before + 441) std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ(inst.Sounding(), 0);
}

// Voices on two older waveforms hold both slots the builder could fill, a
// newer waveform waits for one, and no rendering comes to free it (the sound
// already stopped): destroying the instrument still returns. A watchdog ends
// the test if it does not, since a hung join cannot fail by itself.
TEST(InstrumentThreads, DestroyingNeverWaitsForAFreeSlot)
{
    std::atomic<bool> destroyed {false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !destroyed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (destroyed.load()) return;
        std::fprintf(stderr, "destroying the instrument has not returned after 10 s: its builder waits for a slot\n");
        std::_Exit(1);
    });
    auto inst = std::make_unique<TInstrument>();
    std::vector<std::int32_t> period(1024);
    auto fill = [&](int seed) {
        for (int i = 0; i < 1024; ++i) period[static_cast<std::size_t>(i)] = ((i * (seed + 3)) % 1001 - 500) * 32;
    };
    std::vector<float> out(1);
    for (int n = 0; n < 2; ++n) {
        fill(n);
        inst->SetPeriod(period.data(), 80);
        inst->WaitForTables();
        TNoteEvent on;
        on.note = static_cast<std::uint8_t>(21 + n);  // A0: one period lasts 1600 frames
        on.velocity = 100;
        EXPECT_TRUE(inst->Post(TInstrument::Keyboard, on));
        inst->Render(out.data(), 1);  // the voice takes the current tables, and keeps them
    }
    EXPECT_EQ(inst->Sounding(), 2);  // no early return: the watchdog must be joined
    fill(2);
    inst->SetPeriod(period.data(), 80);
    inst->WaitForTables();  // into the third slot
    fill(3);
    inst->SetPeriod(period.data(), 80);  // no slot is free
    // Lets the builder take the request before the end; the verdict does not
    // depend on it, a correct end returns either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    inst.reset();
    destroyed = true;
    watchdog.join();
}

}  // namespace
