// morlix-cli bank: the bank window's work on the command line. The units do
// the work; this file holds only the arguments.
#include "CliCommon.h"

#include "platform/Exceptions.h"
#include "wave/BankEffectsU.h"
#include "wave/BankFileU.h"
#include "wave/BankFolderU.h"
#include "wave/BankMorphU.h"
#include "wave/WavetableU.h"

#include <charconv>

namespace cli {
namespace {

// Joins every effect's name with ", " for usage messages, in the order of effects::kAll.
std::string EffectNames()
{
    std::string names;
    for (effects::TEffect e : effects::kAll) names += (names.empty() ? "" : ", ") + std::string(effects::NameOf(e));
    return names;
}

// A whole number from 0 to 255 spelt out in full, or nothing.
std::optional<int> FrameNumber(const std::string& text)
{
    // The whole text must parse, so "3" and "03" give 3, while "", "3x", "-1" and any value at or
    // above bank::kMaxFrames give nothing.
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 0 || v >= bank::kMaxFrames)
        return std::nullopt;
    return v;
}

// The one input a subcommand takes after its own words.
const std::string& OneInput(const Args& a, const std::string& usage)
{
    // Exactly one input is required; none or two are a usage error carrying the subcommand's own
    // wording.
    if (a.inputs.size() != 1) throw UsageError{usage};
    return a.inputs[0];
}

fs::path BankOutput(const Args& a, const std::vector<std::string>& inputs, const std::string& what)
{
    // This check comes first so a missing -o names the subcommand's output kind, such as OUT.vrb
    // or TABLE.wav, instead of SingleOutput's generic text.
    if (!a.options.count("-o")) throw UsageError{"-o " + what + " is needed"};
    return SingleOutput(a, inputs);
}

// The bank of a file, or nothing after saying why.
std::optional<bank::TFrames> LoadBank(const std::string& in)
{
    // Load failures from this program's Exception and from running out of memory become a printed
    // message and an empty result. Other exceptions propagate.
    try {
        return bank::Load(in);
    } catch (const Exception& e) {
        Warn(Describe(e));
    } catch (const std::bad_alloc&) {
        Warn(in + ": メモリが不足しています");
    }
    return std::nullopt;
}

int SaveBank(const fs::path& out, const bank::TFrames& frames)
{
    // Write catches and reports any exception from bank::Save, giving kRefused.
    return Write(out, [&](const std::string& path) { bank::Save(path, frames); }) ? kOk : kRefused;
}

int Make(const Args& a)
{
    // Usage is checked before any file is read, so a bad command line never half-runs.
    if (a.inputs.empty()) throw UsageError{"bank make takes IN.vrf... and -o OUT.vrb"};
    if (a.inputs.size() > static_cast<std::size_t>(bank::kMaxFrames))
        throw UsageError{"a bank holds 256 frames at most; bank make was given " + std::to_string(a.inputs.size())};
    // The output is checked against the inputs before any input is loaded.
    const fs::path out = BankOutput(a, a.inputs, "OUT.vrb");
    bank::TFrames frames;
    int status = kOk;
    // The loop goes on after a refusal, so every bad input is named, but status stays kRefused.
    for (const std::string& in : a.inputs) {
        const auto wave = LoadVrf(in);
        if (!wave) {
            status = kRefused;
            continue;
        }
        bank::TFrame frame;
        // Copies the 256 values that LoadVrf returns into the new frame.
        std::copy(wave->begin(), wave->end(), frame.begin());
        frames.push_back(frame);
    }
    // A bank without one of its frames would put the others in wrong places.
    if (status != kOk) {
        Warn(out.string() + " is not written: an input was refused");
        return status;
    }
    return SaveBank(out, frames);
}

int Split(const Args& a)
{
    const std::string& in = OneInput(a, "bank split takes one IN.vrb");
    // -d is the only way split names its outputs; without it the command stops before loading.
    if (!a.options.count("-d")) throw UsageError{"-d DIR is needed"};
    const std::string dir = a.options.at("-d");
    const auto frames = LoadBank(in);
    if (!frames) return kRefused;
    std::error_code ec;
    // Missing folders are created; an existing folder is not an error.
    fs::create_directories(dir, ec);
    if (ec) throw UsageError{"cannot make the folder " + dir + ": " + ec.message()};
    const std::string name = fs::path(in).stem().string();
    const TFileIds inputIds = FileIdsOf({in});
    // Every frame's file name is checked before any is written, so a clash with the input stops
    // the whole split and leaves nothing half-written.
    for (std::size_t k = 0; k < frames->size(); ++k) {
        const fs::path out = fs::path(dir) / bank::VrfFileName(name, static_cast<int>(k));
        if (IsOneOf(out, inputIds)) throw UsageError{"refusing to write over the input " + out.string()};
    }
    int status = kOk;
    // SaveAsVrfFiles returns only the frames that failed; each is reported and makes the status
    // kRefused.
    for (const TAtomicBatch::TFailure& f : bank::SaveAsVrfFiles(*frames, dir, name)) {
        Warn(f.message);
        status = kRefused;
    }
    return status;
}

int Morph(const Args& a)
{
    const std::string& in = OneInput(a, "bank morph takes one IN.vrb");
    const std::string keysUsage = "--keys takes two or more increasing frame numbers (0 to 255), as 0,15,31";
    if (!a.options.count("--keys")) throw UsageError{keysUsage};
    std::vector<int> keys;
    const std::string& text = a.options.at("--keys");
    // Splits --keys at commas. For "0,15,31": at 0 the piece "0", at 2 the piece "15", at 5 the
    // piece "31", and then no comma ends the loop. An empty piece, as in "0,,3" or "0,5,", is
    // refused.
    for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        const auto key = FrameNumber(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        // Keys must rise strictly, so "0,0" and "5,3" are refused along with bad numbers.
        if (!key || (!keys.empty() && *key <= keys.back())) throw UsageError{keysUsage};
        keys.push_back(*key);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // A single key such as "5" passes the loop but leaves nothing between keys to fill.
    if (keys.size() < 2) throw UsageError{keysUsage};
    const fs::path out = BankOutput(a, {in}, "OUT.vrb");
    auto frames = LoadBank(in);
    if (!frames) return kRefused;
    // --spectral chooses the spectral morph; the default is the crossfade.
    const auto how = a.flags.count("--spectral") ? bank::TMorph::Spectral : bank::TMorph::Crossfade;
    // A non-empty reason means the fill was refused; the loaded frames are then not saved.
    const std::string why = bank::FillBetweenKeys(*frames, keys, how);
    if (!why.empty()) {
        Warn(in + ": " + why);
        return kRefused;
    }
    return SaveBank(out, *frames);
}

int Effect(const Args& a)
{
    if (a.inputs.size() != 2) throw UsageError{"bank effect takes a NAME (" + EffectNames() + ") and one IN.vrb"};
    // The first input is the effect's name and the second the bank, so the NAME must come first.
    const auto effect = effects::EffectNamed(a.inputs[0]);
    if (!effect) throw UsageError{"unknown effect " + a.inputs[0] + ": " + EffectNames()};
    const std::string& in = a.inputs[1];
    std::optional<std::pair<int, int>> range;
    if (a.options.count("--frames")) {
        const std::string& text = a.options.at("--frames");
        // "3-9" gives 3 and 9. "5" has no dash, so the whole text is the first frame and last
        // equals first. "-4" and "4-" each leave an empty piece and are refused.
        const std::size_t dash = text.find('-');
        const auto first = FrameNumber(text.substr(0, dash));
        const auto last = dash == std::string::npos ? first : FrameNumber(text.substr(dash + 1));
        if (!first || !last || *first > *last)
            throw UsageError{"--frames takes A-B, frame numbers from 0 to 255 with A <= B, or one frame A"};
        range = {*first, *last};
    }
    const fs::path out = BankOutput(a, {in}, "OUT.vrb");
    auto frames = LoadBank(in);
    if (!frames) return kRefused;
    // Without --frames the range is every loaded frame: for a bank of 10 frames, 0 to 9.
    if (!range) range = {0, static_cast<int>(frames->size()) - 1};
    // Any reason ApplyToRange returns refuses the run and leaves the output unwritten.
    const std::string why = bank::ApplyToRange(*frames, range->first, range->second, *effect);
    if (!why.empty()) {
        Warn(in + ": " + why);
        return kRefused;
    }
    return SaveBank(out, *frames);
}

int Import(const Args& a)
{
    const std::string& in = OneInput(a, "bank import takes one TABLE");
    std::optional<int> length;
    // The fallback 0 is never used, because Number is only called when the option is given.
    if (a.options.count("--frame-length")) length = Number(a, "--frame-length", 0, 2, 65536);
    const fs::path out = BankOutput(a, {in}, "OUT.vrb");
    try {
        if (!length) {
            const wavetable::TTableInfo info = wavetable::Probe(in);
            const int proposed = wavetable::kProposedLength;
            // Without a marked length the proposed length has to divide the file into at most
            // bank::kMaxFrames frames. With 2048, as the message names, 10240 samples make 5
            // frames, while 10000 samples are refused.
            if (!info.markedLength) {
                if (info.samples % proposed != 0 || info.samples / proposed > bank::kMaxFrames) {
                    Warn(in + ": clm チャンクがなく、" + std::to_string(info.samples) +
                         " サンプルは 2048 サンプルのフレーム（256 個まで）に分けられません。"
                         "--frame-length でフレームの長さを指定してください");
                    return kRefused;
                }
                length = proposed;
            }
        }
        // Import runs inside the try, so its failures are reported the same way as Probe's.
        return SaveBank(out, wavetable::Import(in, length));
    } catch (const Exception& e) {
        Warn(Describe(e));
    } catch (const std::bad_alloc&) {
        Warn(in + ": メモリが不足しています");
    }
    return kRefused;
}

int Export(const Args& a)
{
    const std::string& in = OneInput(a, "bank export takes one IN.vrb");
    // Synthesizer options are validated before the bank is loaded, so a bad --bits fails fast.
    const synth_export::TOptions options = SynthOptions(a);
    const fs::path out = BankOutput(a, {in}, "TABLE.wav");
    const auto frames = LoadBank(in);
    if (!frames) return kRefused;
    return Write(out, [&](const std::string& path) { wavetable::Save(path, *frames, options); }) ? kOk : kRefused;
}

// One bank subcommand: the valued options and flags it accepts, and its handler.
struct TSubcommand {
    const char* name;
    std::set<std::string> valued, flags;
    int (*run)(const Args&);
};

const TSubcommand kSubcommands[] = {
    {"make", {"-o"}, {}, Make},
    {"split", {"-d"}, {}, Split},
    {"morph", {"-o", "--keys"}, {"--spectral"}, Morph},
    {"effect", {"-o", "--frames"}, {}, Effect},
    {"import", {"-o", "--frame-length"}, {}, Import},
    {"export", {"-o", "--length", "--bits", "--rate"}, {"--cycle-marker"}, Export},
};

// The command-level grammar accepts the options of every subcommand; this function narrows them to
// the chosen one.
int Run(const Args& a)
{
    const std::string names = "make, split, morph, effect, import or export";
    if (a.inputs.empty()) throw UsageError{"bank takes a subcommand: " + names};
    const TSubcommand* sub = nullptr;
    for (const TSubcommand& s : kSubcommands)
        if (a.inputs[0] == s.name) sub = &s;
    if (!sub) throw UsageError{"unknown subcommand bank " + a.inputs[0] + ": " + names};
    // The copy drops the subcommand word so that each handler sees only its own inputs.
    Args rest = a;
    rest.inputs.erase(rest.inputs.begin());
    // For example, -d given to morph passed Parse but is refused here.
    for (const auto& [option, value] : rest.options)
        if (!sub->valued.count(option)) throw UsageError{option + " is not an option of bank " + sub->name};
    for (const std::string& flag : rest.flags)
        if (!sub->flags.count(flag)) throw UsageError{flag + " is not an option of bank " + sub->name};
    return sub->run(rest);
}

}  // namespace

// Lists the union of all subcommands' options and flags so Parse accepts any of them; Run rejects
// the ones the chosen subcommand does not take.
extern const TCommand kBank = {
    "bank",
    "bank      make|split|morph|effect|import|export   banks of waveforms (.vrb) and wavetables",
    "usage: morlix-cli bank make IN.vrf... -o OUT.vrb\n"
    "       morlix-cli bank split IN.vrb -d DIR\n"
    "       morlix-cli bank morph IN.vrb --keys 0,15,31 [--spectral] -o OUT.vrb\n"
    "       morlix-cli bank effect NAME IN.vrb [--frames A-B] -o OUT.vrb\n"
    "       morlix-cli bank import TABLE [--frame-length L] -o OUT.vrb\n"
    "       morlix-cli bank export IN.vrb -o TABLE.wav [--length N] [--bits 8|16|24|32f] [--rate R]\n"
    "                              [--cycle-marker]\n"
    "A bank (.vrb) is 1 to 256 waveforms of 256 bytes one after another, each as in a VRF file;\n"
    "its frames are numbered from 0.\n"
    "  make    one frame from each VRF file, in the order given\n"
    "  split   frame k as DIR/IN-NNN.vrf, NNN = k + 1 in three digits, written as one batch\n"
    "  morph   makes every frame between two neighbouring keys (ka < k < kb, t = (k - ka) / (kb - ka)):\n"
    "          by default a crossfade, ((kb - k) a + (k - ka) b) / (kb - ka) in whole numbers;\n"
    "          with --spectral, each harmonic of the 256-point DFTs with magnitude\n"
    "          (1 - t)|A| + t|B| and phase arg A + t d, d = arg B - arg A wrapped into (-pi, pi]\n"
    "  effect  an effect of 'morlix-cli effect' on frames A to B (every frame when not given)\n"
    "  import  a wavetable in any format libsndfile reads: the frame length L from its clm chunk,\n"
    "          else --frame-length, else 2048 when that divides the file; at most 256 frames;\n"
    "          channels mixed, full scale 128, each frame resampled to 256 points (the export's\n"
    "          band-limited resampling in reverse)\n"
    "  export  the frames one after another, each as 'morlix-cli export' writes it for other\n"
    "          synthesizers (1024 points, 16 bits, 44100 Hz when not given); --cycle-marker adds\n"
    "          one clm chunk, <!>N, for the whole file\n"
    "Values are rounded to nearest, halves away from zero, and limited to -128..127.\n"
    "A refused input is named with the reason and makes the exit status 1; what it would have made is\n"
    "not written.\n",
    {"-o", "-d", "--keys", "--frames", "--frame-length", "--length", "--bits", "--rate"},
    {"--spectral", "--cycle-marker"},
    Run,
};

}  // namespace cli
