/*
 * Builds cosine and sine tables for 256 points once, from a quarter-period cosine table, and uses
 * them for the inverse transform in Synthesize. Synthesize first fills in the conjugate-symmetric
 * full spectrum from its half, then bit-reverses the order and runs radix-2 butterflies with
 * twiddles e^(+2πi·m/256), with no 1/256 scaling, and keeps the real part. Rounded then turns
 * those extended values into a bank frame. The tables are built on first use through a
 * function-local static, so they are shared by every call.
 */
#include "FrameSpectrumU.h"

#include "dsp/ExtendedMathU.h"

#include <algorithm>
#include <utility>

namespace frame_spectrum {

namespace {

struct TTwiddles {
    // cos(2π·j/256) for j = 0..64, with the ends set to exactly 1 and 0.
    std::array<TExtended, kN / 4 + 1> quarter {};
    std::array<TExtended, kN> cosine {}, sine {};  // of 2 pi m / 256

    TTwiddles()
    {
        // π/128, which is 2π/256.
        const TExtended step = ext_math::Pi<TExtended>() / TExtended(kN / 2);
        for (int j = 0; j <= kN / 4; ++j) {
            TExtended s, c;
            ext_math::SinCos(TExtended(j) * step, s, c);
            quarter[static_cast<std::size_t>(j)] = c;
        }
        // Set exactly here, whatever SinCos gives at the ends.
        quarter[0] = TExtended(1);
        quarter[kN / 4] = TExtended(0);
        // The rest by symmetry, so that every value has one rounding.
        for (int m = 0; m < kN; ++m) {
            // For example, m = 200 folds to 56, and a folded value of 100 takes −quarter[28],
            // since cos(π − θ) = −cos θ.
            const int folded = m > kN / 2 ? kN - m : m;  // cos is even
            const TExtended c = folded <= kN / 4 ? quarter[static_cast<std::size_t>(folded)]
                                                 : -quarter[static_cast<std::size_t>(kN / 2 - folded)];
            // sin(2 pi m / 256) = cos(2 pi (64 - m) / 256)
            const int shifted = ((kN / 4 - m) % kN + kN) % kN;
            // For example, m = 100 gives shifted = 220, which folds to 36, so sin(2π·100/256) is
            // read as quarter[36].
            const int f2 = shifted > kN / 2 ? kN - shifted : shifted;
            const TExtended s = f2 <= kN / 4 ? quarter[static_cast<std::size_t>(f2)]
                                             : -quarter[static_cast<std::size_t>(kN / 2 - f2)];
            cosine[static_cast<std::size_t>(m)] = c;
            sine[static_cast<std::size_t>(m)] = s;
        }
    }
};

const TTwiddles& Twiddles()
{
    // Built once, on the first call; C++ initializes a function-local static only once, even
    // across threads.
    static const TTwiddles twiddles;
    return twiddles;
}

}  // namespace

const std::array<TExtended, kN / 4 + 1>& QuarterCosines() { return Twiddles().quarter; }

void Synthesize(const TSpectrum& re, const TSpectrum& im, TSamples& x)
{
    const TTwiddles& t = Twiddles();
    TSamples xr {}, xi {};
    // X_0 and X_128 take their real parts only; im[0] and im[128] are never read.
    xr[0] = re[0];
    xr[kN / 2] = re[kN / 2];
    for (std::size_t h = 1; h < kN / 2; ++h) {
        xr[h] = re[h];
        xi[h] = im[h];
        // Conjugate symmetry, X_(256−h) = conj(X_h), so that the exact sum is real.
        xr[kN - h] = re[h];
        xi[kN - h] = -im[h];
    }
    // j steps through the 8-bit reversal of i by a reversed carry; swapping only when i < j
    // exchanges each pair once.
    for (std::size_t i = 1, j = 0; i < kN; ++i) {
        std::size_t bit = kN >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(xr[i], xr[j]);
            std::swap(xi[i], xi[j]);
        }
    }
    for (std::size_t len = 2; len <= kN; len *= 2) {
        const std::size_t half = len / 2, step = kN / len;
        for (std::size_t start = 0; start < kN; start += len) {
            for (std::size_t j = 0; j < half; ++j) {
                // j·step runs over 0..127; the +sin sign gives the positive exponent of the
                // header's sum.
                const TExtended& wr = t.cosine[j * step];
                const TExtended& wi = t.sine[j * step];
                const std::size_t p = start + j, q = p + half;
                const TExtended vr = xr[q] * wr - xi[q] * wi;
                const TExtended vi = xr[q] * wi + xi[q] * wr;
                xr[q] = xr[p] - vr;
                xi[q] = xi[p] - vi;
                xr[p] = xr[p] + vr;
                xi[p] = xi[p] + vi;
            }
        }
    }
    // Only the real part is returned.
    x = xr;
}

bank::TFrame Rounded(const TSamples& x)
{
    bank::TFrame out {};
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Far beyond the samples' range, the value is limited before it is
        // rounded: the rounding holds below 2^62 only.
        const TExtended v = ext_math::Less(TExtended(1e6), ext_math::Abs(x[i]))
                                ? (ext_math::IsNegative(x[i]) ? TExtended(-1e6) : TExtended(1e6))
                                : x[i];
        // RoundHalfAway gives an integer, which is then limited to −128..127.
        out[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(ext_math::RoundHalfAway(v), -128, 127));
    }
    return out;
}

}  // namespace frame_spectrum
