/*
 * Imports a mono 16-bit PCM WAVE file. It decodes the fixed header, tests its tags and format,
 * checks the data chunk against the file's size, and reads the samples as doubles in blocks.
 * ResampleChunk turns them into 256 int32 values by a spline, and these are kept in FResampled for
 * GetWave. A refusal goes to the message callback and gives false, while a failure to open or read
 * the file throws.
 */
#include "ReadWaveU.h"

#include "dsp/ExtendedU.h"

#include "dsp/DoubleArray.h"
#include "dsp/SplineU.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {
const char* const kBadData = "異常なデータです.";
const char* const kUnsupported = "サポート外のフォーマットです.";

bool TagIs(const char* tag, const char* want) { return std::memcmp(tag, want, 4) == 0; }

// The tests in their order; tags compare byte for byte.
bool Supported(const TWaveHeader& h)
{
    return TagIs(h.RiffId, "RIFF") && TagIs(h.WaveId, "WAVE") && TagIs(h.FmtId, "fmt ") && h.FormatTag == 1 &&
           h.BlockAlign == 2 && h.BitsPerSample == 16 && h.Channels == 1 && TagIs(h.DataId, "data");
}

// Reads count 16-bit little-endian samples in large blocks.
void ReadSamples(TReadFile& file, double* out, std::uint32_t count)
{
    constexpr std::size_t kBlockSamples = 32768;
    // Room for at most 32768 samples, two bytes each, reused for every block.
    std::vector<std::uint8_t> block(2 * std::min<std::size_t>(kBlockSamples, count));
    std::size_t done = 0;
    while (done < count) {
        const std::size_t n = std::min<std::size_t>(kBlockSamples, count - done);
        file.ReadExactly(block.data(), 2 * n);
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = static_cast<std::int16_t>(block[2 * i] | block[2 * i + 1] << 8);
        done += n;
    }
}
}  // namespace

std::int16_t SampleFromResampled(std::int32_t value)
{
    // Division truncates toward zero: −300 gives −1, and 32767 gives 127.
    return static_cast<std::int16_t>(std::clamp(value / 256, -128, 127));
}

TReadWave::TReadWave(TShowMessage showMessage) : FShowMessage(std::move(showMessage)) {}

bool TReadWave::LoadFromFile(const std::string& FileName)
{
    TReadFile file(FileName, true);
    const std::int64_t size = file.Size();
    // A file of just a header has no samples.
    if (size <= static_cast<std::int64_t>(kWaveHeaderSize)) {
        FShowMessage(kBadData);
        return false;
    }
    std::uint8_t raw[kWaveHeaderSize];
    file.ReadExactly(raw, sizeof raw);
    FHeader = DecodeWaveHeader(raw);
    if (!Supported(FHeader)) {
        FShowMessage(kUnsupported);
        return false;
    }
    // Decided from the file's size before anything is allocated: a chunk
    // claiming more than the file holds, or too short for a spline.
    const std::uint32_t count = FHeader.DataSize / FHeader.BlockAlign;
    // size − header is positive here, because the test above returned on anything smaller.
    if (FHeader.DataSize > size - static_cast<std::int64_t>(kWaveHeaderSize) || count < 3) {
        FShowMessage(kBadData);
        return false;
    }
    TDoubleArray samples = AllocateDoubles(count);  // every slot is read into
    ReadSamples(file, samples.get(), count);

    ResampleChunk(samples.get(), count, FResampled);
    return true;
}

void ResampleChunk(const double* samples, std::uint32_t count, std::int32_t* out256)
{
    TSpline spline;
    spline.SetPoints(samples, static_cast<std::int32_t>(count - 1));
    for (int i = 0; i < 256; ++i) {
        // i·count/256 in the extended type, so 300 samples at i = 255 give about 298.83.
        const double x = static_cast<double>((TExtended(static_cast<double>(count)) / TExtended(256)) * TExtended(i));
        const double v = std::clamp(spline.Interpolate(x), -32768.0, 32767.0);
        // Clamped first, so the value always fits.
        out256[i] = static_cast<std::int32_t>(v);  // toward zero
    }
}

// Dest must hold 256 values.
void TReadWave::GetWave(std::int32_t* Dest) const { std::copy(std::begin(FResampled), std::end(FResampled), Dest); }
