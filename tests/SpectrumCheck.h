// The instrument's band limit, measured on one second of a note: its pitch,
// each harmonic's level against the period's own, and the floor under all
// that is not a harmonic. The instrument's tests measure what it renders;
// the window's, what SDL's disk driver recorded of it.
#pragma once

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace spectrum_check {

inline constexpr int kRate = 44100;

// 440 Hz times 2^((note - 69) / 12), the twelfth root found by bisection
// with plain products, so that no library function decides the pitch.
inline double Pitch(int note)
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

inline double Db(double ratio) { return 20 * std::log10(ratio); }

// The period's own harmonics (1 .. 511), in its 16-bit units.
inline std::vector<double> HarmonicLevels(const std::vector<std::int32_t>& period)
{
    std::vector<double> level(512);
    for (int k = 1; k < 512; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < 1024; ++n) sum += static_cast<double>(period[static_cast<std::size_t>(n)]) * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024);
        level[static_cast<std::size_t>(k)] = 2 * std::abs(sum) / 1024;
    }
    return level;
}

// Every rule for one second of a note past its attack: at its pitch within
// 0.01 %; each harmonic below 20 kHz within 0.1 dB of `level` (the period's
// harmonics at the gain the note plays); nothing that is not a harmonic
// (aliases included: nothing may reach 22.05 kHz) within 96 dB of the
// strongest harmonic; a pure tone once the fundamental is the only harmonic
// below 20 kHz. `what` names the note in messages; the floor is recorded as
// the property `property`_floor_db.
inline void ExpectBandLimited(const std::vector<float>& second, const std::vector<double>& level, int note,
                              const std::string& what, const std::string& property)
{
    const TSpectrum spectrum(second);
    const double hz = Pitch(note);
    EXPECT_NEAR(spectrum.PeakHz(hz) / hz, 1.0, 1e-4) << what;
    std::vector<double> harmonics;
    double strongest = 0;
    for (int k = 0; k * hz < kRate / 2.0; ++k) harmonics.push_back(k * hz);
    for (int k = 1; k < 512 && k * hz < kRate / 2.0; ++k) strongest = std::max(strongest, level[static_cast<std::size_t>(k)]);
    for (int k = 1; k < 512 && k * hz < 20000; ++k) {
        if (level[static_cast<std::size_t>(k)] < strongest / 1000) continue;  // more than 60 dB down
        const double got = spectrum.Amplitude(k * hz);
        EXPECT_NEAR(Db(got / level[static_cast<std::size_t>(k)]), 0, 0.1) << what << " harmonic " << k;
    }
    const double floor = Db(spectrum.LargestOutside(harmonics) / strongest);
    EXPECT_LT(floor, -96) << what;
    ::testing::Test::RecordProperty(property + "_floor_db", std::to_string(floor));
    // The fundamental the only harmonic below 20 kHz (from MIDI 124 up): a
    // pure tone, the second harmonic gone even below Nyquist.
    if (2 * hz >= 20000) {
        const double rest = Db(spectrum.LargestOutside({0, hz}) / level[1]);
        EXPECT_LT(rest, -96) << what << " is not a pure tone";
    }
}

}  // namespace spectrum_check
