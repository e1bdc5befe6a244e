// The FFT's steps written once over the arithmetic type, so that a test can
// run them in long double and in the portable type and compare the bytes.
#pragma once

#include "ExtendedU.h"

#include <cstdint>

namespace fft_detail {

constexpr std::int32_t N = 1024;

// One sine (given: sin(pi / N) as a double), two square roots, then a
// recurrence and mirrored copies.
template <typename Ext>
void MakeSinTable(double* T, double sinPiOverN)
{
    auto Round = [](const Ext& v) { return static_cast<double>(v); };
    double t = sinPiOverN;
    double dc = Round(Ext(2) * t * t);
    double ds = Round(ExtSqrt(Ext(dc) * (Ext(2) - dc)));
    t = Round(Ext(2) * dc);
    double c = 1.0;
    T[N / 4] = 1.0;
    double s = 0.0;
    T[0] = 0.0;
    for (std::int32_t i = 1; i <= N / 8 - 1; ++i) {
        c = Round(Ext(c) - dc);
        dc = Round(Ext(dc) + Ext(t) * c);
        s = Round(Ext(s) + ds);
        ds = Round(Ext(ds) - Ext(t) * s);
        T[i] = s;
        T[N / 4 - i] = c;
    }
    T[N / 8] = Round(ExtSqrt(Ext(0.5)));
    for (std::int32_t i = 0; i <= N / 4 - 1; ++i) T[N / 2 - i] = T[i];
    for (std::int32_t i = 0; i <= N / 2 + N / 4 - 1; ++i) T[N / 2 + i] = -T[i];
}

template <typename Ext>
void Transform(double* Re, double* Im, const double* sinTable, const std::int32_t* bitRev, bool inverse)
{
    auto Round = [](const Ext& v) { return static_cast<double>(v); };
    for (std::int32_t i = 0; i < N; ++i) {
        const std::int32_t j = bitRev[i];
        if (i < j) {
            const double tr = Re[i]; Re[i] = Re[j]; Re[j] = tr;
            const double ti = Im[i]; Im[i] = Im[j]; Im[j] = ti;
        }
    }
    for (std::int32_t k = 1; k <= N / 2; k *= 2) {
        const std::int32_t k2 = 2 * k;
        const std::int32_t d = N / k2;
        std::int32_t h = 0;
        for (std::int32_t j = 0; j < k; ++j) {
            const Ext c = sinTable[h + N / 4];
            const Ext s = inverse ? -sinTable[h] : sinTable[h];
            for (std::int32_t i = j; i < N; i += k2) {
                const std::int32_t ik = i + k;
                // The real half, then the imaginary, so that few values
                // are held at once.
                const Ext im = Im[ik], re = Re[ik];
                const Ext dx = RoundedToDouble(s * im + c * re);
                const Ext ri = Re[i];
                Re[ik] = Round(ri - dx);
                Re[i] = Round(ri + dx);
                const Ext dy = RoundedToDouble(c * im - s * re);
                const Ext ii = Im[i];
                Im[ik] = Round(ii - dy);
                Im[i] = Round(ii + dy);
            }
            h += d;
        }
    }
    if (!inverse) {
        const double f = Round(Ext(1) / Ext(N));
        for (std::int32_t i = 0; i < N; ++i) {
            Re[i] = Round(Ext(Re[i]) * Ext(f));
            Im[i] = Round(Ext(Im[i]) * Ext(f));
        }
    }
}

// Power[i] = 2 (Re[N-i]^2 + Im[N-i]^2) for i = 0 .. N/2-1.
template <typename Ext>
void CalcPower(const double* Re, const double* Im, double* Power)
{
    for (std::int32_t i = 0; i <= N / 2 - 1; ++i) {
        const Ext r = Re[N - i], m = Im[N - i];
        Power[i] = static_cast<double>(Ext(2) * (r * r + m * m));
    }
}

}  // namespace fft_detail
