/*
 * Reads and writes the 256-byte VRF waveform. Load takes only a file of exactly that size, and
 * Save writes Encode's bytes through WriteFileAtomically.
 */
#include "VrfFileU.h"

#include "platform/Files.h"

namespace vrf {

bool Load(const std::string& fileName, std::int16_t* wave)
{
    TReadFile file(fileName);
    if (file.Size() != kSize) return false;
    std::uint8_t bytes[kSize];
    file.ReadExactly(bytes, kSize);
    // Each byte is read as a signed byte: 0xFF becomes -1 and 0x80 becomes -128.
    for (int i = 0; i < kSize; ++i) wave[i] = static_cast<std::int8_t>(bytes[i]);
    return true;
}

std::array<std::uint8_t, kSize> Encode(const std::int16_t* wave)
{
    std::array<std::uint8_t, kSize> bytes;
    for (int i = 0; i < kSize; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(wave[i] & 0xFF);
    return bytes;
}

void Save(const std::string& fileName, const std::int16_t* wave)
{
    const auto bytes = Encode(wave);
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

std::string ForceExtension(const std::string& fileName)
{
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a directory, so "a.b/c" becomes "a.b/c.vrf".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return fileName.substr(0, dot) + ".vrf";
    return fileName + ".vrf";
}

}  // namespace vrf
