#include "CycleExtractU.h"

#include "ReadWaveU.h"
#include "dsp/SplineU.h"

#include <aubio/aubio.h>
#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <type_traits>
#include <vector>

namespace extract {

namespace {

constexpr double kSilence = 1e-4;       // RMS below this (-80 dBFS) is silence
constexpr double kLowestPitch = 25.0;   // Hz the detector is set up to reach
constexpr double kLook = 0.5;           // seconds looked at

struct TFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

class TRecording {
public:
    explicit TRecording(const std::string& fileName)
    {
        FFile.reset(sf_open(fileName.c_str(), SFM_READ, &FInfo));
        if (!FFile) throw TRefused(std::string("cannot read it: ") + sf_strerror(nullptr));
        if (FInfo.frames <= 0 || FInfo.samplerate <= 0 || FInfo.channels <= 0)
            throw TRefused("it holds no sound");
    }

    double Rate() const { return FInfo.samplerate; }
    sf_count_t Frames() const { return FInfo.frames; }

    // `count` frames from `first` on, channels mixed to mono.
    std::vector<double> Read(sf_count_t first, sf_count_t count)
    {
        first = std::clamp<sf_count_t>(first, 0, FInfo.frames);
        count = std::clamp<sf_count_t>(count, 0, FInfo.frames - first);
        if (sf_seek(FFile.get(), first, SEEK_SET) < 0) throw TRefused("cannot seek in it");
        std::vector<double> mono(static_cast<std::size_t>(count));
        std::vector<float> block(static_cast<std::size_t>(4096 * FInfo.channels));
        sf_count_t done = 0;
        while (done < count) {
            const sf_count_t want = std::min<sf_count_t>(4096, count - done);
            const sf_count_t got = sf_readf_float(FFile.get(), block.data(), want);
            if (got <= 0) throw TRefused(std::string("cannot read it: ") + sf_strerror(FFile.get()));
            for (sf_count_t i = 0; i < got; ++i) {
                double sum = 0;
                for (int c = 0; c < FInfo.channels; ++c) sum += block[static_cast<std::size_t>(i * FInfo.channels + c)];
                mono[static_cast<std::size_t>(done + i)] = sum / FInfo.channels;
            }
            done += got;
        }
        return mono;
    }

    // The first frame of the loudest half-second.
    sf_count_t Loudest()
    {
        const auto half = static_cast<sf_count_t>(Rate() * kLook);
        if (FInfo.frames <= half) return 0;
        // Energy of every quarter second; the best pair of neighbours wins.
        const sf_count_t quarter = std::max<sf_count_t>(half / 2, 1);
        std::vector<double> energy;
        for (sf_count_t first = 0; first < FInfo.frames; first += quarter) {
            const auto part = Read(first, quarter);
            double e = 0;
            for (double v : part) e += v * v;
            energy.push_back(e);
        }
        std::size_t best = 0;
        double most = -1;
        for (std::size_t i = 0; i + 1 < energy.size(); ++i)
            if (energy[i] + energy[i + 1] > most) {
                most = energy[i] + energy[i + 1];
                best = i;
            }
        return static_cast<sf_count_t>(best) * quarter;
    }

private:
    SF_INFO FInfo {};
    std::unique_ptr<SNDFILE, TFileCloser> FFile;
};

double Rms(const std::vector<double>& s)
{
    double e = 0;
    for (double v : s) e += v * v;
    return s.empty() ? 0 : std::sqrt(e / static_cast<double>(s.size()));
}

// aubio, loaded when a pitch is first wanted: it brings some 140 libraries
// with it, and every other command of the program would pay for them at
// start-up.
struct TAubio {
    decltype(&new_aubio_pitch) newPitch = nullptr;
    decltype(&aubio_pitch_set_unit) setUnit = nullptr;
    decltype(&aubio_pitch_set_silence) setSilence = nullptr;
    decltype(&aubio_pitch_do) run = nullptr;
    decltype(&aubio_pitch_get_confidence) confidence = nullptr;
    decltype(&del_aubio_pitch) deletePitch = nullptr;
    decltype(&new_fvec) newVector = nullptr;
    decltype(&del_fvec) deleteVector = nullptr;
    std::string error;  // why it could not be loaded
};

const TAubio& Aubio()
{
    static const TAubio aubio = [] {
        TAubio a;
        void* lib = dlopen("libaubio.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            a.error = dlerror();
            return a;
        }
        auto take = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn && a.error.empty()) a.error = std::string("no ") + name + " in libaubio.so.5";
        };
        take(a.newPitch, "new_aubio_pitch");
        take(a.setUnit, "aubio_pitch_set_unit");
        take(a.setSilence, "aubio_pitch_set_silence");
        take(a.run, "aubio_pitch_do");
        take(a.confidence, "aubio_pitch_get_confidence");
        take(a.deletePitch, "del_aubio_pitch");
        take(a.newVector, "new_fvec");
        take(a.deleteVector, "del_fvec");
        return a;  // kept loaded for the rest of the run
    }();
    return aubio;
}

// aubio's YIN over the part, hop by hop; the median of the confident
// estimates.
std::optional<double> DetectPitch(const std::vector<double>& part, double rate)
{
    const TAubio& aubio = Aubio();
    if (!aubio.error.empty())
        throw TRefused("aubio's pitch detector cannot be loaded (" + aubio.error + "); give it with --frequency HZ");
    uint_t size = 1024;
    while (size < 2.5 * rate / kLowestPitch) size *= 2;
    const uint_t hop = size / 4;
    if (part.size() < size) return std::nullopt;
    aubio_pitch_t* pitch = aubio.newPitch("yin", size, hop, static_cast<uint_t>(rate));
    if (!pitch) return std::nullopt;
    aubio.setUnit(pitch, "Hz");
    aubio.setSilence(pitch, -70);
    fvec_t* in = aubio.newVector(hop);
    fvec_t* out = aubio.newVector(1);
    std::vector<double> found;
    for (std::size_t at = 0; at + hop <= part.size(); at += hop) {
        for (uint_t i = 0; i < hop; ++i) in->data[i] = static_cast<smpl_t>(part[at + i]);
        aubio.run(pitch, in, out);
        // The first frames see a half-empty buffer.
        if (at + hop < size) continue;
        const double f = out->data[0];
        if (f > 0 && aubio.confidence(pitch) > 0.8) found.push_back(f);
    }
    aubio.deleteVector(out);
    aubio.deleteVector(in);
    aubio.deletePitch(pitch);
    if (found.empty()) return std::nullopt;
    std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2), found.end());
    return found[found.size() / 2];
}

// One Hann-windowed DFT bin at angular frequency w (radians a sample) over
// `len` samples from `from`, its phase referred to sample 0 of the part.
std::complex<double> Bin(const std::vector<double>& part, std::size_t from, std::size_t len, double w)
{
    std::complex<double> sum;
    const double n = static_cast<double>(len);
    for (std::size_t i = 0; i < len; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / n);
        sum += part[from + i] * hann * std::polar(1.0, -w * static_cast<double>(from + i));
    }
    return sum;
}

double Wrapped(double a) { return std::remainder(a, 2 * std::numbers::pi); }

// The detector tells which partial is the fundamental; how fast its phase
// turns from one stretch of the part to a later one tells its frequency to
// a small fraction of a hertz. First two near stretches (a coarse estimate
// cannot be mistaken by a whole turn), then the two ends of the part.
double Measure(const std::vector<double>& part, double rate, double detected)
{
    double w = 2 * std::numbers::pi * detected / rate;
    const double period = rate / detected;
    const auto len = static_cast<std::size_t>(std::max(6 * period, 1024.0));
    if (part.size() < len + 16) return detected;
    const std::size_t far = part.size() - len;
    for (const std::size_t apart : {std::min(len / 8, far), far}) {
        if (apart == 0) continue;
        const double turned = std::arg(Bin(part, apart, len, w)) - std::arg(Bin(part, 0, len, w));
        w += Wrapped(turned) / static_cast<double>(apart);
    }
    return w * rate / (2 * std::numbers::pi);
}

// Where the fundamental rises through zero, nearest the middle of the part.
double RisingZero(const std::vector<double>& part, double period)
{
    const double w = 2 * std::numbers::pi / period;
    // The fundamental is |a| cos(w i + phi), which rises through zero where
    // w i + phi = -pi/2.
    const double phi = std::arg(Bin(part, 0, part.size(), w));
    double start = (-std::numbers::pi / 2 - phi) / w;
    const double middle = static_cast<double>(part.size()) / 2 - period / 2;
    start += std::round((middle - start) / period) * period;
    return start;
}

}  // namespace

TCycle ExtractCycle(const std::string& fileName, const TOptions& options)
{
    TRecording file(fileName);
    const double rate = file.Rate();
    const auto look = static_cast<sf_count_t>(std::max(kLook * rate, 4.0 * rate / kLowestPitch));
    sf_count_t first = 0;
    if (options.at) {
        const double middle = *options.at * rate;
        if (middle < 0 || middle > static_cast<double>(file.Frames()))
            throw TRefused("--at lies beyond its end (" + std::to_string(static_cast<double>(file.Frames()) / rate) + " s)");
        first = static_cast<sf_count_t>(middle) - look / 2;
    } else {
        first = file.Loudest() + static_cast<sf_count_t>(kLook * rate / 2) - look / 2;
    }
    first = std::clamp<sf_count_t>(first, 0, std::max<sf_count_t>(file.Frames() - look, 0));
    std::vector<double> part = file.Read(first, look);
    if (Rms(part) < kSilence) throw TRefused("it is silent there");

    TCycle cycle;
    if (options.frequency) {
        cycle.frequency = *options.frequency;
    } else {
        const auto f = DetectPitch(part, rate);
        if (!f) throw TRefused("no pitch could be found; give it with --frequency HZ");
        cycle.frequency = Measure(part, rate, *f);
    }
    const double period = rate / cycle.frequency;
    if (static_cast<double>(file.Frames()) < 2 * period) throw TRefused("it is shorter than two periods");
    if (static_cast<double>(part.size()) < period + 8) throw TRefused("the period is longer than the part looked at");

    // One period from the rising zero, through the samples around it.
    const double start = std::clamp(RisingZero(part, period), 2.0, static_cast<double>(part.size()) - period - 3);
    cycle.start = (static_cast<double>(first) + start) / rate;
    const auto from = static_cast<std::size_t>(std::floor(start)) - 2;
    const auto to = std::min(part.size() - 1, static_cast<std::size_t>(std::ceil(start + period)) + 2);
    std::vector<double> knots;
    for (std::size_t i = from; i <= to; ++i) knots.push_back(part[i] * 32768.0);  // 16-bit scale
    TSpline spline;
    spline.SetPoints(knots.data(), static_cast<int>(knots.size()) - 1);
    double values[256];
    double peak = 0;
    for (int j = 0; j < 256; ++j) {
        values[j] = spline.Interpolate(start - static_cast<double>(from) + period * j / 256.0);
        peak = std::max(peak, std::abs(values[j]));
    }
    for (int j = 0; j < 256; ++j) {
        if (options.normalize) {
            cycle.wave[j] = static_cast<std::int16_t>(peak > 0 ? std::trunc(127.0 * (values[j] / peak)) : 0);
        } else {
            const double limited = std::clamp(values[j], -32768.0, 32767.0);
            cycle.wave[j] = SampleFromResampled(static_cast<std::int32_t>(limited));
        }
    }
    return cycle;
}

std::vector<std::string> ReadableExtensions()
{
    std::vector<std::string> out;
    auto add = [&](const std::string& ext) {
        if (!ext.empty() && std::find(out.begin(), out.end(), ext) == out.end()) out.push_back(ext);
    };
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info {};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        const std::string ext = info.extension;
        add(ext);
        if (ext == "aiff") add("aif");
        if (ext == "oga") {
            add("ogg");
            add("opus");
        }
    }
    return out;
}

}  // namespace extract
