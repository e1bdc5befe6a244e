// The bank file (.vrb): 1 to 256 waveforms of 256 bytes one after another,
// frame k the bytes 256k .. 256k + 255, each byte a signed sample as in a VRF
// file, nothing else; `split -b 256` gives VRF files. Read and written as VRF
// files are: whole or not at all, the old file kept on any failure.
#pragma once

#include "platform/Exceptions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bank {

constexpr int kFrameSize = 256;
constexpr int kMaxFrames = 256;
constexpr std::size_t kMaxBytes = std::size_t(kFrameSize) * kMaxFrames;

// A frame as the editor holds a waveform: 256 samples of -128 .. 127.
using TFrame = std::array<std::int16_t, kFrameSize>;
using TFrames = std::vector<TFrame>;

// A file refused for what it holds; the message names the file and the reason.
class ERefused : public Exception {
public:
    using Exception::Exception;
};

// Why `size` bytes cannot be a bank ("" when they can): none, not a multiple
// of 256, more than 256 frames.
std::string SizeProblem(std::uint64_t size);

// The frames of a bank's bytes, or nothing with the reason in `why`.
std::optional<TFrames> Decode(const std::uint8_t* bytes, std::size_t size, std::string* why = nullptr);

// The file's bytes: the low byte of each sample, frame after frame.
std::vector<std::uint8_t> Encode(const TFrames& frames);

// The frames of the file. Throws ERefused ("ファイル NAME は不正なバンクファイルです
// （reason）") for a size no bank has, before reading it; EFOpenError when it
// cannot be opened, EInOutError when reading fails.
TFrames Load(const std::string& fileName);

// Replaces the file atomically and durably, as vrf::Save does. Throws
// std::invalid_argument, writing nothing, for no frame or more than 256;
// EFCreateError or EInOutError as vrf::Save, the old file kept.
void Save(const std::string& fileName, const TFrames& frames);

// The last "." after the last "/" and all after it become ".vrb"; with no
// such dot, ".vrb" is appended.
std::string ForceExtension(const std::string& fileName);

}  // namespace bank
