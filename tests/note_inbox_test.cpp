// No note hangs, whatever MIDI sends: streams of bends, a sequencer's panic,
// more notes than the queue holds, notes sent before the instrument starts.
// Each case ends with the events that end every note; from the callback that
// takes them, the sound is silent within 10 ms.
#include "instrument/InstrumentU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

TNoteEvent Event(TNoteEvent::TKind kind, int channel, int note = 0, int velocity = 0, int value = 0)
{
    TNoteEvent e;
    e.kind = kind;
    e.channel = static_cast<std::uint8_t>(channel);
    e.note = static_cast<std::uint8_t>(note);
    e.velocity = static_cast<std::uint8_t>(velocity);
    e.value = static_cast<std::int16_t>(value);
    return e;
}
TNoteEvent On(int note, int channel = 0) { return Event(TNoteEvent::NoteOn, channel, note, 100); }
TNoteEvent Off(int note, int channel = 0) { return Event(TNoteEvent::NoteOff, channel, note); }
TNoteEvent Pedal(bool down, int channel = 0) { return Event(TNoteEvent::Sustain, channel, 0, 0, down ? 1 : 0); }
TNoteEvent Bend(int value, int channel = 0) { return Event(TNoteEvent::Bend, channel, 0, 0, value); }

void Tables(TInstrument& inst)
{
    std::vector<std::int32_t> period(TBandLimitedSet::kPeriodValues);
    for (std::size_t i = 0; i < period.size(); ++i)
        period[i] = static_cast<std::int32_t>(std::lround(20000 * std::sin(2 * 3.14159265358979 * static_cast<double>(i) / 1024)));
    inst.SetPeriod(period.data(), 100);
    inst.WaitForTables();
}

// The callback's pieces, 64 frames each; true when the whole is silent.
bool RenderSilent(TInstrument& inst, int frames)
{
    std::vector<float> out(64);
    bool silent = true;
    for (int at = 0; at < frames; at += 64) {
        std::fill(out.begin(), out.end(), 0.0f);
        inst.Render(out.data(), 64);
        silent = silent && std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; });
    }
    return silent;
}

// 10 ms from the callback that takes the last event, then 10 ms of silence.
void ExpectEndedWithin10ms(TInstrument& inst, const std::string& what)
{
    RenderSilent(inst, 441);
    EXPECT_EQ(inst.Sounding(), 0) << what;
    EXPECT_TRUE(RenderSilent(inst, 441)) << what;
}

struct TCase {
    const char* what;
    std::function<void(TNoteInbox&)> sounding;  // notes that sound, before the burst
    std::function<void(TNoteInbox&)> burst;     // all of it between two callbacks
};

TEST(NoNoteHangs, WhateverArrivesBetweenTwoCallbacks)
{
    const TCase cases[] = {
        {"300 bends, then the note-off",
         [](TNoteInbox& in) { in.Post(On(60)); },
         [](TNoteInbox& in) {
             for (int i = 0; i < 300; ++i) in.Post(Bend(i * 50 - 8000));
             in.Post(Off(60));
         }},
        {"100,000 bends on every channel, then the note-offs",
         [](TNoteInbox& in) {
             for (int ch = 0; ch < 16; ++ch) in.Post(On(40 + ch, ch));
         },
         [](TNoteInbox& in) {
             for (int i = 0; i < 100000; ++i) in.Post(Bend(i % 16000 - 8000, i % 16));
             for (int ch = 0; ch < 16; ++ch) in.Post(Off(40 + ch, ch));
         }},
        {"a panic: 16 x 128 note-offs and all notes off on every channel, pedals down",
         [](TNoteInbox& in) {
             for (int ch = 0; ch < 16; ++ch) {
                 in.Post(On(30 + 5 * ch, ch));
                 if (ch % 2) in.Post(Pedal(true, ch));
             }
         },
         [](TNoteInbox& in) {
             for (int ch = 0; ch < 16; ++ch) {
                 in.Post(Pedal(false, ch));
                 for (int n = 0; n < 128; ++n) in.Post(Off(n, ch));
                 in.Post(Event(TNoteEvent::AllNotesOff, ch));
             }
         }},
        {"more notes than the queue holds: their note-offs are lost",
         [](TNoteInbox& in) { in.Post(On(60)); },
         [](TNoteInbox& in) {
             bool refused = false;
             for (int i = 0; i < 5000; ++i) refused = !in.Post(On(20 + i % 100, i % 16)) || refused;
             for (int i = 0; i < 5000; ++i) in.Post(Off(20 + i % 100, i % 16));
             in.Post(Off(60));
             EXPECT_TRUE(refused) << "the case must overfill the queue";
         }},
        {"the pedal-up lost in a full queue",
         [](TNoteInbox& in) {
             in.Post(Pedal(true));
             in.Post(On(60));
             in.Post(Off(60));
         },
         [](TNoteInbox& in) {
             for (std::size_t i = 0; i < TNoteInbox::kCapacity; ++i) in.Post(Pedal(true));
             EXPECT_FALSE(in.Post(Pedal(false)));
         }},
    };
    for (const TCase& c : cases) {
        TNoteInbox midi;
        TInstrument inst(&midi);
        Tables(inst);
        c.sounding(midi);
        RenderSilent(inst, 4410);
        ASSERT_GT(inst.Sounding(), 0) << c.what;
        c.burst(midi);
        ExpectEndedWithin10ms(inst, c.what);
        EXPECT_FALSE(inst.Waiting()) << c.what;
    }
}

// A stream of bends leaves its latest value, and it plays.
TEST(NoNoteHangs, TheLatestBendPlays)
{
    TNoteInbox midi;
    TInstrument inst(&midi);
    Tables(inst);
    midi.Post(On(69, 3));
    for (int i = 0; i < 1000; ++i) midi.Post(Bend(i % 2 ? -8192 : 8191, 3));
    midi.Post(Bend(4096, 3));  // a semitone up
    std::vector<float> out(172 * 256);  // a second, in whole callbacks
    for (std::size_t at = 0; at < out.size(); at += 256) inst.Render(out.data() + at, 256);
    int crossings = 0;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 4410; i < out.size(); ++i)
        if (out[i - 1] < 0 && out[i] >= 0) {
            if (!crossings) first = i;
            last = i;
            ++crossings;
        }
    const double hz = (crossings - 1) / (static_cast<double>(last - first) / TBandLimitedSet::kRate);
    EXPECT_NEAR(hz / TInstrument::Frequency(70), 1.0, 1e-3);
}

// Notes sent while the instrument starts wait in the inbox and keep their
// order: a note whose off came at once never sounds on, the other does until
// its own off.
TEST(NoNoteHangs, NotesBeforeTheInstrumentStartsKeepTheirOrder)
{
    TNoteInbox midi;
    midi.Post(On(60));
    midi.Post(Off(60));
    midi.Post(On(64));
    EXPECT_EQ(midi.NotesOn(), 2u);
    EXPECT_EQ(midi.LastNote(), 64);
    EXPECT_TRUE(midi.Waiting());
    TInstrument inst(&midi);
    Tables(inst);
    RenderSilent(inst, 4410);
    EXPECT_EQ(inst.Sounding(), 1);
    EXPECT_FALSE(midi.Waiting());
    midi.Post(Off(64));
    ExpectEndedWithin10ms(inst, "the second note's off");
}

}  // namespace
