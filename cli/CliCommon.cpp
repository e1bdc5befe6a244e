/*
 * Implements the helpers every morlix-cli command shares. Parse turns the raw arguments into an
 * Args of inputs, valued options and flags, and Number, Real and SynthOptions then read and
 * range-check those options, throwing UsageError on bad text. Outputs and SingleOutput choose
 * output paths and compare them with the inputs by device and inode through FileIdsOf and IsOneOf,
 * so a clash is refused before anything is written. LoadVrf, Write, SaveWave and CommitBatch turn
 * failures into messages through Warn and Describe and into the kRefused status. Preview and
 * PreviewImage run a waveform through a spline into a TWriteWave.
 */
#include "CliCommon.h"

#include "preview/PreviewU.h"
#include "platform/Exceptions.h"
#include "wave/VrfFileU.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace cli {

Args Parse(const std::vector<std::string>& args, const std::set<std::string>& valued, const std::set<std::string>& flags)
{
    // The grammar is ours (help texts included); CLI11 does the parsing.
    CLI::App app;
    // CLI11's own help handling is switched off so that -h and --help, added below as an ordinary
    // flag, end up in a.flags for the command to answer.
    app.set_help_flag();
    std::map<std::string, std::string> values;
    // Each option is bound to its own entry of the std::map, whose references stay valid while
    // more entries are added, so CLI11 can write into them during parse.
    for (const std::string& name : valued) app.add_option(name, values[name]);
    for (const std::string& name : flags) app.add_flag(name);
    app.add_flag("-h,--help");
    Args a;
    // Anything that is not a known option or flag is collected here as an input, in the order
    // given.
    app.add_option("inputs", a.inputs);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // Every CLI11 parse error, such as an unknown option or a missing value, becomes a
        // UsageError carrying CLI11's message.
        throw UsageError{e.what()};
    }
    // Only options actually given are stored, so callers can test a.options.count to tell "given"
    // from "default".
    for (const std::string& name : valued)
        if (app.count(name)) a.options[name] = values[name];
    for (const std::string& name : flags)
        if (app.count(name)) a.flags.insert(name);
    if (app.count("--help")) a.flags.insert("--help");
    return a;
}

// The fallback is returned without a range check. A given value must be the whole text: with lo 1
// and hi 384000, "0" and "12abc" are both refused, and "44100" is accepted.
int Number(const Args& a, const std::string& option, int fallback, int lo, int hi)
{
    const auto it = a.options.find(option);
    if (it == a.options.end()) return fallback;
    int v = 0;
    const auto [end, ec] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
    if (ec != std::errc() || end != it->second.data() + it->second.size() || v < lo || v > hi)
        throw UsageError{option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)};
    return v;
}

std::optional<double> Real(const Args& a, const std::string& option, double lo, double hi, bool open)
{
    const auto it = a.options.find(option);
    if (it == a.options.end()) return std::nullopt;
    const std::string& text = it->second;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // A NaN fails both comparisons and is refused. With open bounds 0 and 1, "0" is refused and
    // "0.5" accepted; with closed bounds, "0" is accepted.
    const bool inside = open ? (v > lo && v < hi) : (v >= lo && v <= hi);
    if (text.empty() || end != text.c_str() + text.size() || !inside)
        throw UsageError{option + " takes a number " + (open ? "between " : "from ") + CLI::detail::to_string(lo) +
                         (open ? " and " : " to ") + CLI::detail::to_string(hi)};
    return v;
}

synth_export::TOptions SynthOptions(const Args& a)
{
    // Defaults when an option is absent: 1024 points, 44100 Hz, the bits already in TOptions, and
    // no cycle marker.
    synth_export::TOptions o;
    o.length = Number(a, "--length", 1024, 2, 65536);
    o.rate = Number(a, "--rate", 44100, 1, 384000);
    if (a.options.count("--bits")) {
        const auto bits = synth_export::BitsNamed(a.options.at("--bits"));
        if (!bits) throw UsageError{"--bits takes 8, 16, 24 or 32f"};
        o.bits = *bits;
    }
    o.cycleMarker = a.flags.count("--cycle-marker") > 0;
    return o;
}

void Warn(const std::string& text) { std::fprintf(stderr, "morlix-cli: %s\n", text.c_str()); }

std::string Describe(const std::exception& e)
{
    // The reason is appended only for this program's Exception, and only when the message does not
    // already contain it, so the reason never appears twice.
    const auto* ours = dynamic_cast<const Exception*>(&e);
    const std::string what = e.what();
    if (!ours || ours->Reason().empty() || what.find(ours->Reason()) != std::string::npos) return what;
    return what + ": " + ours->Reason();
}

TFileIds FileIdsOf(const std::vector<std::string>& inputs)
{
    TFileIds ids;
    struct stat st {};
    for (const std::string& in : inputs)
        if (::stat(in.c_str(), &st) == 0) ids.emplace(st.st_dev, st.st_ino);
    return ids;
}

bool IsOneOf(const fs::path& out, const TFileIds& inputs)
{
    struct stat st {};
    // An output that does not exist yet fails stat and so is never counted as an input.
    return ::stat(out.c_str(), &st) == 0 && inputs.count({st.st_dev, st.st_ino});
}

std::vector<fs::path> Outputs(const Args& a, const std::string& ext)
{
    if (a.inputs.empty()) throw UsageError{"no input file"};
    const bool hasO = a.options.count("-o"), hasD = a.options.count("-d");
    if (hasO && hasD) throw UsageError{"-o and -d cannot go together"};
    // For example, -o with two inputs is refused because both results would go to the same path.
    if (hasO && a.inputs.size() != 1) throw UsageError{"-o takes one input; use -d for several"};
    std::vector<fs::path> outs;
    for (const std::string& in : a.inputs) {
        fs::path name = fs::path(in).filename().replace_extension(ext);
        if (hasO)
            outs.emplace_back(a.options.at("-o"));
        else if (hasD)
            outs.push_back(fs::path(a.options.at("-d")) / name);
        else
            outs.push_back(fs::path(in).replace_extension(ext));
    }
    if (hasD) {
        std::error_code ec;
        // The folder is made before the checks below, so IsOneOf can stat outputs inside it.
        fs::create_directories(a.options.at("-d"), ec);
        if (ec) throw UsageError{"cannot make the folder " + a.options.at("-d") + ": " + ec.message()};
    }
    std::unordered_set<std::string> seen;
    const TFileIds inputIds = FileIdsOf(a.inputs);
    const fs::path here = fs::current_path();
    for (const fs::path& out : outs) {
        // Paths are compared absolute and lexically normalised, so "x.wav" and "./d/../x.wav"
        // count as the same output.
        if (!seen.insert((out.is_absolute() ? out : here / out).lexically_normal().string()).second)
            throw UsageError{"two inputs would both write " + out.string()};
        if (IsOneOf(out, inputIds)) throw UsageError{"refusing to write over the input " + out.string()};
    }
    return outs;
}

fs::path SingleOutput(const Args& a, const std::vector<std::string>& inputs)
{
    // Commands that need their own wording for a missing -o check for it before calling this.
    if (!a.options.count("-o")) throw UsageError{"-o OUT.vrf is needed"};
    const fs::path out = a.options.at("-o");
    if (IsOneOf(out, FileIdsOf(inputs))) throw UsageError{"refusing to write over the input " + out.string()};
    return out;
}

// The waveform of a VRF file, or nothing after saying why: at once, or into
// `said` when given.
std::optional<std::vector<std::int16_t>> LoadVrf(const std::string& in, std::string* said)
{
    // vrf::Load fills these 256 values. A false result gets a fixed message, an Exception gets a
    // described one, and any other exception propagates.
    std::vector<std::int16_t> wave(256);
    std::string why;
    try {
        if (vrf::Load(in, wave.data())) return wave;
        why = in + ": 不正なVRFファイルです";
    } catch (const Exception& e) {
        why = in + ": " + Describe(e);
    }
    // With said, nothing is printed here: the caller prints later, which keeps the messages of
    // parallel loads in input order.
    if (said)
        *said = why;
    else
        Warn(why);
    return std::nullopt;
}

std::unique_ptr<Previewed> Preview(const std::vector<std::int16_t>& wave)
{
    TSpline spline;
    // A fresh spline for each call; threads pass their own through the other overload.
    return Preview(wave, spline);
}

std::unique_ptr<Previewed> Preview(const std::vector<std::int16_t>& wave, TSpline& spline)
{
    auto p = std::make_unique<Previewed>();
    preview::InterpolateWave(spline, wave.data(), p->sound);
    // The interpolated sound values are copied one by one into the writer as its samples.
    for (int i = 0; i < preview::kSoundValues; ++i)
        p->writer.SetSample(static_cast<std::int16_t>(i), static_cast<std::int16_t>(p->sound[i]));
    return p;
}

std::vector<std::uint8_t> PreviewImage(const std::vector<std::int16_t>& wave, int volume)
{
    auto p = Preview(wave);
    // The volume has to be on the writer before MakePreview runs. The one-byte block handed to
    // MakePreview is returned as the image.
    p->writer.Volume = static_cast<std::int16_t>(volume);
    std::vector<std::uint8_t> block(1);
    p->writer.MakePreview(block);
    return block;
}

int SaveWave(const fs::path& out, const std::int16_t* wave)
{
    // Any exception thrown by vrf::Save is reported by Write, which makes the result kRefused.
    return Write(out, [&](const std::string& path) { vrf::Save(path, wave); }) ? kOk : kRefused;
}

// Every output of a batch is written first and made durable once, at the end.
int CommitBatch(TAtomicBatch& batch, int status)
{
    // A status that is already kRefused stays kRefused, and each failed output both prints its
    // message and sets kRefused.
    for (const TAtomicBatch::TFailure& f : batch.Commit()) {
        Warn(f.message);
        status = kRefused;
    }
    return status;
}

// The export file of a waveform, as the preview writes it.
}  // namespace cli
