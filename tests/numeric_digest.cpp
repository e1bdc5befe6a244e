// Prints digests of everything the extended arithmetic decides: previews of
// random and adversarial waveforms, their spectra, imports of random files of
// many lengths, the FFT's table and banks' spectral morphs. The native build
// and the portable build must print the very same lines; the test command
// compares them.
#include "WaveFixtures.h"
#include "preview/PreviewU.h"
#include "dsp/BarHeightU.h"
#include "dsp/fftU.h"
#include "wave/BankMorphU.h"
#include "wave/ReadWaveU.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct TDigest {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    std::uint64_t count = 0;
    void Add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
        ++count;
    }
};

}  // namespace

int main()
{
    std::mt19937_64 rng(20261212);
    TSpline spline;
    TFFT fft;
    TDigest previews, spectra, heights, imports, table;
    table.Add(fft.SinTable(), sizeof(double) * (TFFT::N + TFFT::N / 4));

    // Random waveforms, and the alternating extremes that plain double gets wrong.
    for (int n = 0; n < 6000; ++n) {
        std::int16_t wave[256];
        const int kind = n % 4;
        for (int k = 0; k < 256; ++k) {
            const auto r = static_cast<int>(rng() % 256) - 128;
            wave[k] = static_cast<std::int16_t>(kind == 0   ? r
                                                : kind == 1 ? (k % 2 ? r : (k % 4 ? 127 : -128))
                                                : kind == 2 ? (r / 32) * 32
                                                            : (k == static_cast<int>(rng() % 256) ? r : 0));
        }
        std::int32_t sound[preview::kSoundValues];
        preview::InterpolateWave(spline, wave, sound);
        previews.Add(sound, sizeof sound);
        for (int i = 0; i < TFFT::N; ++i) {
            fft.Re[i] = sound[i] / 512.0;
            fft.Im[i] = 0;
        }
        fft.Transform(false);
        fft.CalcPower();
        spectra.Add(fft.Power, sizeof fft.Power);
        for (int i = 1; i <= 64; ++i) {
            const int h = bars::BarHeight(fft.Power[i]);
            heights.Add(&h, sizeof h);
        }
    }

    // Imports: random files of many lengths, each resampled to 256 points.
    const std::string path = (std::filesystem::temp_directory_path() / ("morlix-digest-" + std::to_string(::getpid()) + ".wav")).string();
    const std::uint32_t lengths[] = {3, 4, 7, 255, 256, 257, 511, 1000, 4097, 44100, 65536, 100003, 262144};
    for (std::uint32_t count : lengths) {
        for (int copy = 0; copy < 3; ++copy) {
            std::vector<std::int16_t> samples(count);
            for (auto& v : samples) v = static_cast<std::int16_t>(rng());
            WriteFile(path, MakeWave(samples));
            TReadWave reader([](const std::string&) {});
            std::int32_t values[256] = {};
            if (reader.LoadFromFile(path)) reader.GetWave(values);
            imports.Add(values, sizeof values);
        }
    }
    std::filesystem::remove(path);

    // Banks' spectral morphs: between random keys, a key and its inverse
    // (every phase difference pi), and harmonics one key lacks.
    TDigest morphs;
    for (int n = 0; n < 40; ++n) {
        bank::TFrame a {}, b {};
        for (int k = 0; k < 256; ++k) {
            a[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(static_cast<int>(rng() % 255) - 127);
            const int r = static_cast<int>(rng() % 256) - 128;
            b[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(n % 3 == 0   ? -a[static_cast<std::size_t>(k)]
                                                                       : n % 3 == 1 ? (k < 128 ? 90 : -90)
                                                                                    : r);
        }
        const bank::TSpectralPair pair(a, b);
        for (int k = 1; k < 9; ++k) {
            const bank::TFrame f = pair.At(0, 9, k);
            morphs.Add(f.data(), sizeof(std::int16_t) * f.size());
        }
    }

    std::printf("sine table %016llx\n", static_cast<unsigned long long>(table.hash));
    std::printf("previews   %016llx (%llu)\n", static_cast<unsigned long long>(previews.hash), static_cast<unsigned long long>(previews.count));
    std::printf("spectra    %016llx (%llu)\n", static_cast<unsigned long long>(spectra.hash), static_cast<unsigned long long>(spectra.count));
    std::printf("bar heights %016llx (%llu)\n", static_cast<unsigned long long>(heights.hash), static_cast<unsigned long long>(heights.count));
    std::printf("imports    %016llx (%llu)\n", static_cast<unsigned long long>(imports.hash), static_cast<unsigned long long>(imports.count));
    std::printf("bank morphs %016llx (%llu)\n", static_cast<unsigned long long>(morphs.hash), static_cast<unsigned long long>(morphs.count));
    return 0;
}
