// What SDL's disk driver wrote: 16-bit little-endian samples.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

inline std::vector<std::int16_t> ReadSamples(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(f), {}};
    std::vector<std::int16_t> s(bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return s;
}

// Waits until the recording, read as the driver writes it, satisfies `done`:
// a test moves on by what was played, never by how long it slept, so a busy
// machine only makes it slower. The deadline only ends the wait for a device
// that has stopped altogether; false then.
template <typename Done>
bool WaitForRecording(const std::filesystem::path& p, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(ReadSamples(p))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
