#include "SynthExportU.h"

#include "SndfileMemoryU.h"

#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

namespace synth_export {

std::optional<TBits> BitsNamed(const std::string& name)
{
    if (name == "8") return TBits::U8;
    if (name == "16") return TBits::S16;
    if (name == "24") return TBits::S24;
    if (name == "32f") return TBits::F32;
    return std::nullopt;
}

namespace {

// Plans made once per length and kept: FFTW's planner is not reentrant and
// slow beside the transforms, while executing a plan on arrays of one's own
// is safe from any thread (planned unaligned, so any array will do).
struct TPlans {
    std::mutex lock;
    fftw_plan forward = nullptr;
    std::map<int, fftw_plan> inverse;
    ~TPlans()
    {
        if (forward) fftw_destroy_plan(forward);
        for (const auto& [n, plan] : inverse) fftw_destroy_plan(plan);
    }
};
TPlans& Plans()
{
    static TPlans plans;
    return plans;
}

}  // namespace

std::vector<double> Resampled(const std::int16_t* wave, int length)
{
    std::vector<double> out(static_cast<std::size_t>(length));
    if (length == 256) {  // the polynomial passes through every sample
        std::copy(wave, wave + 256, out.begin());
        return out;
    }
    std::vector<double> in(256);
    std::copy(wave, wave + 256, in.begin());
    std::vector<std::complex<double>> X(129), Y(static_cast<std::size_t>(length / 2 + 1));
    auto* x = reinterpret_cast<fftw_complex*>(X.data());
    auto* y = reinterpret_cast<fftw_complex*>(Y.data());
    fftw_plan forward, inverse;
    {
        TPlans& plans = Plans();
        std::lock_guard<std::mutex> hold(plans.lock);
        if (!plans.forward) plans.forward = fftw_plan_dft_r2c_1d(256, in.data(), x, FFTW_ESTIMATE | FFTW_UNALIGNED);
        fftw_plan& p = plans.inverse[length];
        if (!p) p = fftw_plan_dft_c2r_1d(length, y, out.data(), FFTW_ESTIMATE | FFTW_UNALIGNED);
        forward = plans.forward;
        inverse = p;
    }
    fftw_execute_dft_r2c(forward, in.data(), x);
    // Harmonic k at N points is bin k; the Nyquist term, when kept, as half
    // at +128 (the transform adds its mirror at -128).
    for (int k = 0; k <= 128 && k <= length / 2; ++k) {
        if (length < 256 && 2 * k >= length) break;
        Y[static_cast<std::size_t>(k)] = X[static_cast<std::size_t>(k)] / 256.0 * (k == 128 ? 0.5 : 1.0);
    }
    fftw_execute_dft_c2r(inverse, y, out.data());
    return out;
}

namespace {

// lround's rounding, halves away from zero, without a call for every sample
// of a wavetable: below 2^52 a double's fraction is exact. Far beyond any
// sample, the value is limited first (the result is limited anyway).
std::int64_t Rounded(double v)
{
    v = std::clamp(v, -1099511627776.0, 1099511627776.0);
    const auto whole = static_cast<std::int64_t>(v);  // toward zero
    const double rest = v - static_cast<double>(whole);
    // Comparisons as numbers, not branches: the fractions come at random.
    return whole + static_cast<std::int64_t>(rest >= 0.5) - static_cast<std::int64_t>(rest <= -0.5);
}

}  // namespace

std::int32_t IntegerSample(double value, TBits bits)
{
    switch (bits) {
    case TBits::U8: return static_cast<std::int32_t>(std::clamp<std::int64_t>(Rounded(value + 128), 0, 255));
    case TBits::S16: return static_cast<std::int32_t>(std::clamp<std::int64_t>(Rounded(value * 256), -32768, 32767));
    case TBits::S24: return static_cast<std::int32_t>(std::clamp<std::int64_t>(Rounded(value * 65536), -8388608, 8388607));
    case TBits::F32: break;
    }
    return 0;
}

std::vector<std::uint8_t> WaveFile(const std::int16_t* wave, const TOptions& o) { return TableFile({wave}, o); }

std::vector<std::uint8_t> TableFile(const std::vector<const std::int16_t*>& waves, const TOptions& o)
{
    SF_INFO info {};
    info.samplerate = o.rate;
    info.channels = 1;
    const int subtype = o.bits == TBits::U8 ? SF_FORMAT_PCM_U8 : o.bits == TBits::S16 ? SF_FORMAT_PCM_16
                        : o.bits == TBits::S24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    info.format = SF_FORMAT_WAV | subtype;
    std::vector<std::uint8_t> bytes;
    // Room for the samples and the headers at once: a table of many frames
    // is not copied over and over as it grows.
    const std::size_t sampleBytes = o.bits == TBits::U8 ? 1 : o.bits == TBits::S16 ? 2 : o.bits == TBits::S24 ? 3 : 4;
    bytes.reserve(waves.size() * static_cast<std::size_t>(o.length) * sampleBytes + 256);
    TSndfileMemory memory = TSndfileMemory::Writing(bytes);
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) throw std::runtime_error(sf_strerror(nullptr));
    // A float file's PEAK chunk carries the time of writing: the same
    // waveform must give the same bytes.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // libsndfile pads the chunk with NULs to a multiple of four bytes.
    std::string marker = "<!>" + std::to_string(o.length) + " 01000000 wavetable (MORLIX)";
    SF_CHUNK_INFO chunk {};
    std::memcpy(chunk.id, "clm ", 4);
    chunk.id_size = 4;
    chunk.datalen = static_cast<unsigned>(marker.size());
    chunk.data = marker.data();
    if (o.cycleMarker && sf_set_chunk(file, &chunk) != SF_ERR_NO_ERROR) {
        sf_close(file);
        throw std::runtime_error("the clm chunk could not be added");
    }
    bool complete = true;
    std::vector<float> f;
    std::vector<int> w;
    for (const std::int16_t* wave : waves) {
        const auto values = Resampled(wave, o.length);
        sf_count_t written = 0;
        if (o.bits == TBits::F32) {
            f.resize(values.size());
            for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(values[i] / 128);
            written = sf_write_float(file, f.data(), static_cast<sf_count_t>(f.size()));
        } else {
            // libsndfile takes full-scale 32-bit words and keeps their top bits.
            const int shift = o.bits == TBits::U8 ? 24 : o.bits == TBits::S16 ? 16 : 8;
            w.resize(values.size());
            for (std::size_t i = 0; i < w.size(); ++i) {
                const std::int32_t s = IntegerSample(values[i], o.bits) - (o.bits == TBits::U8 ? 128 : 0);
                w[i] = static_cast<int>(static_cast<std::uint32_t>(s) << shift);
            }
            written = sf_write_int(file, w.data(), static_cast<sf_count_t>(w.size()));
        }
        if (written != static_cast<sf_count_t>(values.size())) {
            complete = false;
            break;
        }
    }
    sf_close(file);
    if (!complete) throw std::runtime_error("the samples could not be written");
    return bytes;
}

}  // namespace synth_export
