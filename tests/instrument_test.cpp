// The instrument's sound, measured: pitch, every harmonic's level, and the
// floor under everything that is not a harmonic, for a sine, a full-scale
// square and a ramp from A0 to MIDI 127; and the voices' rules (ramps,
// stealing, sustain, bend and edits at period boundaries).
#include "SpectrumCheck.h"
#include "instrument/InstrumentU.h"
#include "preview/PreviewU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace {

using namespace spectrum_check;

// The period the preview makes of a waveform.
std::vector<std::int32_t> PeriodOf(const std::function<int(int)>& wave)
{
    std::int16_t w[256];
    for (int k = 0; k < 256; ++k) w[k] = static_cast<std::int16_t>(wave(k));
    TSpline spline;
    std::vector<std::int32_t> sound(1024);
    preview::InterpolateWave(spline, w, sound.data());
    return sound;
}

const std::function<int(int)> kSine = [](int k) { return static_cast<int>(std::lround(127 * std::sin(2 * std::numbers::pi * k / 256))); };
const std::function<int(int)> kSquare = [](int k) { return k < 128 ? 127 : -128; };
const std::function<int(int)> kRamp = [](int k) { return k - 128; };

std::vector<float> Render(TInstrument& inst, int frames)
{
    std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
    for (int at = 0; at < frames; at += 256) inst.Render(out.data() + at, std::min(256, frames - at));
    return out;
}

TNoteEvent On(int note, int velocity = 127, int channel = 0)
{
    TNoteEvent e;
    e.kind = TNoteEvent::NoteOn;
    e.note = static_cast<std::uint8_t>(note);
    e.velocity = static_cast<std::uint8_t>(velocity);
    e.channel = static_cast<std::uint8_t>(channel);
    return e;
}
TNoteEvent Off(int note)
{
    TNoteEvent e = On(note, 0);
    e.kind = TNoteEvent::NoteOff;
    return e;
}

TEST(Instrument, BandLimitedAtEveryPitch)
{
    struct TShape {
        const char* name;
        const std::function<int(int)>& wave;
    } shapes[] = {{"sine", kSine}, {"square", kSquare}, {"ramp", kRamp}};
    for (const TShape& shape : shapes) {
        const auto period = PeriodOf(shape.wave);
        const std::vector<double> level = HarmonicLevels(period);
        // Across the keyboard, then every note of the top octave and more,
        // where the harmonics thin out to the fundamental alone.
        std::vector<int> notes {21, 45, 60, 69, 84, 96};
        for (int note = 108; note <= 127; ++note) notes.push_back(note);
        for (int note : notes) {
            TInstrument inst;
            inst.SetPeriod(period.data(), 100);
            inst.WaitForTables();
            inst.Post(TInstrument::Keyboard, On(note));
            Render(inst, 4410);  // past the attack
            ExpectBandLimited(Render(inst, kRate), level, note, std::string(shape.name) + " note " + std::to_string(note),
                              std::string(shape.name) + "_" + std::to_string(note));
        }
    }
}

// Rising zero crossings of a sine note, interpolated: its frequency.
double MeasuredHz(const std::vector<float>& s)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double t = static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    return (crossings - 1) / ((last - first) / kRate);
}

struct Voices : ::testing::Test {
    TInstrument inst;
    void Period(const std::function<int(int)>& wave, int volume = 100)
    {
        const auto p = PeriodOf(wave);
        inst.SetPeriod(p.data(), volume);
        inst.WaitForTables();
    }
    void Post(const TNoteEvent& e) { inst.Post(TInstrument::Keyboard, e); }
};

TEST_F(Voices, PitchAndLevel)
{
    Period(kSine, 80);
    for (int note : {21, 60, 69, 108}) {
        Post(On(note));
        Render(inst, 4410);
        const double hz = MeasuredHz(Render(inst, kRate));
        EXPECT_NEAR(hz / TInstrument::Frequency(note), 1.0, 1e-4) << "note " << note;
        Post(Off(note));
        Render(inst, 4410);
        EXPECT_EQ(inst.Sounding(), 0);
    }
    // Velocity 127 is the preview's scale at its volume; others in proportion.
    const auto sine = PeriodOf(kSine);
    const double preview = *std::max_element(sine.begin(), sine.end()) * 80 / 100.0;
    for (int velocity : {127, 64}) {
        Post(On(69, velocity));
        Render(inst, 4410);
        const auto s = Render(inst, 4410);
        EXPECT_NEAR(*std::max_element(s.begin(), s.end()) / preview, velocity / 127.0, 2e-3) << velocity;
        Post(Off(69));
        Render(inst, 4410);
    }
}

// A constant waveform makes the ramps plain to see: 2 to 10 ms up and down,
// and nothing after.
TEST_F(Voices, RampsAtStartAndStopAndAFastFadeWhenStolen)
{
    Period([](int) { return 100; });
    const float full = 25600;
    Post(On(60));
    const auto up = Render(inst, 1000);
    const auto firstFull = std::find_if(up.begin(), up.end(), [&](float v) { return v >= full * 0.9999f; }) - up.begin();
    EXPECT_GE(firstFull, 88);   // 2 ms
    EXPECT_LE(firstFull, 441);  // 10 ms
    for (std::size_t i = 1; i < static_cast<std::size_t>(firstFull); ++i) ASSERT_GE(up[i], up[i - 1]) << i;
    Post(Off(60));
    const auto down = Render(inst, 1000);
    const auto silent = std::find(down.begin(), down.end(), 0.0f) - down.begin();
    EXPECT_GE(silent, 88);
    EXPECT_LE(silent, 441);
    EXPECT_EQ(inst.Sounding(), 0);

    // Sixteen voices, then a seventeenth: the oldest fades within 5 ms.
    for (int n = 0; n < 16; ++n) Post(On(40 + n, 8));
    Render(inst, 1000);
    EXPECT_EQ(inst.Sounding(), 16);
    const auto sixteen = Render(inst, 1)[0];
    Post(On(80, 8));
    const auto steal = Render(inst, 400);
    EXPECT_EQ(inst.Sounding(), 16);
    const float oneVoice = full * 8 / 127;
    const auto dip = std::min_element(steal.begin(), steal.end()) - steal.begin();
    EXPECT_NEAR(steal[static_cast<std::size_t>(dip)], sixteen - oneVoice, 1.0f) << "the oldest is gone";
    EXPECT_LE(dip, 221);  // 5 ms
    EXPECT_NEAR(steal.back(), sixteen, 1.0f) << "and the new note has come in";

    // A note off that comes while its stolen voice still fades: it never starts.
    Post(On(81, 8));
    Post(Off(81));
    Render(inst, 1000);
    EXPECT_EQ(inst.Sounding(), 15);
}

TEST_F(Voices, SustainHoldsReleasedNotes)
{
    Period([](int) { return 50; });
    TNoteEvent pedal;
    pedal.kind = TNoteEvent::Sustain;
    pedal.value = 127;
    Post(On(60));
    Post(pedal);
    Post(Off(60));
    Render(inst, 22050);
    EXPECT_EQ(inst.Sounding(), 1);
    pedal.value = 0;
    Post(pedal);
    Render(inst, 441);
    EXPECT_EQ(inst.Sounding(), 0);

    // A note that must steal a voice, its note off under the pedal and the
    // pedal up, all before one callback: the pedal lets go of it too.
    for (int n = 0; n < 16; ++n) Post(On(40 + n));
    Render(inst, 441);
    pedal.value = 127;
    Post(pedal);
    Post(On(80));
    Post(Off(80));
    pedal.value = 0;
    Post(pedal);
    Render(inst, 4410);
    EXPECT_EQ(inst.Sounding(), 15) << "the stolen voice's note does not stay";
    for (int n = 0; n < 16; ++n) Post(Off(40 + n));
    Render(inst, 4410);
    EXPECT_EQ(inst.Sounding(), 0) << "nothing hangs";
}

// A new waveform, volume or bend is heard whole from each voice's next
// period boundary.
TEST_F(Voices, EditsAndBendAtThePeriodBoundary)
{
    Period([](int) { return 10; });
    Post(On(45));  // 110 Hz: 400.9 samples a period
    Render(inst, 4410);
    Period([](int) { return 20; });
    const auto s = Render(inst, 1000);
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (std::fabs(s[i] - s[i - 1]) > 0.01f) changes.push_back(i);
    ASSERT_EQ(changes.size(), 1u) << "one change, from one level to the other";
    EXPECT_NEAR(s[changes[0] - 1], 2560.0f, 0.01f);
    EXPECT_NEAR(s[changes[0]], 5120.0f, 0.01f);
    // The change falls where the phase (n 110 / 44100 of a period) wraps.
    const double step = TInstrument::Frequency(45) / kRate;
    const double periods = (4410 + static_cast<double>(changes[0])) * step;
    EXPECT_LT(periods - std::floor(periods), step * 1.001) << periods;

    Period(kSine);
    Render(inst, 4410);
    TNoteEvent bend;
    bend.kind = TNoteEvent::Bend;
    bend.value = 8191;
    Post(bend);
    Render(inst, 4410);
    EXPECT_NEAR(MeasuredHz(Render(inst, kRate)) / (TInstrument::Frequency(45 + 2.0 * 8191 / 8192)), 1.0, 1e-4);
}

}  // namespace
