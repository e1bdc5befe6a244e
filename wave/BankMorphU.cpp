#include "BankMorphU.h"

#include "FrameSpectrumU.h"
#include "dsp/ExtendedMathU.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

namespace bank {

namespace {

using Ext = TExtended;
using frame_spectrum::kHarmonics;
using frame_spectrum::kN;
constexpr int kBasis = kN / 4 + 1;  // cos(2 pi j / 256), j = 0 .. 64

std::int16_t Limited(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -128, 127)); }

// cos(2 pi m / 256) is +-cos(2 pi j / 256) with j in 0 .. 64, and
// sin(2 pi m / 256) is +-sin(2 pi j / 256) = +-cos(2 pi (64 - j) / 256) with
// j in 0 .. 64: the DFT of whole numbers is a whole-number combination of the
// 65 cosines, and (the first 64 cosines, the last 64 sines each being
// linearly independent over the rationals) it is zero exactly when the
// coefficients are.
struct TReduced {
    int index;
    int sign;  // 0 where the value is zero
};

struct TTables {
    std::array<TReduced, kN> cosOf {}, sinOf {};

    TTables()
    {
        for (int m = 0; m < kN; ++m) {
            const int folded = m > kN / 2 ? kN - m : m;  // 0 .. 128
            cosOf[m] = folded <= kN / 4 ? TReduced {folded, 1} : TReduced {kN / 2 - folded, -1};
            if (cosOf[m].index == kN / 4) cosOf[m].sign = 0;
            const int sign = m > kN / 2 ? -1 : 1;
            sinOf[m] = folded <= kN / 4 ? TReduced {folded, sign} : TReduced {kN / 2 - folded, sign};
            if (sinOf[m].index == 0) sinOf[m].sign = 0;
        }
    }
};

const TTables& Tables()
{
    static const TTables tables;
    return tables;
}

// A key's DFT: for each harmonic the whole-number coefficients of its real
// part on the cosines (index 64, a zero, left out) and of minus its
// imaginary part on the sines (index 0 left out), and their values.
struct TKeySpectrum {
    std::array<std::array<std::int32_t, kBasis>, kHarmonics> cosines {}, sines {};
    std::array<Ext, kHarmonics> re {}, im {};
    std::array<bool, kHarmonics> zeroRe {}, zeroIm {};

    explicit TKeySpectrum(const TFrame& x)
    {
        const TTables& t = Tables();
        const auto& basis = frame_spectrum::QuarterCosines();
        for (int h = 0; h < kHarmonics; ++h) {
            auto& c = cosines[static_cast<std::size_t>(h)];
            auto& s = sines[static_cast<std::size_t>(h)];
            for (int n = 0; n < kN; ++n) {
                const int m = (h * n) % kN;
                c[static_cast<std::size_t>(t.cosOf[m].index)] += t.cosOf[m].sign * x[static_cast<std::size_t>(n)];
                s[static_cast<std::size_t>(t.sinOf[m].index)] += t.sinOf[m].sign * x[static_cast<std::size_t>(n)];
            }
            c[kN / 4] = 0;
            s[0] = 0;
            Ext r(0), i(0);
            bool zr = true, zi = true;
            for (int j = 0; j < kBasis; ++j) {
                const std::size_t u = static_cast<std::size_t>(j);
                if (c[u] != 0) {
                    zr = false;
                    r = r + Ext(c[u]) * basis[u];
                }
                if (s[u] != 0) {
                    zi = false;
                    i = i - Ext(s[u]) * basis[static_cast<std::size_t>(kN / 4 - j)];
                }
            }
            re[static_cast<std::size_t>(h)] = r;
            im[static_cast<std::size_t>(h)] = i;
            zeroRe[static_cast<std::size_t>(h)] = zr;
            zeroIm[static_cast<std::size_t>(h)] = zi;
        }
    }
    bool Zero(int h) const { return zeroRe[static_cast<std::size_t>(h)] && zeroIm[static_cast<std::size_t>(h)]; }
};

// Whether Im(B_h conj A_h) is exactly zero: it is the sum over j, k of
// cos(j w) sin(k w) (b_cos_j a_sin_k - a_cos_j b_sin_k), and
// cos(j w) sin(k w) = (sin((k + j) w) + sin((k - j) w)) / 2, so a whole-number
// combination of the sines, zero when its coefficients all are.
bool CrossIsZero(const TKeySpectrum& A, const TKeySpectrum& B, int h)
{
    const TTables& t = Tables();
    const auto& ac = A.cosines[static_cast<std::size_t>(h)];
    const auto& as = A.sines[static_cast<std::size_t>(h)];
    const auto& bc = B.cosines[static_cast<std::size_t>(h)];
    const auto& bs = B.sines[static_cast<std::size_t>(h)];
    std::array<std::int64_t, kBasis> sum {};
    for (int j = 0; j < kBasis; ++j) {
        const std::int64_t acj = ac[static_cast<std::size_t>(j)], bcj = bc[static_cast<std::size_t>(j)];
        if (acj == 0 && bcj == 0) continue;
        for (int k = 1; k < kBasis; ++k) {
            const std::int64_t g = bcj * as[static_cast<std::size_t>(k)] - acj * bs[static_cast<std::size_t>(k)];
            if (g == 0) continue;
            for (const int m : {(k + j) % kN, (k - j + kN) % kN}) {
                const TReduced r = t.sinOf[m];
                sum[static_cast<std::size_t>(r.index)] += r.sign * g;
            }
        }
    }
    return std::all_of(sum.begin(), sum.end(), [](std::int64_t v) { return v == 0; });
}

}  // namespace

TFrame Crossfade(const TFrame& a, const TFrame& b, int ia, int ib, int k)
{
    if (ib <= ia) throw std::invalid_argument("the second key must come after the first");
    const std::int64_t den = ib - ia;
    TFrame out {};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t num = (ib - k) * std::int64_t(a[i]) + (k - ia) * std::int64_t(b[i]);
        // floor(|num| / den + 1/2), the sign put back: halves away from zero.
        const std::int64_t q = (2 * std::llabs(num) + den) / (2 * den);
        out[i] = Limited(num < 0 ? -q : q);
    }
    return out;
}

struct TSpectralPair::TData {
    // Per harmonic: |A|, |B|, A / |A| (1 when A is 0), and d.
    std::array<Ext, kHarmonics> magA {}, magB {}, unitRe {}, unitIm {}, d {};
};

TSpectralPair::TSpectralPair(const TFrame& a, const TFrame& b) : FData(std::make_unique<TData>())
{
    using namespace ext_math;
    const auto A = std::make_unique<TKeySpectrum>(a);
    const auto B = std::make_unique<TKeySpectrum>(b);
    TData& p = *FData;
    for (int h = 0; h < kHarmonics; ++h) {
        const std::size_t u = static_cast<std::size_t>(h);
        const Ext ar = A->re[u], ai = A->im[u], br = B->re[u], bi = B->im[u];
        p.magA[u] = ExtSqrt(ar * ar + ai * ai);
        p.magB[u] = ExtSqrt(br * br + bi * bi);
        const bool zeroA = A->Zero(h), zeroB = B->Zero(h);
        p.unitRe[u] = zeroA ? Ext(1) : ar / p.magA[u];
        p.unitIm[u] = zeroA ? Ext(0) : ai / p.magA[u];
        if (zeroA) {
            p.d[u] = Atan2(bi, br);  // arg 0 is 0
        } else if (zeroB) {
            const Ext argA = Atan2(ai, ar);
            // -arg A wrapped into (-pi, pi]: -pi becomes pi.
            p.d[u] = A->zeroIm[u] && IsNegative(ar) ? argA : -argA;
        } else {
            // arg(B conj A) is arg B - arg A already wrapped into (-pi, pi].
            const Ext cr = br * ar + bi * ai;
            Ext ci = bi * ar - br * ai;
            // Only a cross part lost in the rounding needs the exact answer.
            const Ext doubt = (p.magA[u] * p.magB[u]) * Ext(1.0 / 1099511627776.0);
            if (!Less(doubt, Abs(ci)) && CrossIsZero(*A, *B, h)) ci = Ext(0);
            p.d[u] = Atan2(ci, cr);
        }
    }
}

TSpectralPair::~TSpectralPair() = default;
TSpectralPair::TSpectralPair(TSpectralPair&&) noexcept = default;
TSpectralPair& TSpectralPair::operator=(TSpectralPair&&) noexcept = default;

TFrame TSpectralPair::At(int ia, int ib, int k) const
{
    if (ib <= ia) throw std::invalid_argument("the second key must come after the first");
    const TData& p = *FData;
    const Ext t = Ext(k - ia) / Ext(ib - ia);
    const Ext scale = Ext(1) / Ext(kN);  // exact
    frame_spectrum::TSpectrum re {}, im {};
    for (std::size_t h = 0; h < static_cast<std::size_t>(kHarmonics); ++h) {
        const Ext m = ((Ext(1) - t) * p.magA[h] + t * p.magB[h]) * scale;
        Ext s, c;
        ext_math::SinCos(t * p.d[h], s, c);
        re[h] = m * (p.unitRe[h] * c - p.unitIm[h] * s);
        im[h] = m * (p.unitRe[h] * s + p.unitIm[h] * c);
    }
    frame_spectrum::TSamples x;
    frame_spectrum::Synthesize(re, im, x);
    return frame_spectrum::Rounded(x);
}

TFrame Spectral(const TFrame& a, const TFrame& b, int ia, int ib, int k) { return TSpectralPair(a, b).At(ia, ib, k); }

std::string KeysProblem(const std::vector<int>& keys, int count)
{
    if (keys.size() < 2) return "キーのフレームが 2 つ以上必要です";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] < 0 || keys[i] >= count)
            return "キーのフレーム " + std::to_string(keys[i]) + " はバンクにありません（フレームは 0〜" +
                   std::to_string(count - 1) + "）";
        if (i > 0 && keys[i] <= keys[i - 1]) return "キーのフレームが小さい順に並んでいません";
    }
    return {};
}

std::string FillBetweenKeys(TFrames& frames, const std::vector<int>& keys, TMorph how)
{
    const std::string why = KeysProblem(keys, static_cast<int>(frames.size()));
    if (!why.empty()) return why;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const int ia = keys[i], ib = keys[i + 1];
        if (ib - ia < 2) continue;
        const TFrame& a = frames[static_cast<std::size_t>(ia)];
        const TFrame& b = frames[static_cast<std::size_t>(ib)];
        if (how == TMorph::Crossfade) {
            for (int k = ia + 1; k < ib; ++k) frames[static_cast<std::size_t>(k)] = Crossfade(a, b, ia, ib, k);
        } else {
            const TSpectralPair pair(a, b);
            for (int k = ia + 1; k < ib; ++k) frames[static_cast<std::size_t>(k)] = pair.At(ia, ib, k);
        }
    }
    return {};
}

TMaker Maker(TMorph how)
{
    if (how == TMorph::Crossfade) return Crossfade;
    struct TCache {
        TFrame a {}, b {};
        std::unique_ptr<TSpectralPair> pair;
    };
    auto cache = std::make_shared<TCache>();
    return [cache](const TFrame& a, const TFrame& b, int ia, int ib, int k) {
        if (!cache->pair || cache->a != a || cache->b != b) {
            cache->pair = std::make_unique<TSpectralPair>(a, b);
            cache->a = a;
            cache->b = b;
        }
        return cache->pair->At(ia, ib, k);
    };
}

}  // namespace bank
