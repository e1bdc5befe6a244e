// MIDI into the instrument: the messages it takes and ignores, and a real
// JACK server (its dummy driver) between another program's output and our
// port "MORLIX". Run by with_jack.sh; without a server, MIDI is simply off.
#include "instrument/MidiInputU.h"

#include <gtest/gtest.h>

#include <atomic>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

TEST(Midi, DecodesWhatItHandlesAndNothingElse)
{
    using K = TNoteEvent;
    const struct {
        std::vector<unsigned char> bytes;
        std::optional<K::TKind> kind;
        int channel, note, velocity, value;
    } cases[] = {
        {{0x90, 60, 100}, K::NoteOn, 0, 60, 100, 0},
        {{0x9F, 61, 0}, K::NoteOff, 15, 61, 0, 0},   // on at velocity 0 is off
        {{0x83, 62, 40}, K::NoteOff, 3, 62, 0, 0},
        {{0xB5, 64, 127}, K::Sustain, 5, 0, 0, 1},
        {{0xB5, 64, 63}, K::Sustain, 5, 0, 0, 0},
        {{0xB0, 123, 0}, K::AllNotesOff, 0, 0, 0, 0},
        {{0xBF, 120, 0}, K::AllNotesOff, 15, 0, 0, 0},
        {{0xE2, 0x00, 0x40}, K::Bend, 2, 0, 0, 0},
        {{0xE2, 0x7F, 0x7F}, K::Bend, 2, 0, 0, 8191},
        {{0xE2, 0x00, 0x00}, K::Bend, 2, 0, 0, -8192},
        {{0xB0, 7, 100}, std::nullopt, 0, 0, 0, 0},   // volume: not ours
        {{0xC0, 5}, std::nullopt, 0, 0, 0, 0},        // program change
        {{0x90, 60}, std::nullopt, 0, 0, 0, 0},       // short
        {{0x90, 0x80, 1}, std::nullopt, 0, 0, 0, 0},  // a status byte where data belongs
        {{60, 100, 1}, std::nullopt, 0, 0, 0, 0},     // no status
        {{0xF0, 1, 2, 0xF7}, std::nullopt, 0, 0, 0, 0},
        {{}, std::nullopt, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto e = midi::Decode(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(e.has_value(), c.kind.has_value()) << static_cast<int>(c.bytes.empty() ? 0 : c.bytes[0]);
        if (!e) continue;
        EXPECT_EQ(e->kind, *c.kind);
        EXPECT_EQ(e->channel, c.channel);
        EXPECT_EQ(e->note, c.note);
        EXPECT_EQ(e->velocity, c.velocity);
        EXPECT_EQ(e->value, c.value);
    }
    // Any bytes at all: decoded or not, never a crash.
    std::mt19937 rng(5);
    for (int n = 0; n < 100000; ++n) {
        std::vector<unsigned char> b(rng() % 5);
        for (auto& x : b) x = static_cast<unsigned char>(rng());
        midi::Decode(b.data(), b.size());
    }
}

// Another program's output joined to our port through the server: notes,
// pedal and bend reach the instrument, on any channel.
TEST(Midi, ThroughAJackServer)
{
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "run by with_jack.sh";
    std::mutex lock;
    std::vector<TNoteEvent> got;
    TMidiInput input([&](const TNoteEvent& e) {
        std::lock_guard<std::mutex> hold(lock);
        got.push_back(e);
    });
    ASSERT_TRUE(input.Open());
    EXPECT_EQ(input.System(), "JACK");

    RtMidiOut out(RtMidi::UNIX_JACK, "keys");
    out.openVirtualPort("out");
    std::size_t index = 0;
    const auto sources = input.Sources();
    while (index < sources.size() && sources[index].find("keys") == std::string::npos) ++index;
    ASSERT_LT(index, sources.size()) << "our port lists the other program's output";
    ASSERT_TRUE(input.Connect(index));
    EXPECT_NE(input.Connected().find("keys"), std::string::npos);

    const std::vector<std::vector<unsigned char>> sent = {
        {0x90, 60, 100}, {0xB3, 64, 127}, {0xE3, 0x00, 0x60}, {0xC0, 1}, {0x83, 60, 0}, {0xB3, 123, 0}};
    for (const auto& m : sent) out.sendMessage(&m);
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> hold(lock);
            if (got.size() >= 5) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(got.size(), 5u) << "the program change is not ours";
    EXPECT_EQ(got[0].kind, TNoteEvent::NoteOn);
    EXPECT_EQ(got[0].note, 60);
    EXPECT_EQ(got[1].kind, TNoteEvent::Sustain);
    EXPECT_EQ(got[1].channel, 3);
    EXPECT_EQ(got[2].kind, TNoteEvent::Bend);
    EXPECT_EQ(got[2].value, 0x60 * 128 - 8192);
    EXPECT_EQ(got[3].kind, TNoteEvent::NoteOff);
    EXPECT_EQ(got[4].kind, TNoteEvent::AllNotesOff);
}

// The whole way: the server's thread decodes into the inbox, the instrument
// starts on the first note seen (as the window does) and renders on a thread
// of its own; a note, a stream of bends and a panic leave nothing sounding.
TEST(Midi, FromTheServersThreadToTheVoices)
{
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "run by with_jack.sh";
    TNoteInbox inbox;
    TMidiInput input([&](const TNoteEvent& e) { inbox.Post(e); });
    ASSERT_TRUE(input.Open());
    RtMidiOut out(RtMidi::UNIX_JACK, "keys");
    out.openVirtualPort("out");
    const auto sources = input.Sources();
    std::size_t index = 0;
    while (index < sources.size() && sources[index].find("keys") == std::string::npos) ++index;
    ASSERT_TRUE(input.Connect(index));
    // A new connection carries messages from one of the server's next
    // cycles on: the first note goes again until it arrives.
    const std::vector<unsigned char> on = {0x90, 69, 100};
    for (int i = 0; i < 500 && inbox.NotesOn() == 0; ++i) {
        out.sendMessage(&on);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GT(inbox.NotesOn(), 0u);
    TInstrument inst(&inbox);
    std::vector<std::int32_t> period(TBandLimitedSet::kPeriodValues);
    for (std::size_t i = 0; i < period.size(); ++i) period[i] = (static_cast<int>(i) % 256 - 128) * 100;
    inst.SetPeriod(period.data(), 80);
    inst.WaitForTables();
    std::atomic<bool> done {false};
    std::atomic<long> rendered {0};
    std::thread audio([&] {
        std::vector<float> buffer(256);
        while (!done.load()) {
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            inst.Render(buffer.data(), 256);
            rendered.fetch_add(256);
        }
    });
    for (int i = 0; i < 5000 && inst.Sounding() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(inst.Sounding(), 1) << "the note taken from the inbox sounds (once for each time it went)";
    for (int i = 0; i < 300; ++i) {
        const std::vector<unsigned char> bend = {0xE0, static_cast<unsigned char>(i % 128), static_cast<unsigned char>(i % 128)};
        out.sendMessage(&bend);
    }
    const std::vector<unsigned char> off = {0x80, 69, 0};
    for (unsigned char ch = 0; ch < 16; ++ch)
        for (unsigned char n = 0; n < 128; ++n) {
            const std::vector<unsigned char> panic = {static_cast<unsigned char>(0x80 | ch), n, 0};
            out.sendMessage(&panic);
        }
    // RtMidiOut drops what the server's port cannot take in one cycle: the
    // note-off goes again until the note has ended (a second one is harmless).
    for (int i = 0; i < 500 && inst.Sounding() > 0; ++i) {
        out.sendMessage(&off);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(inst.Sounding(), 0);
    done = true;
    audio.join();
    EXPECT_GT(rendered.load(), 0);
}

// No server and no sequencer: no port, no message, no harm.
TEST(Midi, WithoutAMidiSystemItIsOffSilently)
{
    if (std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "a server runs for this run";
    TMidiInput input([](const TNoteEvent&) {});
    if (input.System() == "ALSA") GTEST_SKIP() << "this machine has a sequencer";
    EXPECT_FALSE(input.Open());
    EXPECT_TRUE(input.Sources().empty());
    EXPECT_FALSE(input.Connect(0));
}

}  // namespace
