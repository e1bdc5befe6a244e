// Writes seeds for the bank and wavetable fuzzers into the folder given:
// banks of 1, 2 and 17 frames, and wavetables of every bit depth, with and
// without the clm marker, of lengths that do and do not divide.
#include "wave/BankFileU.h"
#include "wave/WavetableU.h"

#include <fstream>
#include <string>

namespace {

void Put(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bank::TFrames Frames(std::size_t n)
{
    bank::TFrames frames(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            frames[k][i] = static_cast<std::int16_t>(static_cast<int>((i * (k + 1) * 37) % 256) - 128);
    return frames;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    for (const std::size_t n : {1u, 2u, 17u}) Put(dir + "/bank" + std::to_string(n) + ".vrb", bank::Encode(Frames(n)));
    int i = 0;
    for (const auto bits : {synth_export::TBits::U8, synth_export::TBits::S16, synth_export::TBits::S24, synth_export::TBits::F32}) {
        for (const int length : {2, 100, 256, 600}) {
            synth_export::TOptions o;
            o.length = length;
            o.bits = bits;
            o.cycleMarker = i % 2 == 0;
            Put(dir + "/table" + std::to_string(i++) + ".wav", wavetable::Export(Frames(3), o));
        }
    }
    return 0;
}
