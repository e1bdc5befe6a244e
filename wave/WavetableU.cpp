#include "WavetableU.h"

#include "FrameSpectrumU.h"
#include "SndfileMemoryU.h"
#include "dsp/ExtendedMathU.h"
#include "platform/Files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace wavetable {

namespace {

using Ext = TExtended;
using frame_spectrum::kN;

// The longest file taken: the export's longest frames, 256 of them.
constexpr std::int64_t kMaxSamples = std::int64_t(bank::kMaxFrames) * kMaxFrameLength;

struct TCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using TSndfile = std::unique_ptr<SNDFILE, TCloser>;

[[noreturn]] void Refuse(const std::string& name, const std::string& reason)
{
    throw bank::ERefused("ファイル " + name + " はウェーブテーブルとして読めません（" + reason + "）");
}

// The number after "<!>" at the start of the clm chunk, if there is one
// (capped far beyond any length taken, so that it cannot overflow).
std::optional<std::int64_t> MarkedLength(SNDFILE* file)
{
    SF_CHUNK_INFO want {};
    std::memcpy(want.id, "clm ", 4);
    want.id_size = 4;
    SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &want);
    if (!it) return std::nullopt;
    SF_CHUNK_INFO got {};
    if (sf_get_chunk_size(it, &got) != SF_ERR_NO_ERROR || got.datalen < 4 || got.datalen > 4096) return std::nullopt;
    std::vector<char> data(got.datalen);
    got.data = data.data();
    if (sf_get_chunk_data(it, &got) != SF_ERR_NO_ERROR) return std::nullopt;
    if (std::memcmp(data.data(), "<!>", 3) != 0) return std::nullopt;
    std::int64_t n = 0;
    std::size_t i = 3;
    for (; i < data.size() && data[i] >= '0' && data[i] <= '9'; ++i) n = std::min<std::int64_t>(n * 10 + (data[i] - '0'), kMaxSamples + 1);
    if (i == 3) return std::nullopt;
    return n;
}

std::string LengthProblem(std::int64_t length)
{
    if (length < kMinFrameLength) return "フレームの長さ " + std::to_string(length) + " は 2 より短いです";
    if (length > kMaxFrameLength) return "フレームの長さ " + std::to_string(length) + " は 65536 より長いです";
    return {};
}

// The info of an open file, refused when it holds no sound or too much.
TTableInfo InfoOf(SNDFILE* file, const SF_INFO& info, const std::string& name)
{
    if (info.channels < 1 || info.frames <= 0) Refuse(name, "音が入っていません");
    if (info.frames > kMaxSamples)
        Refuse(name, "長すぎます（" + std::to_string(info.frames) + " サンプル、256 × 65536 サンプルまで）");
    TTableInfo t;
    t.samples = info.frames;
    t.channels = info.channels;
    if (const auto marked = MarkedLength(file)) {
        const std::string problem = LengthProblem(*marked);
        if (!problem.empty()) Refuse(name, "clm チャンクの" + problem);
        t.markedLength = static_cast<int>(*marked);
    }
    return t;
}

// cos and sin of 2 pi m / L for m = 0 .. L-1, each from the angle reduced
// into (-pi, pi]; the quarters exact.
struct TCircle {
    std::vector<Ext> cosine, sine;
    explicit TCircle(int L) : cosine(static_cast<std::size_t>(L)), sine(static_cast<std::size_t>(L))
    {
        const Ext pi = ext_math::Pi<Ext>();
        for (int m = 0; m < L; ++m) {
            const int signedM = 2 * m > L ? m - L : m;
            Ext s, c;
            ext_math::SinCos(Ext(2 * signedM) / Ext(L) * pi, s, c);
            if (4 * m % L == 0) {  // 0, a quarter, a half, three quarters
                const int q = 4 * m / L;
                c = q == 0 ? Ext(1) : q == 2 ? Ext(-1) : Ext(0);
                s = q == 1 ? Ext(1) : q == 3 ? Ext(-1) : Ext(0);
            }
            cosine[static_cast<std::size_t>(m)] = c;
            sine[static_cast<std::size_t>(m)] = s;
        }
    }
};

// One frame of L values (the waveform's units) to 256 points.
bank::TFrame Resampled(const std::vector<Ext>& v, const TCircle& circle)
{
    const int L = static_cast<int>(v.size());
    frame_spectrum::TSamples x {};
    if (L == kN) {
        std::copy(v.begin(), v.end(), x.begin());
        return frame_spectrum::Rounded(x);
    }
    // F_h = sum_n v_n e^(-2 pi i h n / L), h = 0 .. min(128, L / 2).
    const int top = std::min(kN / 2, L / 2);
    frame_spectrum::TSpectrum re {}, im {};
    const Ext scale = Ext(1) / Ext(L);
    for (int h = 0; h <= top; ++h) {
        Ext sr(0), si(0);
        int at = 0;
        for (int n = 0; n < L; ++n) {
            sr = sr + v[static_cast<std::size_t>(n)] * circle.cosine[static_cast<std::size_t>(at)];
            si = si - v[static_cast<std::size_t>(n)] * circle.sine[static_cast<std::size_t>(at)];
            at += h;
            if (at >= L) at -= L;
        }
        const std::size_t u = static_cast<std::size_t>(h);
        if (L > kN && h == kN / 2) {
            // The export's two halves, at +128 and at -128 (its conjugate),
            // back into one Nyquist term.
            re[u] = Ext(2) * sr * scale;
        } else if (2 * h == L) {
            // Below 256 points, the L-point Nyquist term: half on each side.
            re[u] = sr * scale / Ext(2);
        } else {
            re[u] = sr * scale;
            im[u] = si * scale;
        }
    }
    frame_spectrum::Synthesize(re, im, x);
    return frame_spectrum::Rounded(x);
}

bank::TFrames ImportOpen(SNDFILE* file, const SF_INFO& info, std::optional<int> given, const std::string& name)
{
    const TTableInfo t = InfoOf(file, info, name);
    int L = 0;
    if (t.markedLength) {
        if (given && *given != *t.markedLength)
            Refuse(name, "clm チャンクのフレームの長さ " + std::to_string(*t.markedLength) + " と指定の長さ " +
                             std::to_string(*given) + " が違います");
        L = *t.markedLength;
    } else {
        if (!given) Refuse(name, "フレームの長さがわかりません（clm チャンクがありません）");
        const std::string problem = LengthProblem(*given);
        if (!problem.empty()) Refuse(name, problem);
        L = *given;
    }
    if (t.samples % L != 0)
        Refuse(name, std::to_string(t.samples) + " サンプルはフレームの長さ " + std::to_string(L) + " で割り切れません");
    const std::int64_t count = t.samples / L;
    if (count > bank::kMaxFrames)
        Refuse(name, "フレームが " + std::to_string(count) + " 個あります（256 個まで）");

    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    const TCircle circle(L == kN ? 1 : L);
    const std::size_t channels = static_cast<std::size_t>(t.channels);
    // Read a part at a time: a file of many channels needs no frame's worth
    // of them at once.
    const int part = std::min(L, 4096);
    std::vector<double> block(static_cast<std::size_t>(part) * channels);
    std::vector<Ext> values(static_cast<std::size_t>(L));
    bank::TFrames frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        for (int done = 0; done < L;) {
            const int want = std::min(part, L - done);
            if (sf_readf_double(file, block.data(), want) != want) Refuse(name, "途中で終わっています");
            for (std::size_t n = 0; n < static_cast<std::size_t>(want); ++n) {
                // Full scale is 2^31: every integer sample exactly; a float
                // rounded to 2^-31, a not-a-number as silence, the far
                // beyond limited (it is limited to -128 .. 127 in the end).
                std::int64_t sum = 0;
                for (std::size_t c = 0; c < channels; ++c) {
                    double d = block[n * channels + c];
                    d = std::isnan(d) ? 0.0 : std::clamp(d, -1048576.0, 1048576.0);
                    sum += std::llround(d * 2147483648.0);
                }
                const std::int64_t mixed = sum / static_cast<std::int64_t>(channels);  // toward zero
                // Full scale is 128 of the waveform's units.
                values[static_cast<std::size_t>(done) + n] = Ext(static_cast<double>(mixed)) / Ext(16777216.0);
            }
            done += want;
        }
        frames.push_back(Resampled(values, circle));
    }
    return frames;
}

}  // namespace

TTableInfo Probe(const std::string& fileName)
{
    { TReadFile check(fileName); }  // a missing file or a folder, as everywhere
    SF_INFO info {};
    TSndfile file(sf_open(fileName.c_str(), SFM_READ, &info));
    if (!file) Refuse(fileName, sf_strerror(nullptr));
    return InfoOf(file.get(), info, fileName);
}

std::vector<int> FrameLengths(std::int64_t samples)
{
    std::vector<int> lengths;
    for (int L = kMinFrameLength; L <= kMaxFrameLength && L <= samples; ++L)
        if (samples % L == 0 && samples / L <= bank::kMaxFrames) lengths.push_back(L);
    return lengths;
}

bank::TFrames Import(const std::string& fileName, std::optional<int> frameLength)
{
    { TReadFile check(fileName); }
    SF_INFO info {};
    TSndfile file(sf_open(fileName.c_str(), SFM_READ, &info));
    if (!file) Refuse(fileName, sf_strerror(nullptr));
    return ImportOpen(file.get(), info, frameLength, fileName);
}

bank::TFrames ImportBytes(const std::uint8_t* bytes, std::size_t size, std::optional<int> frameLength,
                          const std::string& name)
{
    TSndfileMemory memory = TSndfileMemory::Reading(bytes, size);
    SF_VIRTUAL_IO io = TSndfileMemory::Io();
    SF_INFO info {};
    TSndfile file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file) Refuse(name, sf_strerror(nullptr));
    return ImportOpen(file.get(), info, frameLength, name);
}

std::vector<std::uint8_t> Export(const bank::TFrames& frames, const synth_export::TOptions& options)
{
    std::vector<const std::int16_t*> waves;
    for (const bank::TFrame& f : frames) waves.push_back(f.data());
    return synth_export::TableFile(waves, options);
}

void Save(const std::string& fileName, const bank::TFrames& frames, const synth_export::TOptions& options)
{
    const auto bytes = Export(frames, options);
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

}  // namespace wavetable
