// Wavetables in and out of a bank: the frames one after another in one sound
// file, as wavetable synthesizers read them.
//
// Out, each frame is resampled, scaled and written as "Export for another
// synthesizer" does (synth_export::TableFile), with one clm marker for the
// whole file when asked.
//
// In, any file libsndfile reads: the frame length L from the clm chunk's
// "<!>L" when there is one, else as given. The channels are mixed as the
// clipboard's audio is, their sum / channels toward zero, here on libsndfile's
// full-scale 32-bit words (every 8, 16 and 24-bit sample exactly; floats to
// 2^-31 of full scale). Samples are scaled back as the export scaled them:
// full scale is 128. Each frame becomes 256 points by the export's
// resampling in reverse: the trigonometric polynomial through its L points
// (the L-point DFT), harmonics below 128 kept, the two halves of the 128th
// (at +128 and -128) added back into one Nyquist term, the rest left out;
// below 256 points, the polynomial itself (harmonics below L / 2, and half
// the Nyquist term on each side). L = 256 takes the samples as they are.
// The DFT and the synthesis run in the extended type. Values are rounded to
// nearest, halves away from zero, and limited to -128 .. 127.
#pragma once

#include "BankFileU.h"
#include "SynthExportU.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wavetable {

constexpr int kMinFrameLength = 2;
constexpr int kMaxFrameLength = 65536;  // the export's longest
constexpr int kProposedLength = 2048;   // what wavetable synthesizers use most

// What a file holds, for choosing the frame length.
struct TTableInfo {
    std::int64_t samples = 0;         // per channel
    int channels = 0;
    std::optional<int> markedLength;  // the clm chunk's <!>L, when it has one
};

// Throws EFOpenError when the file cannot be opened, bank::ERefused
// ("ファイル NAME はウェーブテーブルとして読めません（reason）") when libsndfile
// cannot read it or it holds no sound.
TTableInfo Probe(const std::string& fileName);

// The frame lengths (2 .. 65536) that divide `samples` into 1 .. 256 frames,
// shortest first.
std::vector<int> FrameLengths(std::int64_t samples);

// The bank of a wavetable file. The length comes from the clm marker; when
// the file has none, `frameLength` gives it. Throws bank::ERefused, the file
// named with the reason, for a file libsndfile cannot read, no sound, a
// marker's length and a given one that differ, no length at all, a length
// under 2 or over 65536, one that does not divide the file, more than 256
// frames, or a file that ends early; EFOpenError when it cannot be opened.
bank::TFrames Import(const std::string& fileName, std::optional<int> frameLength = std::nullopt);
// The same from bytes in memory, `name` naming them in a refusal.
bank::TFrames ImportBytes(const std::uint8_t* bytes, std::size_t size, std::optional<int> frameLength,
                          const std::string& name);

// The wavetable's bytes, and the file replaced atomically and durably
// (EFCreateError or EInOutError, the old file kept).
std::vector<std::uint8_t> Export(const bank::TFrames& frames, const synth_export::TOptions& options);
void Save(const std::string& fileName, const bank::TFrames& frames, const synth_export::TOptions& options);

}  // namespace wavetable
