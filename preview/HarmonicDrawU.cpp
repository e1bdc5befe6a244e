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

// Rounding each of the 256 samples moves it by at most half a step, so it can
// put at most 256 / 2 into one harmonic's coefficient (an amplitude of one
// step). A harmonic no bigger than that may be the rounding's alone: its phase
// means nothing.
constexpr double kRoundingNoise = 128;

// How far base + amp cos(2 pi (k n + j) / 256) reaches from the middle of
// -128 .. 127 (the shape a coefficient of size 128 amp and phase 2 pi j / 256
// adds), or some value at least `enough` once it gets there.
double Peak(const double* base, int k, double amp, int j, double enough)
{
    const auto& t = Twiddles();
    double peak = 0;
    for (int n = 0; n < 256 && peak < enough; ++n)
        peak = std::max(peak, std::abs(base[n] + 0.5 + amp * t[static_cast<std::size_t>((k * n + j) & 255)].real()));
    return peak;
}

// The phase, in 256ths of a turn, at which harmonic k of amplitude `amp`
// leaves base with the smallest peak: every 4th phase round the circle, then
// closer in around the best. A few dozen looks at 256 samples: cheap enough
// for every move of a drag.
int QuietestPhase(const double* base, int k, double amp)
{
    int best = 0;
    double lowest = Peak(base, k, amp, 0, HUGE_VAL);
    for (int j = 4; j < 256; j += 4)
        if (const double p = Peak(base, k, amp, j, lowest); p < lowest) {
            lowest = p;
            best = j;
        }
    for (int step = 2; step >= 1; step /= 2) {
        const int around = best;
        for (const int j : {(around + 256 - step) & 255, (around + step) & 255})
            if (const double p = Peak(base, k, amp, j, lowest); p < lowest) {
                lowest = p;
                best = j;
            }
    }
    return best;
}

// Adds (sign 1) or takes away (sign -1) what coefficient c at harmonic k
// puts into the samples.
void AddHarmonic(double* w, int k, std::complex<double> c, double sign)
{
    const auto& t = Twiddles();
    for (int n = 0; n < 256; ++n) w[n] += sign * 2 * std::real(c * t[static_cast<std::size_t>((k * n) % 256)]) / 256;
}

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
    auto at = [](int k) { return static_cast<std::size_t>(k); };
    auto bar = [](int k) { return static_cast<std::size_t>(k - 1); };
    auto Valid = [](int k) { return k >= 1 && k <= kBars; };
    double w[256];
    for (int n = 0; n < 256; ++n) w[n] = wave[n];
    const TSpectrum original = Dft(w);
    const auto before = Powers(spline, fft, wave);
    // Already as asked: the waveform stays as it is, to the bit.
    THeights current {};
    for (int i = 0; i < kBars; ++i) current[static_cast<std::size_t>(i)] = spectrumview::BarHeight(before[static_cast<std::size_t>(i)]);
    if (std::all_of(asked.begin(), asked.end(), [&](const auto& a) {
            if (!Valid(a.first)) return true;
            const int now = current[bar(a.first)];
            return a.second ? now == std::clamp(*a.second, 0, kTop) : before[bar(a.first)] == 0;
        }))
        return {current, false};
    // A harmonic the strip does not show (below the bottom row), or no bigger
    // than rounding makes, has no phase worth keeping: it takes the one that
    // fits its new height with the smallest peak.
    auto Weak = [&](int k) { return current[bar(k)] < 0 || std::abs(original[at(k)]) <= kRoundingNoise; };
    // Power in the preview per squared magnitude here: the spline's gain at
    // each harmonic, measured where there is something to measure, else the
    // gain of a perfect interpolation (a cosine of amplitude a, 128 a here,
    // a / 2 in the analysed sound).
    std::array<double, kBars> gain {};
    for (int k = 1; k <= kBars; ++k) {
        const double m = std::norm(original[at(k)]);
        gain[bar(k)] = m > 1 && !Weak(k) ? before[bar(k)] / m : 1.0 / 131072;
    }
    auto Magnitude = [&](int k, int height) { return std::sqrt(PowerFor(std::clamp(height, 0, kTop)) / gain[bar(k)]); };

    // The weak harmonics' phases, once: each in turn, the largest first, on
    // top of every other change asked; then each again with the rest in place.
    std::array<std::complex<double>, kBars + 1> phase {};
    std::vector<int> weak;
    for (const auto& [k, height] : asked)
        if (Valid(k) && height && Weak(k)) weak.push_back(k);
    if (!weak.empty()) {
        TSpectrum X = original;
        for (const auto& [k, height] : asked) {
            if (!Valid(k)) continue;
            auto& c = X[at(k)];
            c = !height || Weak(k) ? std::complex<double>() : c / std::abs(c) * Magnitude(k, *height);
        }
        double base[256];
        Inverse(X, base);
        std::stable_sort(weak.begin(), weak.end(), [&](int a, int b) { return Magnitude(a, *asked.at(a)) > Magnitude(b, *asked.at(b)); });
        const int sweeps = weak.size() > 1 ? 2 : 1;
        for (int sweep = 0; sweep < sweeps; ++sweep)
            for (const int k : weak) {
                const double m = Magnitude(k, *asked.at(k));
                if (sweep > 0) AddHarmonic(base, k, phase[at(k)] * m, -1);
                phase[at(k)] = Twiddles()[static_cast<std::size_t>(QuietestPhase(base, k, m / 128))];
                AddHarmonic(base, k, phase[at(k)] * m, 1);
            }
    }

    // A bar asked to grow never ends lower than it was: a result that would
    // drop one is not taken; the waveform as it is stays the fallback.
    auto Growing = [&](int k, const std::optional<int>& height) { return Valid(k) && height && std::clamp(*height, 0, kTop) > current[bar(k)]; };
    auto Miss = [&](const THeights& h) {
        int miss = 0;
        for (const auto& [k, height] : asked)
            if (Valid(k)) miss += height ? std::abs(h[bar(k)] - std::clamp(*height, 0, kTop)) : std::max(0, h[bar(k)]);
        return miss;
    };
    auto KeepsGrowing = [&](const THeights& h) {
        return std::all_of(asked.begin(), asked.end(), [&](const auto& a) { return !Growing(a.first, a.second) || h[bar(a.first)] >= current[bar(a.first)]; });
    };
    std::int16_t best[256];
    std::copy(wave, wave + 256, best);
    THeights bestHeights = current;
    int bestMiss = 1 << 30;
    bool taken = false, bestScaled = false, anyScaled = false;
    std::int16_t trial[256];
    // Rounds v to 8 bits and keeps it if it is the closest yet; returns the
    // preview's powers of it and how far it is from the asked heights.
    auto Try = [&](const double* v, bool scaled) {
        for (int n = 0; n < 256; ++n) trial[n] = static_cast<std::int16_t>(std::clamp(std::lround(v[n]), -128L, 127L));
        const auto p = Powers(spline, fft, trial);
        THeights h {};
        for (int i = 0; i < kBars; ++i) h[static_cast<std::size_t>(i)] = spectrumview::BarHeight(p[static_cast<std::size_t>(i)]);
        const int miss = Miss(h);
        if (miss < bestMiss && KeepsGrowing(h)) {
            taken = true;
            bestMiss = miss;
            bestHeights = h;
            bestScaled = scaled;
            std::copy(trial, trial + 256, best);
        }
        return std::pair(p, miss);
    };
    // The last change cut short for room, to back off from if its rounding
    // drops a bar.
    double lastBase[256], lastDelta[256], lastFit = -1;
    // A few rounds: each measures the rounded result and corrects the gains.
    for (int round = 0; round < 4; ++round) {
        TSpectrum X = original;
        for (const auto& [k, height] : asked) {
            if (!Valid(k)) continue;
            auto& c = X[at(k)];
            if (!height) c = 0;
            else c = (Weak(k) ? phase[at(k)] : c / std::abs(c)) * Magnitude(k, *height);
        }
        Inverse(X, w);
        // Too loud for 8 bits: the harmonics asked to grow grow only as far
        // as the samples fit; those asked to shrink shrink in full.
        auto Rising = [&](int k) { return Valid(k) && std::abs(X[at(k)]) > std::abs(original[at(k)]); };
        bool scaled = false;
        if (*std::max_element(w, w + 256) > 127.49 || *std::min_element(w, w + 256) < -128.49) {
            scaled = anyScaled = true;
            // The samples move linearly with the rising harmonics' share t:
            // w = base + t delta. The largest t that keeps every one in range.
            TSpectrum start = X, change {};
            for (const auto& [k, height] : asked)
                if (Rising(k)) {
                    start[at(k)] = original[at(k)];
                    change[at(k)] = X[at(k)] - original[at(k)];
                }
            Inverse(start, lastBase);
            Inverse(change, lastDelta);
            double fit = 1;
            for (int n = 0; n < 256; ++n) {
                if (lastDelta[n] > 1e-12) fit = std::min(fit, (127.49 - lastBase[n]) / lastDelta[n]);
                if (lastDelta[n] < -1e-12) fit = std::min(fit, (-128.49 - lastBase[n]) / lastDelta[n]);
            }
            lastFit = std::max(fit, 0.0);
            for (const auto& [k, height] : asked)
                if (Rising(k)) X[at(k)] = original[at(k)] + lastFit * (X[at(k)] - original[at(k)]);
            for (int n = 0; n < 256; ++n) w[n] = lastBase[n] + lastFit * lastDelta[n];
        }
        const auto [p, miss] = Try(w, scaled);
        if (miss == 0) break;
        // What this round's samples gave, per squared magnitude asked.
        for (const auto& [k, height] : asked) {
            if (!height || !Valid(k)) continue;
            const double m = std::norm(X[at(k)]);
            if (m > 1 && p[bar(k)] > 0) gain[bar(k)] = p[bar(k)] / m;
        }
    }
    // Nothing taken, and the room ran out: a smaller share of the rise may
    // round without dropping anything.
    if (lastFit > 0 && !taken)
        for (const double share : {0.5, 0.25}) {
            for (int n = 0; n < 256; ++n) w[n] = lastBase[n] + share * lastFit * lastDelta[n];
            Try(w, true);
        }
    std::copy(best, best + 256, wave);
    // Limited: cut short for room, and a bar asked to grow is not there.
    const bool cut = taken ? bestScaled : anyScaled;
    const bool belowAsked = std::any_of(asked.begin(), asked.end(), [&](const auto& a) {
        return Growing(a.first, a.second) && bestHeights[bar(a.first)] < std::clamp(*a.second, 0, kTop);
    });
    return {bestHeights, cut && belowAsked};
}

}  // namespace harmonic_draw
