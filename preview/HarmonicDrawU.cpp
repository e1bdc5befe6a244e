#include "HarmonicDrawU.h"

#include "PreviewU.h"
#include "SpectrumViewU.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace harmonic_draw {

namespace {

using TSpectrum = std::array<std::complex<double>, 129>;

// e^(2 pi i m / 256), once.
const std::array<std::complex<double>, 256>& Twiddles()
{
    static const auto table = [] {
        std::array<std::complex<double>, 256> t {};
        for (int m = 0; m < 256; ++m) t[static_cast<std::size_t>(m)] = std::polar(1.0, 2 * std::numbers::pi * m / 256);
        return t;
    }();
    return table;
}

// The 256 samples' harmonics 0 .. 128 (a plain DFT: 256 points are few).
TSpectrum Dft(const double* w)
{
    const auto& t = Twiddles();
    TSpectrum X {};
    for (int k = 0; k <= 128; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < 256; ++n) sum += w[n] * std::conj(t[static_cast<std::size_t>((k * n) % 256)]);
        X[static_cast<std::size_t>(k)] = sum;
    }
    return X;
}

void Inverse(const TSpectrum& X, double* w)
{
    const auto& t = Twiddles();
    for (int n = 0; n < 256; ++n) {
        double v = X[0].real();
        for (int k = 1; k < 128; ++k) v += 2 * std::real(X[static_cast<std::size_t>(k)] * t[static_cast<std::size_t>((k * n) % 256)]);
        v += X[128].real() * (n % 2 ? -1 : 1);
        w[n] = v / 256;
    }
}

// The preview's powers of harmonics 1 .. 64.
std::array<double, kBars> Powers(TSpline& spline, TFFT& fft, const std::int16_t* wave)
{
    std::int32_t sound[preview::kSoundValues];
    preview::InterpolateWave(spline, wave, sound);
    spectrumview::Analyse(fft, sound);
    std::array<double, kBars> p {};
    for (int i = 0; i < kBars; ++i) p[static_cast<std::size_t>(i)] = fft.Power[i + 1];
    return p;
}

// The power in the middle of a bar's range of heights.
double PowerFor(int height) { return std::pow(20.0, (height + 0.5) / 34.0); }

}  // namespace

THeights Heights(TSpline& spline, TFFT& fft, const std::int16_t* wave)
{
    const auto p = Powers(spline, fft, wave);
    THeights h {};
    for (int i = 0; i < kBars; ++i) h[static_cast<std::size_t>(i)] = spectrumview::BarHeight(p[static_cast<std::size_t>(i)]);
    return h;
}

TResult Set(TSpline& spline, TFFT& fft, std::int16_t* wave, const std::map<int, std::optional<int>>& asked)
{
    double w[256];
    for (int n = 0; n < 256; ++n) w[n] = wave[n];
    const TSpectrum original = Dft(w);
    const auto before = Powers(spline, fft, wave);
    // Already as asked: the waveform stays as it is, to the bit.
    THeights current {};
    for (int i = 0; i < kBars; ++i) current[static_cast<std::size_t>(i)] = spectrumview::BarHeight(before[static_cast<std::size_t>(i)]);
    if (std::all_of(asked.begin(), asked.end(), [&](const auto& a) {
            if (a.first < 1 || a.first > kBars) return true;
            const int now = current[static_cast<std::size_t>(a.first - 1)];
            return a.second ? now == std::clamp(*a.second, 0, kTop) : before[static_cast<std::size_t>(a.first - 1)] == 0;
        }))
        return {current, false};
    // Power in the preview per squared magnitude here: the spline's gain at
    // each harmonic, measured where there is something to measure, else the
    // gain of a perfect interpolation (a cosine of amplitude a, 128 a here,
    // a / 2 in the analysed sound).
    std::array<double, kBars> gain {};
    for (int k = 1; k <= kBars; ++k) {
        const double m = std::norm(original[static_cast<std::size_t>(k)]);
        gain[static_cast<std::size_t>(k - 1)] = m > 1 ? before[static_cast<std::size_t>(k - 1)] / m : 1.0 / 131072;
    }
    std::int16_t best[256];
    std::copy(wave, wave + 256, best);
    int bestMiss = 1 << 30;
    THeights bestHeights {};
    std::int16_t trial[256];
    bool limited = false;
    // A few rounds: each measures the rounded result and corrects the gains.
    for (int round = 0; round < 4; ++round) {
        TSpectrum X = original;
        for (const auto& [k, height] : asked) {
            if (k < 1 || k > kBars) continue;
            auto& c = X[static_cast<std::size_t>(k)];
            if (!height) {
                c = 0;
                continue;
            }
            const double magnitude = std::sqrt(PowerFor(std::clamp(*height, 0, kTop)) / gain[static_cast<std::size_t>(k - 1)]);
            c = std::abs(c) > 1e-9 ? c / std::abs(c) * magnitude : std::complex<double>(magnitude, 0);
        }
        Inverse(X, w);
        // Too loud for 8 bits: the harmonics asked to grow grow only as far
        // as the samples fit; those asked to shrink shrink in full.
        auto Rising = [&](int k) {
            return k >= 1 && k <= kBars && std::abs(X[static_cast<std::size_t>(k)]) > std::abs(original[static_cast<std::size_t>(k)]);
        };
        auto Toward = [&](int k, double t) {
            return original[static_cast<std::size_t>(k)] + t * (X[static_cast<std::size_t>(k)] - original[static_cast<std::size_t>(k)]);
        };
        if (*std::max_element(w, w + 256) > 127.49 || *std::min_element(w, w + 256) < -128.49) {
            limited = true;
            // The samples move linearly with the rising harmonics' share t:
            // w = base + t delta. The largest t that keeps every one in range.
            TSpectrum start = X, change {};
            for (const auto& [k, height] : asked)
                if (Rising(k)) {
                    start[static_cast<std::size_t>(k)] = original[static_cast<std::size_t>(k)];
                    change[static_cast<std::size_t>(k)] = X[static_cast<std::size_t>(k)] - original[static_cast<std::size_t>(k)];
                }
            double base[256], delta[256];
            Inverse(start, base);
            Inverse(change, delta);
            double fit = 1;
            for (int n = 0; n < 256; ++n) {
                if (delta[n] > 1e-12) fit = std::min(fit, (127.49 - base[n]) / delta[n]);
                if (delta[n] < -1e-12) fit = std::min(fit, (-128.49 - base[n]) / delta[n]);
            }
            fit = std::max(fit, 0.0);
            for (const auto& [k, height] : asked)
                if (Rising(k)) X[static_cast<std::size_t>(k)] = Toward(k, fit);
            for (int n = 0; n < 256; ++n) w[n] = base[n] + fit * delta[n];
        }
        for (int n = 0; n < 256; ++n) trial[n] = static_cast<std::int16_t>(std::clamp(std::lround(w[n]), -128L, 127L));
        const auto p = Powers(spline, fft, trial);
        THeights h {};
        int miss = 0;
        for (int i = 0; i < kBars; ++i) h[static_cast<std::size_t>(i)] = spectrumview::BarHeight(p[static_cast<std::size_t>(i)]);
        for (const auto& [k, height] : asked)
            if (k >= 1 && k <= kBars)
                miss += height ? std::abs(h[static_cast<std::size_t>(k - 1)] - *height) : std::max(0, h[static_cast<std::size_t>(k - 1)]);
        if (miss < bestMiss) {
            bestMiss = miss;
            bestHeights = h;
            std::copy(trial, trial + 256, best);
        }
        if (miss == 0) break;
        // What this round's samples gave, per squared magnitude asked.
        for (const auto& [k, height] : asked) {
            if (!height || k < 1 || k > kBars) continue;
            const double m = std::norm(X[static_cast<std::size_t>(k)]);
            if (m > 1 && p[static_cast<std::size_t>(k - 1)] > 0) gain[static_cast<std::size_t>(k - 1)] = p[static_cast<std::size_t>(k - 1)] / m;
        }
    }
    std::copy(best, best + 256, wave);
    return {bestHeights, limited};
}

}  // namespace harmonic_draw
