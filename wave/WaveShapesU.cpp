/*
 * Builds waveforms from named shapes, random noise or a list of harmonics. Generate scales a unit
 * shape sampled at t = i / 256 by the amplitude, or draws seeded uniform noise. ParseHarmonics
 * reads "k:a@phase" entries, which FromHarmonics sums as sines and scales so the largest magnitude
 * becomes 127.
 */
#include "WaveShapesU.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>

namespace shapes {

namespace {
std::int16_t Rounded(double v) { return static_cast<std::int16_t>(std::round(v)); }  // halves away from zero

double Unit(TShape shape, double t, double duty)
{
    switch (shape) {
    case TShape::Sine: return std::sin(2 * std::numbers::pi * t);
    // Triangle rises from 0 to 1 at t = 0.25, falls to -1 at 0.75 and climbs back toward 0. Saw
    // rises from 0 and jumps to -1 at t = 0.5.
    case TShape::Triangle: return t <= 0.25 ? 4 * t : t <= 0.75 ? 2 - 4 * t : 4 * t - 4;
    case TShape::Saw: return t < 0.5 ? 2 * t : 2 * t - 2;
    // duty is the fraction of the cycle held at +1: 0.25 gives 64 high samples out of 256.
    case TShape::Square: return t < duty ? 1 : -1;
    case TShape::Noise: break;
    }
    return 0;
}
}  // namespace

std::optional<TShape> ShapeNamed(const std::string& name)
{
    if (name == "sine") return TShape::Sine;
    if (name == "triangle") return TShape::Triangle;
    if (name == "saw") return TShape::Saw;
    if (name == "square") return TShape::Square;
    if (name == "noise") return TShape::Noise;
    return std::nullopt;
}

void Generate(TShape shape, int amplitude, double duty, std::uint32_t seed, std::int16_t* wave)
{
    if (shape == TShape::Noise) {
        std::mt19937 rng(seed);
        // Values are drawn by rejection so that each of the 2A + 1 outcomes is equally likely. For
        // amplitude 127 the range is 255 and limit is 2^32 - 1, so only the single top output is
        // drawn again.
        const std::uint64_t range = 2 * static_cast<std::uint64_t>(amplitude) + 1;
        const std::uint64_t limit = (std::uint64_t {1} << 32) / range * range;
        for (int i = 0; i < 256; ++i) {
            std::uint64_t u;
            do u = rng(); while (u >= limit);
            // u % range runs 0 .. 2A, and subtracting the amplitude gives -A .. A; the same seed
            // always gives the same wave.
            wave[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(u % range) - amplitude);
        }
        return;
    }
    for (int i = 0; i < 256; ++i) wave[i] = Rounded(amplitude * Unit(shape, i / 256.0, duty));
}

std::vector<THarmonic> ParseHarmonics(const std::string& spec)
{
    std::vector<THarmonic> out;
    std::istringstream in(spec);
    for (std::string part; in >> part;) {
        auto bad = [&](const std::string& why) { return std::invalid_argument("\"" + part + "\": " + why); };
        const std::size_t colon = part.find(':');
        if (colon == std::string::npos) throw bad("write harmonic:amplitude[@phase]");
        // The '@' is looked for only after the colon, so "3:0.5@90" gives harmonic 3, amplitude
        // 0.5 and a phase of 90 degrees.
        const std::size_t at = part.find('@', colon);
        auto number = [&](const std::string& text, const char* what) {
            std::size_t used = 0;
            double v = 0;
            try {
                v = std::stod(text, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Exceptions from stod, trailing text, infinities and NaN all end here. The
            // whole-number check for k comes after, so "2.5:1" fails while "1e2:1" is taken as
            // harmonic 100.
            if (text.empty() || used != text.size() || !std::isfinite(v)) throw bad(std::string("no ") + what);
            return v;
        };
        const double k = number(part.substr(0, colon), "harmonic number");
        if (k != std::floor(k) || k < 1 || k > 128) throw bad("the harmonic must be a whole number from 1 to 128");
        const double a = number(part.substr(colon + 1, at == std::string::npos ? std::string::npos : at - colon - 1),
                                "amplitude");
        if (a < 0) throw bad("the amplitude must not be negative");
        const double phase = at == std::string::npos ? 0 : number(part.substr(at + 1), "phase");
        out.push_back({static_cast<int>(k), a, phase});
    }
    if (out.empty()) throw std::invalid_argument("no harmonics given");
    return out;
}

void FromHarmonics(const std::vector<THarmonic>& harmonics, std::int16_t* wave)
{
    double s[256];
    double peak = 0, total = 0;
    // total, the sum of amplitudes, is the yardstick for silence below. With every amplitude 0
    // both total and peak are 0, and the check throws before any division by zero.
    for (const THarmonic& h : harmonics) total += h.amplitude;
    for (int i = 0; i < 256; ++i) {
        s[i] = 0;
        for (const THarmonic& h : harmonics)
            s[i] += h.amplitude * std::sin(2 * std::numbers::pi * h.number * i / 256 + h.phaseDegrees * std::numbers::pi / 180);
        peak = std::max(peak, std::abs(s[i]));
    }
    // sin(pi i) comes out as 1e-16 and the like: that is silence too.
    if (peak <= 1e-9 * total) throw std::invalid_argument("the harmonics add up to silence");
    // Each sample is scaled by the peak, so the largest magnitude comes out as exactly 127.
    for (int i = 0; i < 256; ++i) wave[i] = Rounded(127 * s[i] / peak);
}

}  // namespace shapes
