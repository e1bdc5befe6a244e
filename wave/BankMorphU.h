// Frames made between two key frames of a bank: key a at frame ia, key b at
// frame ib (ia < ib), frame k with t = (k - ia) / (ib - ia).
//
//   crossfade  sample = ((ib - k) a[i] + (k - ia) b[i]) / (ib - ia), in whole
//              numbers, exactly;
//   spectral   from the 256-point DFTs A and B, harmonic h = 0 .. 128 gets
//              the magnitude (1 - t)|A_h| + t|B_h| and the phase
//              arg A_h + t d, d = arg B_h - arg A_h wrapped into (-pi, pi];
//              the frame is the real part of the inverse DFT, harmonics h
//              and 256 - h conjugate. arg 0 is 0.
//
// Both round to nearest, halves away from zero, and limit to -128 .. 127.
// The spectral morph computes in the extended type: whether a harmonic, or
// the imaginary part of B_h conj(A_h), is zero is decided exactly, on the
// whole-number coefficients of the DFT's sines and cosines, so that a
// harmonic a key lacks and two harmonics in opposite phase (d = pi, not -pi)
// come out as the definition has them.
#pragma once

#include "BankFileU.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bank {

enum class TMorph { Crossfade, Spectral };

// Frame k (any k; ia < k < ib between the keys) of the morph from a to b.
// Both throw std::invalid_argument unless ia < ib.
TFrame Crossfade(const TFrame& a, const TFrame& b, int ia, int ib, int k);

// Two keys' spectra and their phase differences, computed once for all the
// frames between them.
class TSpectralPair {
public:
    TSpectralPair(const TFrame& a, const TFrame& b);
    ~TSpectralPair();
    TSpectralPair(TSpectralPair&&) noexcept;
    TSpectralPair& operator=(TSpectralPair&&) noexcept;

    TFrame At(int ia, int ib, int k) const;

    struct TData;

private:
    std::unique_ptr<TData> FData;
};

TFrame Spectral(const TFrame& a, const TFrame& b, int ia, int ib, int k);

// Why `keys` cannot be filled between in a bank of `count` frames ("" when
// they can): fewer than two, not strictly increasing, or beyond the bank.
std::string KeysProblem(const std::vector<int>& keys, int count);

// Makes every frame strictly between two neighbouring keys. Returns the
// reason, changing nothing, when KeysProblem gives one; otherwise "".
std::string FillBetweenKeys(TFrames& frames, const std::vector<int>& keys, TMorph how);

// The morph frame by frame, for a caller that asks for one frame at a time
// (a, b, ia, ib, k): it keeps the last pair of keys' spectra.
using TMaker = std::function<TFrame(const TFrame& a, const TFrame& b, int ia, int ib, int k)>;
TMaker Maker(TMorph how);

}  // namespace bank
