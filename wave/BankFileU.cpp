/*
 * Converts between bank files and frames. SizeProblem judges a byte count, and Decode and Encode
 * map bytes to and from frames. Load checks the file's size before reading and then decodes, and
 * Save checks the frame count before encoding and writing atomically.
 */
#include "BankFileU.h"

#include "platform/Files.h"

#include <stdexcept>

namespace bank {

std::string SizeProblem(std::uint64_t size)
{
    if (size == 0) return "空のファイルです";
    // 300 bytes is not a multiple of 256, so it is refused here.
    if (size % kFrameSize != 0)
        return "大きさ " + std::to_string(size) + " バイトが 256 バイトの倍数ではありません";
    if (size > kMaxBytes)
        return "大きさ " + std::to_string(size) + " バイトは 256 フレーム（65536 バイト）を超えています";
    return {};
}

std::optional<TFrames> Decode(const std::uint8_t* bytes, std::size_t size, std::string* why)
{
    const std::string problem = SizeProblem(size);
    if (!problem.empty()) {
        if (why) *why = problem;
        return std::nullopt;
    }
    TFrames frames(size / kFrameSize);
    for (std::size_t i = 0; i < size; ++i)
        frames[i / kFrameSize][i % kFrameSize] = static_cast<std::int8_t>(bytes[i]);
    return frames;
}

std::vector<std::uint8_t> Encode(const TFrames& frames)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames.size() * kFrameSize);
    for (const TFrame& f : frames)
        for (std::int16_t v : f) bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    return bytes;
}

TFrames Load(const std::string& fileName)
{
    TReadFile file(fileName);
    // The size is judged before anything is read: a file of gigabytes is
    // refused as quickly as one of 300 bytes.
    const std::string problem = SizeProblem(static_cast<std::uint64_t>(file.Size()));
    if (!problem.empty()) throw ERefused("ファイル " + fileName + " は不正なバンクファイルです（" + problem + "）");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    file.ReadExactly(bytes.data(), bytes.size());
    // The size already passed SizeProblem, so this Decode always gives frames.
    return *Decode(bytes.data(), bytes.size());
}

void Save(const std::string& fileName, const TFrames& frames)
{
    if (frames.empty() || frames.size() > static_cast<std::size_t>(kMaxFrames))
        throw std::invalid_argument("a bank holds 1 to 256 frames");
    const auto bytes = Encode(frames);
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

std::string ForceExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    // A dot counts only after the last slash: "a.vrf" becomes "a.vrb", and "d.x/a" becomes
    // "d.x/a.vrb".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return fileName.substr(0, dot) + ".vrb";
    return fileName + ".vrb";
}

}  // namespace bank
