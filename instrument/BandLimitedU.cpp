#include "BandLimitedU.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>

namespace {

constexpr double kNyquist = TBandLimitedSet::kRate / 2;
constexpr double kAudible = 20000;
constexpr int kMaxHarmonic = TBandLimitedSet::kPeriodValues / 2 - 1;  // 511: below the period's own Nyquist

// FFTW's planner is not reentrant: plans are made once, under a lock, and
// then executed on arrays of our own (which is safe from any thread).
struct TPlans {
    fftw_plan forward = nullptr;  // 1024 reals to 513 complex values
    // Length / 2 + 1 complex values to length reals, for each power of two.
    std::vector<std::pair<int, fftw_plan>> inverse;
    fftw_plan Inverse(int length) const
    {
        for (const auto& [n, plan] : inverse)
            if (n == length) return plan;
        return nullptr;
    }
    // At the program's end, after every instrument has gone.
    ~TPlans()
    {
        if (forward) fftw_destroy_plan(forward);
        for (const auto& [n, plan] : inverse) fftw_destroy_plan(plan);
    }
};
const TPlans& Plans()
{
    static std::once_flag once;
    static TPlans plans;
    std::call_once(once, [] {
        std::vector<double> re(TBandLimitedSet::kLength);
        std::vector<std::complex<double>> spectrum(TBandLimitedSet::kLength / 2 + 1);
        auto* c = reinterpret_cast<fftw_complex*>(spectrum.data());
        plans.forward = fftw_plan_dft_r2c_1d(TBandLimitedSet::kPeriodValues, re.data(), c, FFTW_ESTIMATE);
        for (int n = TBandLimitedSet::kMinLength; n <= TBandLimitedSet::kLength; n *= 2)
            plans.inverse.emplace_back(n, fftw_plan_dft_c2r_1d(n, c, re.data(), FFTW_ESTIMATE));
    });
    return plans;
}

}  // namespace

TBandLimitedSet::TBandLimitedSet()
{
    // The chain: all 511 harmonics up to 22050 / 511 Hz; then each next
    // table as rich as its lowest note allows, down to the fundamental alone.
    double below = kNyquist / kMaxHarmonic;
    FTop.push_back(kMaxHarmonic);
    FBelow.push_back(below);
    while (FTop.back() > 1) {
        // Its lowest frequency is the last table's limit: harmonics under
        // 20 kHz must all be there, so K + 1 >= 20000 / below.
        const int k = static_cast<int>(std::ceil(kAudible / below)) - 1;
        // From 10 kHz up the fundamental is the only harmonic below 20 kHz,
        // and the note is a pure tone: no richer table reaches there, though
        // its second harmonic would still be below Nyquist up to 11,025 Hz.
        below = k == 1 ? kNyquist : std::min(kNyquist / k, kAudible / 2);
        FTop.push_back(k);
        FBelow.push_back(below);
    }
    std::size_t total = 0;
    for (int k : FTop) {
        int length = kMinLength;
        while (length < 64 * k && length < kLength) length *= 2;
        FLength.push_back(length);
        FStart.push_back(total);
        total += static_cast<std::size_t>(length + kGuard);
    }
    FSamples.assign(total, 0.0f);
}

void TBandLimitedSet::Build(const std::int32_t* sound)
{
    const TPlans& plans = Plans();
    thread_local std::vector<double> re(kLength);
    thread_local std::vector<std::complex<double>> harmonics(kPeriodValues / 2 + 1), spectrum(kLength / 2 + 1);
    for (int i = 0; i < kPeriodValues; ++i) re[static_cast<std::size_t>(i)] = sound[i];
    fftw_execute_dft_r2c(plans.forward, re.data(), reinterpret_cast<fftw_complex*>(harmonics.data()));
    for (std::size_t t = 0; t < FTop.size(); ++t) {
        std::fill(spectrum.begin(), spectrum.end(), std::complex<double>());
        // Same amplitudes at the longer length: scale by 1 / 1024 (FFTW's
        // inverse is unnormalised and sums kLength / 2 + 1 bins).
        for (int k = 0; k <= FTop[t]; ++k)
            spectrum[static_cast<std::size_t>(k)] = harmonics[static_cast<std::size_t>(k)] / double(kPeriodValues);
        const int length = FLength[t];
        std::fill(spectrum.begin() + length / 2 + 1, spectrum.end(), std::complex<double>());
        fftw_execute_dft_c2r(plans.Inverse(length), reinterpret_cast<fftw_complex*>(spectrum.data()), re.data());
        float* table = FSamples.data() + FStart[t];
        for (int i = 0; i < length; ++i) table[i] = static_cast<float>(re[static_cast<std::size_t>(i)]);
        for (int i = 0; i < kGuard; ++i) table[length + i] = table[i];
    }
}

int TBandLimitedSet::IndexFor(double hz) const
{
    // The richest table whose every harmonic stays below Nyquist, and the
    // fundamental alone from 10 kHz.
    const auto it = std::upper_bound(FBelow.begin(), FBelow.end(), hz);
    return static_cast<int>(std::min<std::ptrdiff_t>(it - FBelow.begin(), static_cast<std::ptrdiff_t>(FBelow.size()) - 1));
}

TBandLimitedSet::TTable TBandLimitedSet::TableFor(double hz) const
{
    const auto i = static_cast<std::size_t>(IndexFor(hz));
    return {FSamples.data() + FStart[i], FLength[i]};
}

int TBandLimitedSet::HarmonicsFor(double hz) const { return FTop[static_cast<std::size_t>(IndexFor(hz))]; }
