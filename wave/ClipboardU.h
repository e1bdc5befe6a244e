// The waveform on the clipboard, in the three forms other programs take: its
// 256 values as text, the export file's bytes as audio, and the VRF bytes;
// and back from whichever of them a program put there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace clipboard {

constexpr const char* kVrfType = "application/x-morlix-vrf";
constexpr const char* kWaveTypes[] = {"audio/wav", "audio/x-wav"};
// More than this in one form is refused, not read.
constexpr std::size_t kMaxBytes = 16u << 20;

// The 256 values as decimal numbers separated by single spaces, one line.
std::string Text(const std::int16_t* wave);

// A waveform taken from one form: empty `why` and `wave` filled, or the
// reason in Japanese and `wave` untouched.
struct TPasted {
    std::string why;
    std::int16_t wave[256] = {};
};
// Exactly 256 bytes, as a VRF file.
TPasted FromVrf(const std::uint8_t* bytes, std::size_t size);
// Anything libsndfile reads, as 16-bit samples with the channels mixed to
// mono (their sum / channels, toward zero); the whole data is one period,
// resampled to 256 points as the WAVE import resamples its data chunk.
TPasted FromAudio(const std::uint8_t* bytes, std::size_t size);
// Three or more whole numbers, decimal or 0x hexadecimal with a sign,
// between -128 and 127, separated by white space, commas or semicolons: 256
// are the waveform; any other count is resampled as a chunk of that many
// samples of the numbers x 256.
TPasted FromText(const std::string& text);

}  // namespace clipboard
