// One period of the waveform as band-limited tables, one for each range of
// note frequencies: every harmonic below 20 kHz is in the table a note plays,
// and none at or above the Nyquist frequency of 44,100 Hz.
//
// A table with harmonics 0 .. K serves the frequencies f with K f < 22050
// and (K + 1) f >= 20000; a chain of such tables covers every MIDI note, two
// semitones of bend either way (7.3 Hz to 14.1 kHz). Its last table holds
// the fundamental alone, for every f from 10 kHz (where 2 f reaches 20 kHz)
// to 22.05 kHz: those notes are pure tones. Each table is at least 64
// samples per cycle of its highest harmonic (a power of two from kMinLength
// to kLength), so that four-point interpolation leaves its images far below
// -96 dB; floats, plus kGuard samples that repeat the start, for the
// interpolation without a wrap.
//
// Built off the audio thread (FFTW, milliseconds); read by the audio thread.
#pragma once

#include <cstdint>
#include <vector>

class TBandLimitedSet {
public:
    static constexpr int kLength = 32768;
    static constexpr int kMinLength = 2048;
    static constexpr int kGuard = 3;
    static constexpr double kRate = 44100;
    static constexpr int kPeriodValues = 1024;

    TBandLimitedSet();
    // The harmonics of `sound` (kPeriodValues values in 16-bit units, as
    // the preview makes them) into every table. Allocates nothing.
    void Build(const std::int32_t* sound);

    // The table for a note of `hz` (below 22050), from its first sample, and
    // its length without the guard.
    struct TTable {
        const float* samples;
        int length;
    };
    TTable TableFor(double hz) const;
    // How many harmonics (above the mean) the table for `hz` holds.
    int HarmonicsFor(double hz) const;
    int Tables() const { return static_cast<int>(FTop.size()); }

private:
    int IndexFor(double hz) const;

    std::vector<int> FTop;              // K of each table, highest first
    std::vector<double> FBelow;         // each table serves hz below this
    std::vector<int> FLength;           // each table's length
    std::vector<std::size_t> FStart;    // where each begins in FSamples
    std::vector<float> FSamples;
};
