/*
 * Edits a whole waveform in integer arithmetic. Apply computes each effect from the untouched
 * input into a local buffer and copies it back only when it differs. LevelStep and SnapToLevel
 * give the level grid that the quantize effects use, and DrawLine sets a straight run of samples.
 * kNames ties each effect to its command-line name in both directions.
 */
#include "WaveEffectsU.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace effects {

namespace {

constexpr int N = 256;

struct TNamed {
    TEffect effect;
    const char* name;
};
// NameOf returns an empty string for an effect missing from this table, and EffectNamed returns
// nothing for an unknown name.
constexpr TNamed kNames[] = {
    {TEffect::Invert, "invert"},         {TEffect::Reverse, "reverse"},
    {TEffect::Normalize, "normalize"},   {TEffect::RemoveDc, "remove-dc"},
    {TEffect::Smooth, "smooth"},         {TEffect::RotateToZero, "rotate-to-zero"},
    {TEffect::OctaveUp, "octave-up"},    {TEffect::Quantize4, "quantize4"},
    {TEffect::Quantize5, "quantize5"},   {TEffect::Quantize6, "quantize6"},
};

// a / b rounded to nearest, halves away from zero; b > 0.
int RoundedDiv(int a, int b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

std::int16_t Limited(int v) { return static_cast<std::int16_t>(std::clamp(v, -128, 127)); }

int Mod(int i) { return ((i % N) + N) % N; }

}  // namespace

const char* NameOf(TEffect effect)
{
    for (const TNamed& n : kNames)
        if (n.effect == effect) return n.name;
    return "";
}

std::optional<TEffect> EffectNamed(const std::string& name)
{
    for (const TNamed& n : kNames)
        if (name == n.name) return n.effect;
    return std::nullopt;
}

bool Apply(TEffect effect, std::int16_t* wave)
{
    // The result goes into out rather than into wave, because smooth, reverse and octave-up read
    // other samples that must still hold their old values.
    std::int16_t out[N];
    const std::int16_t* v = wave;
    switch (effect) {
    case TEffect::Invert:
        for (int i = 0; i < N; ++i) out[i] = Limited(-v[i]);
        break;
    case TEffect::Reverse:
        for (int i = 0; i < N; ++i) out[i] = v[N - 1 - i];
        break;
    case TEffect::Normalize: {
        int m = 0;
        for (int i = 0; i < N; ++i) m = std::max(m, std::abs(static_cast<int>(v[i])));
        if (m == 0) return false;
        // For example, with m = 64 a sample of 32 gives 4064 / 64 = 63.5, rounded to 64.
        for (int i = 0; i < N; ++i) out[i] = Limited(RoundedDiv(v[i] * 127, m));
        break;
    }
    case TEffect::RemoveDc: {
        int sum = 0;
        for (int i = 0; i < N; ++i) sum += v[i];
        // Subtracting the rounded mean can push a sample past -128 or 127, hence the limit.
        const int d = RoundedDiv(sum, N);
        for (int i = 0; i < N; ++i) out[i] = Limited(v[i] - d);
        break;
    }
    case TEffect::Smooth:
        for (int i = 0; i < N; ++i) out[i] = Limited(RoundedDiv(v[Mod(i - 1)] + 2 * v[i] + v[Mod(i + 1)], 4));
        break;
    case TEffect::RotateToZero: {
        int start = -1;
        // The scan includes i = 0, which compares against sample 255. A crossing there gives start
        // 0 and an unchanged wave, so Apply returns false.
        for (int i = 0; i < N && start < 0; ++i)
            if (v[Mod(i - 1)] < 0 && v[i] >= 0) start = i;
        if (start < 0) return false;
        for (int j = 0; j < N; ++j) out[j] = v[Mod(j + start)];
        break;
    }
    case TEffect::OctaveUp:
        // Every second sample is taken and the index wraps, so the second half repeats the first:
        // out[128 + i] equals out[i].
        for (int i = 0; i < N; ++i) out[i] = v[Mod(2 * i)];
        break;
    case TEffect::Quantize4:
    case TEffect::Quantize5:
    case TEffect::Quantize6: {
        const int bits = effect == TEffect::Quantize4 ? 4 : effect == TEffect::Quantize5 ? 5 : 6;
        for (int i = 0; i < N; ++i) out[i] = static_cast<std::int16_t>(SnapToLevel(v[i], bits));
        break;
    }
    }
    // An effect that leaves every sample as it was reports false without writing.
    if (std::equal(std::begin(out), std::end(out), wave)) return false;
    std::copy(std::begin(out), std::end(out), wave);
    return true;
}

int LevelStep(int bits) { return 256 >> std::clamp(bits, 1, 8); }

int SnapToLevel(int value, int bits)
{
    const int v = std::clamp(value, -128, 127);
    if (bits < 1 || bits > 8) return v;
    // With 4 bits the step is 16 and the top is 112, so 120 takes 112. -9 lies 7 above -16 and
    // goes there. -8, exactly halfway between -16 and 0, also takes the lower level -16.
    const int step = LevelStep(bits), top = 128 - step;
    if (v >= top) return top;
    const int below = -128 + (v + 128) / step * step;
    return 2 * (v - below) <= step ? below : below + step;
}

void DrawLine(std::int16_t* wave, int a, int va, int b, int vb)
{
    if (a == b) {
        wave[b] = static_cast<std::int16_t>(vb);
        return;
    }
    // The step's sign multiplies both numerator and denominator, so RoundedDiv always gets a
    // positive divisor. For a = 0, va = 0, b = 4, vb = 10, sample 1 gets round(2.5) = 3.
    const int step = a < b ? 1 : -1;
    for (int i = a;; i += step) {
        // (i - a) / (b - a) with a positive divisor.
        const int num = (vb - va) * (i - a) * step, den = (b - a) * step;
        wave[i] = static_cast<std::int16_t>(va + RoundedDiv(num, den));
        if (i == b) break;
    }
}

}  // namespace effects
