// The instrument's sound, measured: pitch, every harmonic's level, and the
// floor under everything that is not a harmonic, for a sine, a full-scale
// square and a ramp from A0 to MIDI 127; and the voices' rules (ramps,
// stealing, sustain, bend and edits at period boundaries).
#include "instrument/InstrumentU.h"
#include "preview/PreviewU.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 44100;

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

// 440 Hz times 2^((note - 69) / 12), the twelfth root found by bisection
// with plain products, so that no library function decides the pitch.
double Pitch(int note)
{
    const int semitones = note - 69;
    const int octaves = semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12);
    const int r = semitones - 12 * octaves;  // 0 .. 11
    double lo = 1, hi = 2;
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const double mid = (lo + hi) / 2;
        if (mid == lo || mid == hi) break;
        double p = 1;
        for (int j = 0; j < 12; ++j) p *= mid;
        (p < static_cast<double>(1 << r) ? lo : hi) = mid;
    }
    double hz = 440 * lo;
    for (int o = 0; o < octaves; ++o) hz *= 2;
    for (int o = 0; o > octaves; --o) hz /= 2;
    return hz;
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

// One second under a Kaiser window (beta 20: sidelobes far below -140 dB);
// amplitudes per 1 Hz bin, scaled so that a sine of amplitude A shows A at
// its peak.
struct TSpectrum {
    std::vector<double> power;  // |X|^2 per bin, 0 .. 22050
    double scale = 0;           // from summed power to squared amplitude
    double window = 0;          // sum of the window
    std::vector<double> x;      // the windowed signal

    explicit TSpectrum(const std::vector<float>& s) : x(static_cast<std::size_t>(kRate))
    {
        const int n = kRate;
        double energy = 0;
        for (int i = 0; i < n; ++i) {
            const double r = 2.0 * i / (n - 1) - 1;
            const double w = std::cyl_bessel_i(0.0, 20 * std::sqrt(1 - r * r)) / std::cyl_bessel_i(0.0, 20.0);
            x[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(i)] * w;
            window += w;
            energy += w * w;
        }
        std::vector<std::complex<double>> X(static_cast<std::size_t>(n / 2 + 1));
        fftw_plan plan = fftw_plan_dft_r2c_1d(n, x.data(), reinterpret_cast<fftw_complex*>(X.data()), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        for (const auto& c : X) power.push_back(std::norm(c));
        // A sine of amplitude A spreads (A/2)^2 n energy over its lobe.
        scale = 4.0 / (energy * n);
    }
    // The amplitude of a component at `hz`, from the power of its lobe.
    double Amplitude(double hz) const
    {
        double sum = 0;
        const int c = static_cast<int>(std::lround(hz));
        for (int b = std::max(0, c - 10); b <= std::min<int>(static_cast<int>(power.size()) - 1, c + 10); ++b)
            sum += power[static_cast<std::size_t>(b)];
        return std::sqrt(sum * scale);
    }
    // Where the main lobe around `guess` peaks, to a micro-hertz: the
    // windowed signal's transform at any frequency, by golden section over
    // +-3 Hz (inside the lobe, whose half-width is 6.4 Hz). A pitch off by
    // more ends at the edge of the search, and shows.
    double PeakHz(double guess) const
    {
        const auto magnitude = [this](double hz) {
            std::complex<double> sum, rotor;
            const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / kRate);
            for (std::size_t i = 0; i < x.size(); ++i) {
                // A fresh rotor every 1024 samples keeps the product's drift far below 1e-12.
                if (i % 1024 == 0) rotor = std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
                sum += x[i] * rotor;
                rotor *= step;
            }
            return std::abs(sum);
        };
        const double golden = (std::sqrt(5.0) - 1) / 2;
        double a = guess - 3, b = guess + 3;
        double c = b - golden * (b - a), d = a + golden * (b - a);
        double fc = magnitude(c), fd = magnitude(d);
        while (b - a > 1e-6) {
            if (fc > fd) {
                b = d, d = c, fd = fc;
                c = b - golden * (b - a), fc = magnitude(c);
            } else {
                a = c, c = d, fc = fd;
                d = a + golden * (b - a), fd = magnitude(d);
            }
        }
        return (a + b) / 2;
    }
    // The strongest single bin's amplitude outside every lobe listed.
    double LargestOutside(const std::vector<double>& centres) const
    {
        std::vector<bool> inside(power.size(), false);
        for (double c : centres)
            for (int b = static_cast<int>(c) - 12; b <= static_cast<int>(c) + 13; ++b)
                if (b >= 0 && b < static_cast<int>(power.size())) inside[static_cast<std::size_t>(b)] = true;
        double worst = 0;
        for (std::size_t b = 0; b < power.size(); ++b)
            if (!inside[b]) worst = std::max(worst, std::sqrt(power[b]) * 2 / window);
        return worst;
    }
};

double Db(double ratio) { return 20 * std::log10(ratio); }

TEST(Instrument, BandLimitedAtEveryPitch)
{
    struct TShape {
        const char* name;
        const std::function<int(int)>& wave;
    } shapes[] = {{"sine", kSine}, {"square", kSquare}, {"ramp", kRamp}};
    for (const TShape& shape : shapes) {
        const auto period = PeriodOf(shape.wave);
        // The period's own harmonics, in 16-bit units.
        std::vector<double> level(512);
        for (int k = 1; k < 512; ++k) {
            std::complex<double> sum;
            for (int n = 0; n < 1024; ++n) sum += static_cast<double>(period[static_cast<std::size_t>(n)]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024);
            level[static_cast<std::size_t>(k)] = 2 * std::abs(sum) / 1024;
        }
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
            const TSpectrum spectrum(Render(inst, kRate));
            const double hz = Pitch(note);
            EXPECT_NEAR(spectrum.PeakHz(hz) / hz, 1.0, 1e-4) << shape.name << " note " << note;
            std::vector<double> harmonics;
            double strongest = 0;
            for (int k = 0; k * hz < kRate / 2.0; ++k) harmonics.push_back(k * hz);
            for (int k = 1; k < 512 && k * hz < kRate / 2.0; ++k) strongest = std::max(strongest, level[static_cast<std::size_t>(k)]);
            for (int k = 1; k < 512 && k * hz < 20000; ++k) {
                if (level[static_cast<std::size_t>(k)] < strongest / 1000) continue;  // more than 60 dB down
                const double got = spectrum.Amplitude(k * hz);
                EXPECT_NEAR(Db(got / level[static_cast<std::size_t>(k)]), 0, 0.1)
                    << shape.name << " note " << note << " harmonic " << k;
            }
            const double floor = Db(spectrum.LargestOutside(harmonics) / strongest);
            EXPECT_LT(floor, -96) << shape.name << " note " << note;
            RecordProperty(std::string(shape.name) + "_" + std::to_string(note) + "_floor_db", std::to_string(floor));
            // The fundamental the only harmonic below 20 kHz (from MIDI 124
            // up): a pure tone, the second harmonic gone even below Nyquist.
            if (2 * hz >= 20000) {
                const double rest = Db(spectrum.LargestOutside({0, hz}) / level[1]);
                EXPECT_LT(rest, -96) << shape.name << " note " << note << " is not a pure tone";
            }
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
