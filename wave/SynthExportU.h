// The waveform for synthesizers other than VORN: any length, 8, 16 or 24-bit
// PCM or 32-bit float, any header rate, and the "clm " chunk that wavetable
// synthesizers read for the frame length.
//
// The samples are a periodic, band-limited resampling of the 256: the
// trigonometric polynomial through them (the mean, harmonics 1 .. 127, and
// half the Nyquist term on each side), evaluated at N equally spaced points
// from sample 0; below 256 points every harmonic at or above N / 2 is left
// out. At 256 points each sample is the waveform's own value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace synth_export {

enum class TBits { U8, S16, S24, F32 };

struct TOptions {
    int length = 1024;        // 2 .. 65536
    TBits bits = TBits::S16;
    int rate = 44100;         // 1 .. 384000, the header's
    bool cycleMarker = false; // "clm "
};

// "8", "16", "24", "32f".
std::optional<TBits> BitsNamed(const std::string& name);

// The resampling, unscaled (the waveform's units, -128 .. 127).
std::vector<double> Resampled(const std::int16_t* wave, int length);

// Scaled to the format, rounded to nearest (halves away from zero) and
// limited: x 256 for 16 bits, x 65536 for 24, + 128 as unsigned bytes for 8;
// for 32f the value / 128 (as a float, not rounded further).
std::int32_t IntegerSample(double value, TBits bits);

// The whole WAVE file, through libsndfile; the clm chunk reads
// "<!>N 01000000 wavetable (MORLIX)", NULs after it to a multiple of 4 bytes.
std::vector<std::uint8_t> WaveFile(const std::int16_t* wave, const TOptions& options);

// A wavetable: every waveform so resampled, one after another, in one WAVE
// file; the clm chunk, when asked, once for the whole file (N the length of
// one frame). One waveform gives WaveFile's very bytes.
std::vector<std::uint8_t> TableFile(const std::vector<const std::int16_t*>& waves, const TOptions& options);

}  // namespace synth_export
