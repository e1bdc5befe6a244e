// The window as a musician meets it: another program's MIDI through a real
// JACK server (with_jack.sh, at the period the test entry names), and what
// the window plays recorded by SDL's disk driver. No note may hang whatever
// arrives, and the highest notes stay band-limited. The tests go on by what
// was played; time limits only end a wait for a device or server that died.
#include "DiskAudio.h"
#include "FormProbe.h"
#include "SpectrumCheck.h"
#include "instrument/MidiInputU.h"
#include "platform/SoundService.h"
#include "preview/PreviewU.h"

#include <QTest>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace spectrum_check;
namespace fs = std::filesystem;

// Another program's MIDI output, "keys:out". Each message goes out in the
// server's cycle it is given for, counted from the first cycle after one that
// found the port joined (a new connection carries nothing sent before it
// takes effect), in order, as many in a cycle as the port's buffer takes; the
// rest follow in the next cycles, none dropped.
class TJackKeys {
public:
    struct TMessage {
        std::uint32_t cycle = 0;
        std::array<std::uint8_t, 3> bytes {};
    };

    TJackKeys()
    {
        FClient = jack_client_open("keys", JackNoStartServer, nullptr);
        if (!FClient) return;
        FPort = jack_port_register(FClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        FRing = jack_ringbuffer_create(1 << 16);
        if (!FPort || !FRing || jack_set_process_callback(FClient, &TJackKeys::Process, this) != 0 ||
            jack_activate(FClient) != 0)
            Close();
    }
    ~TJackKeys() { Close(); }
    TJackKeys(const TJackKeys&) = delete;
    TJackKeys& operator=(const TJackKeys&) = delete;

    bool Open() const { return FClient != nullptr; }
    std::uint32_t Period() const { return jack_get_buffer_size(FClient); }
    // In the order of their cycles; false if they do not fit.
    bool Send(const std::vector<TMessage>& messages)
    {
        if (jack_ringbuffer_write_space(FRing) < messages.size() * sizeof(TMessage)) return false;
        for (const TMessage& m : messages) jack_ringbuffer_write(FRing, reinterpret_cast<const char*>(&m), sizeof m);
        FQueued += messages.size();
        return true;
    }
    // Every message sent is in the port, and the cycle that carried the last
    // one has ended, the receiver's part of it included.
    bool Delivered() const
    {
        return FSent.load(std::memory_order_acquire) == FQueued &&
               FCycle.load(std::memory_order_acquire) >= FLastSending.load(std::memory_order_relaxed) + 2;
    }

private:
    static int Process(jack_nframes_t frames, void* self)
    {
        static_cast<TJackKeys*>(self)->Cycle(frames);
        return 0;
    }
    void Cycle(jack_nframes_t frames)
    {
        void* buffer = jack_port_get_buffer(FPort, frames);
        jack_midi_clear_buffer(buffer);
        if (!FLive) {
            FLive = FJoined;
            FJoined = jack_port_connected(FPort) > 0;
            if (!FLive) return;
        }
        const std::uint32_t cycle = FCycle.load(std::memory_order_relaxed);
        std::uint64_t sent = 0;
        TMessage m;
        while (jack_ringbuffer_peek(FRing, reinterpret_cast<char*>(&m), sizeof m) == sizeof m && m.cycle <= cycle) {
            jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, m.bytes.size());
            if (!data) break;  // the port is full for this cycle
            std::copy(m.bytes.begin(), m.bytes.end(), data);
            jack_ringbuffer_read_advance(FRing, sizeof m);
            ++sent;
        }
        if (sent) {
            FLastSending.store(cycle, std::memory_order_relaxed);
            FSent.fetch_add(sent, std::memory_order_release);
        }
        FCycle.store(cycle + 1, std::memory_order_release);
    }
    void Close()
    {
        if (FClient) jack_client_close(FClient);  // deactivates: no cycle runs after this
        if (FRing) jack_ringbuffer_free(FRing);
        FClient = nullptr;
        FRing = nullptr;
    }

    jack_client_t* FClient = nullptr;
    jack_port_t* FPort = nullptr;
    jack_ringbuffer_t* FRing = nullptr;
    std::uint64_t FQueued = 0;                         // the test's thread's
    bool FLive = false, FJoined = false;               // the server's thread's
    std::atomic<std::uint32_t> FCycle {0}, FLastSending {0};
    std::atomic<std::uint64_t> FSent {0};
};

using TMessage = TJackKeys::TMessage;

constexpr int kVelocity = 100;          // the ramp's peak then stays well below full scale
constexpr int kDeadline = 20000;        // ms, for a device or server that stopped
constexpr std::size_t kSettle = 11025;  // frames played after the last message before the verdict
constexpr std::size_t kQuiet = 8820;    // exact silence at the end of those: every note ended
constexpr std::size_t kAttack = 4410;   // frames skipped before a note is measured

TMessage Message(int status, int data1, int data2, std::uint32_t cycle)
{
    return {cycle, {static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1), static_cast<std::uint8_t>(data2)}};
}
TMessage On(int channel, int note, std::uint32_t cycle = 0) { return Message(0x90 | channel, note, kVelocity, cycle); }
TMessage Off(int channel, int note, std::uint32_t cycle = 0) { return Message(0x80 | channel, note, 0, cycle); }
TMessage Control(int channel, int controller, int value) { return Message(0xB0 | channel, controller, value, 0); }
TMessage Bend(int channel, int value) { return Message(0xE0 | channel, value & 0x7F, value >> 7, 0); }

bool AnySound(const std::vector<std::int16_t>& out)
{
    return std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
}

struct MidiWindow : ::testing::Test {
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TJackKeys> keys;
    fs::path file;

    void SetUp() override
    {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "run by with_jack.sh";
        ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
        ASSERT_NE(std::getenv("SDL_DISKAUDIOFILE"), nullptr);
        file = std::getenv("SDL_DISKAUDIOFILE");
        SoundService().Shutdown();  // the next device opens a new file
        fs::remove(file);
        form = std::make_unique<TForm1>();
        for (int k = 0; k < 256; ++k) TForm1Probe::Wave(*form)[k] = static_cast<std::int16_t>(k - 128);  // every harmonic
        form->show();
        form->Playing().StartMidi();
        ASSERT_TRUE(form->Playing().MidiInput()->Open());
        keys = std::make_unique<TJackKeys>();
        ASSERT_TRUE(keys->Open());
        const auto sources = form->Playing().MidiInput()->Sources();
        const auto out = std::find(sources.begin(), sources.end(), "keys:out");
        ASSERT_NE(out, sources.end());
        ASSERT_TRUE(form->Playing().MidiInput()->Connect(static_cast<std::size_t>(out - sources.begin())));
    }
    void TearDown() override
    {
        if (form) TForm1Probe::Modified(*form) = false;
        form.reset();
        keys.reset();
        SoundService().Shutdown();
    }

    TInstrument* Instrument() const { return form->Playing().Instrument(); }
    bool Sounding(int voices) const { return Instrument() && Instrument()->Sounding() == voices; }
    static bool Eventually(const std::function<bool()>& done) { return QTest::qWaitFor(done, kDeadline); }
    // Waits, the window's events going on, until the recording satisfies `done`.
    bool Played(const std::function<bool(const std::vector<std::int16_t>&)>& done) const
    {
        return Eventually([&] { return done(ReadSamples(file)); });
    }

    // Once everything sent has reached the window and the device has played
    // kSettle frames more: every voice ended, the recording fell to exact
    // silence and stayed silent, and panel 2 shows what it showed before.
    void ExpectEveryNoteEnds()
    {
        ASSERT_TRUE(Eventually([&] { return keys->Delivered(); })) << "the server stopped";
        const std::size_t delivered = ReadSamples(file).size();
        ASSERT_TRUE(Played([&](const auto& out) { return out.size() >= delivered + kSettle; })) << "the device stopped";
        const auto out = ReadSamples(file);
        const std::size_t silentFrom =
            static_cast<std::size_t>(std::find_if(out.rbegin(), out.rend(), [](std::int16_t v) { return v != 0; }).base() - out.begin());
        ASSERT_NE(Instrument(), nullptr);
        EXPECT_EQ(Instrument()->Sounding(), 0) << "a note hangs";
        ASSERT_GE(out.size() - silentFrom, kQuiet)
            << "sound until frame " << static_cast<std::ptrdiff_t>(silentFrom - delivered) << " of the "
            << out.size() - delivered << " played since the last message reached the window";
        EXPECT_TRUE(Eventually([&] { return form->StatusBar1->PanelText(2).isEmpty(); })) << "panel 2 as it was";
    }
};

// A pitch wheel swept through 300 values between a note and its note-off,
// all in one cycle.
TEST_F(MidiWindow, ANoteEndsAfterThreeHundredBends)
{
    ASSERT_TRUE(keys->Send({On(0, 69)}));
    ASSERT_TRUE(Eventually([&] { return Sounding(1); }));
    EXPECT_TRUE(Eventually([&] { return form->StatusBar1->PanelText(2) == "A4 440.0 Hz"; }));
    ASSERT_TRUE(Played(AnySound));
    std::vector<TMessage> burst;
    for (int i = 0; i < 300; ++i) burst.push_back(Bend(0, i * 16383 / 299));
    burst.push_back(Off(0, 69));
    ASSERT_TRUE(keys->Send(burst));
    ExpectEveryNoteEnds();
}

// A sequencer's panic over notes held on four channels, one of them under
// the pedal (only all-notes-off, the last of 2,064 messages, ends that one).
TEST_F(MidiWindow, APanicEndsEveryNote)
{
    ASSERT_TRUE(keys->Send({Control(9, 64, 127), On(0, 48), On(5, 60), On(9, 72), On(15, 84)}));
    ASSERT_TRUE(Eventually([&] { return Sounding(4); }));
    ASSERT_TRUE(Played(AnySound));
    std::vector<TMessage> panic;
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; note < 128; ++note) panic.push_back(Off(channel, note));
    for (int channel = 0; channel < 16; ++channel) panic.push_back(Control(channel, 123, 0));
    ASSERT_TRUE(keys->Send(panic));
    ExpectEveryNoteEnds();
}

// Notes from the moment the port is joined, before the instrument exists,
// all through its start: sixteen in the first cycle, then one in every cycle
// of the first second, each let go 0.1 s after it began (the early ones may
// wait in the queue until the instrument has started, then come together).
TEST_F(MidiWindow, NotesInTheFirstSecondAllEnd)
{
    ASSERT_EQ(Instrument(), nullptr) << "nothing of it runs before the first note";
    const std::uint32_t period = keys->Period();
    const std::uint32_t second = (44100 + period - 1) / period, held = (4410 + period - 1) / period;
    std::vector<TMessage> notes;
    for (std::uint32_t cycle = 0, n = 0; cycle < second; ++cycle)
        for (; n < 16 + cycle; ++n) {
            const int channel = static_cast<int>(n % 16), note = 36 + static_cast<int>(n % 48);
            notes.push_back(On(channel, note, cycle));
            notes.push_back(Off(channel, note, cycle + held));
        }
    std::stable_sort(notes.begin(), notes.end(), [](const TMessage& a, const TMessage& b) { return a.cycle < b.cycle; });
    ASSERT_TRUE(keys->Send(notes));
    ASSERT_TRUE(Eventually([&] { return Instrument() != nullptr; }));
    ASSERT_TRUE(Played(AnySound)) << "the notes were heard";
    ExpectEveryNoteEnds();
}

// The top of MIDI's range, each note alone: a steady second of it, past
// the attack, under the instrument's own spectral rules.
TEST_F(MidiWindow, HighNotesAreBandLimited)
{
    std::vector<std::int32_t> period(preview::kSoundValues);
    TSpline spline;
    preview::InterpolateWave(spline, TForm1Probe::Wave(*form), period.data());
    std::vector<double> level = HarmonicLevels(period);
    for (double& l : level) l *= TForm1Probe::Volume(*form) / 100.0 * kVelocity / 127.0;
    for (int note : {110, 115, 120, 127}) {
        const std::size_t before = ReadSamples(file).size();  // silence since the last note ended
        ASSERT_TRUE(keys->Send({On(0, note)}));
        std::size_t start = 0;
        ASSERT_TRUE(Played([&](const auto& out) {
            const auto first = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(std::min(before, out.size())), out.end(),
                                            [](std::int16_t v) { return v != 0; });
            start = static_cast<std::size_t>(first - out.begin());
            return first != out.end() && out.size() >= start + kAttack + kRate;
        })) << "note " << note;
        ASSERT_TRUE(keys->Send({Off(0, note)}));
        ASSERT_NO_FATAL_FAILURE(ExpectEveryNoteEnds()) << "note " << note;  // the next one starts from silence
        const auto out = ReadSamples(file);
        const auto from = out.begin() + static_cast<std::ptrdiff_t>(start + kAttack);
        ExpectBandLimited(std::vector<float>(from, from + kRate), level, note, "MIDI note " + std::to_string(note),
                          "midi_" + std::to_string(note));
    }
}

}  // namespace
