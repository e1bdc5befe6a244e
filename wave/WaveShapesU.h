// New waveforms from formulas: the classic shapes and sums of harmonics.
// Everything is computed in double precision and rounded to the nearest
// whole number, halves away from zero.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shapes {

enum class TShape { Sine, Triangle, Saw, Square, Noise };

std::optional<TShape> ShapeNamed(const std::string& name);

// Sample i = amplitude * f(i / 256) for the shape's f (period 1, rising
// through 0 at t = 0; the square is 1 below `duty`, -1 from it on). Noise is
// uniform whole numbers from -amplitude to amplitude: the 32-bit Mersenne
// Twister (std::mt19937) seeded with `seed`, each draw u taken as
// u mod (2A + 1) - A, draws at or above the largest multiple of 2A + 1 below
// 2^32 skipped, so it is the same on every machine. Amplitude 0..127.
void Generate(TShape shape, int amplitude, double duty, std::uint32_t seed, std::int16_t* wave);

struct THarmonic {
    int number;         // 1..128
    double amplitude;   // >= 0
    double phaseDegrees;
};

// "1:1 3:0.333 5:0.2@90": harmonic:amplitude[@phase in degrees], separated
// by blanks. Throws std::invalid_argument naming the part it cannot take.
std::vector<THarmonic> ParseHarmonics(const std::string& spec);

// s_i = sum of a_k sin(2 pi k i / 256 + phase_k), in the order given; sample i
// is 127 s_i / max |s_j|. Throws std::invalid_argument when every s_i is 0.
void FromHarmonics(const std::vector<THarmonic>& harmonics, std::int16_t* wave);

}  // namespace shapes
