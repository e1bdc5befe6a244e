// morlix-cli bank: the bytes the units give the window, and the messages,
// statuses and usage errors of the other commands.
#include "CliRun.h"
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "wave/BankEffectsU.h"
#include "wave/BankFolderU.h"
#include "wave/BankMorphU.h"
#include "wave/WavetableU.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using bank::TFrames;

using Result = TCliRun;

// morlix-cli bank with `args`.
Result Cli(std::vector<std::string> args, const fs::path& dir)
{
    // Each call runs the bank command, so a test names only the subcommand and its arguments.
    args.insert(args.begin(), "bank");
    return RunCli(args, dir);
}

// Makes `n` frames of samples drawn from -128 to 127, the range of one signed byte, so the frames
// survive `bank::Encode` and `bank::Decode` unchanged. The same seed always gives the same frames,
// so a failure repeats.
TFrames Frames(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(-128, 127);
    TFrames frames(n);
    for (auto& f : frames)
        for (auto& v : f) v = static_cast<std::int16_t>(u(rng));
    return frames;
}

// Each test gets a folder of its own that `TTempDir` empties on creation and removes when the test
// ends.
struct BankCli : ::testing::Test {
    TTempDir temp {"bank-cli"};
    std::string Path(const std::string& name) const { return temp(name); }
    // Writes `frames` as a bank file in the test's folder and returns its path, ready to pass on a
    // command line.
    std::string Bank(const std::string& name, const TFrames& frames) const
    {
        WriteFile(Path(name), bank::Encode(frames));
        return Path(name);
    }
    // A missing file reads as no bytes and an undecodable one as no frames, so a comparison with
    // it fails instead of throwing.
    TFrames Out(const std::string& name) const
    {
        const auto bytes = ReadAll(Path(name));
        return bank::Decode(bytes.data(), bytes.size()).value_or(TFrames {});
    }
};

// `make` must join single-frame VRF files in the order given, and `split` must undo it, one file
// per frame.
TEST_F(BankCli, MakeAndSplitAreTheFilesOneAfterAnother)
{
    const TFrames frames = Frames(3, 1);
    std::vector<std::string> args;
    // Each input is one frame encoded alone, so the joined file must equal the three frames
    // encoded together.
    for (std::size_t k = 0; k < 3; ++k) {
        WriteFile(Path("w" + std::to_string(k) + ".vrf"), bank::Encode({frames[k]}));
        args.push_back(Path("w" + std::to_string(k) + ".vrf"));
    }
    args.insert(args.begin(), "make");
    args.insert(args.end(), {"-o", Path("made.vrb")});
    const Result made = Cli(args, temp.path);
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(ReadAll(Path("made.vrb")), bank::Encode(frames));

    // The `parts` folder does not exist before this call; the files checked below show that
    // `split` makes it.
    const Result split = Cli({"split", Path("made.vrb"), "-d", Path("parts")}, temp.path);
    EXPECT_EQ(split.status, 0) << split.err;
    // `VrfFileName` numbers files from one, so frames 0 to 2 become made-001 to made-003, and no
    // made-004 may appear.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ReadAll(Path("parts/" + bank::VrfFileName("made", k))), bank::Encode({frames[static_cast<std::size_t>(k)]}));
    EXPECT_FALSE(fs::exists(Path("parts/made-004.vrf")));
}

// Each command's output file must equal what the library function it wraps gives for the same
// frames and options.
TEST_F(BankCli, MorphEffectImportAndExportGiveTheUnitsBytes)
{
    const TFrames frames = Frames(8, 2);
    const std::string in = Bank("in.vrb", frames);
    // Both morph kinds write `m.vrb` in turn, each compared before the next overwrites it.
    for (const bool spectral : {false, true}) {
        std::vector<std::string> args = {"morph", in, "--keys", "0,3,7", "-o", Path("m.vrb")};
        if (spectral) args.push_back("--spectral");
        const Result r = Cli(args, temp.path);
        EXPECT_EQ(r.status, 0) << r.err;
        TFrames want = frames;
        // Keys 0, 3 and 7 stay as they are; frames 1, 2 and 4 to 6 are rebuilt between them.
        bank::FillBetweenKeys(want, {0, 3, 7}, spectral ? bank::TMorph::Spectral : bank::TMorph::Crossfade);
        EXPECT_EQ(Out("m.vrb"), want);
    }
    // A range, a single frame, and no `--frames` at all, which must act on every frame, 0 to 7.
    for (const auto& [range, first, last] : {std::tuple<std::string, int, int> {"2-4", 2, 4}, {"5", 5, 5}, {"", 0, 7}}) {
        std::vector<std::string> args = {"effect", "smooth", in, "-o", Path("e.vrb")};
        if (!range.empty()) args.insert(args.end(), {"--frames", range});
        const Result r = Cli(args, temp.path);
        EXPECT_EQ(r.status, 0) << r.err;
        TFrames want = frames;
        bank::ApplyToRange(want, first, last, effects::TEffect::Smooth);
        EXPECT_EQ(Out("e.vrb"), want) << range;
    }

    // These options match the flags given just below, one for one.
    synth_export::TOptions o;
    o.length = 2048;
    o.bits = synth_export::TBits::S24;
    o.rate = 48000;
    o.cycleMarker = true;
    Result r = Cli({"export", in, "-o", Path("t.wav"), "--length", "2048", "--bits", "24", "--rate", "48000", "--cycle-marker"},
                   temp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(Path("t.wav")), wavetable::Export(frames, o));
    // With no flags, the export must match the default options.
    r = Cli({"export", in, "-o", Path("plain.wav")}, temp.path);
    EXPECT_EQ(ReadAll(Path("plain.wav")), wavetable::Export(frames, synth_export::TOptions {}));

    // The marker gives the length; without one, 2048 divides 8 x 1024.
    r = Cli({"import", Path("t.wav"), "-o", Path("i.vrb")}, temp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // With no `--frame-length`, the length comes from the file itself, so the test passes none
    // either.
    EXPECT_EQ(Out("i.vrb"), wavetable::Import(Path("t.wav")));
    r = Cli({"import", Path("plain.wav"), "-o", Path("p.vrb")}, temp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    // Without a marker the command falls back to 2048-sample frames, as the explicit 2048 here
    // shows.
    EXPECT_EQ(Out("p.vrb"), wavetable::Import(Path("plain.wav"), 2048));
    EXPECT_EQ(Out("p.vrb").size(), 4u);
    // `--frame-length` takes the place of that 2048.
    r = Cli({"import", Path("plain.wav"), "--frame-length", "1024", "-o", Path("q.vrb")}, temp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Out("q.vrb"), wavetable::Import(Path("plain.wav"), 1024));
}

// Every refusal must exit 1, print exactly the given message to stderr and nothing to stdout, and
// create none of the outputs.
TEST_F(BankCli, RefusalsSayWhyAndWriteNothing)
{
    const std::string in = Bank("in.vrb", Frames(8, 3));
    // 300 bytes is not a multiple of 256; 100 bytes is too short for a VRF file, while 256 bytes
    // is accepted.
    WriteFile(Path("bad.vrb"), std::vector<std::uint8_t>(300));
    WriteFile(Path("short.vrf"), std::vector<std::uint8_t>(100));
    WriteFile(Path("ok.vrf"), std::vector<std::uint8_t>(256));
    // Three frames exported at 1000 samples each give 3000 samples. 3000 is not a multiple of
    // 2048, so the default split fails, and the expected message says the file has no marker.
    synth_export::TOptions o;
    o.length = 1000;
    const TFrames three = Frames(3, 4);
    const auto table = wavetable::Export(three, o);
    WriteFile(Path("t3000.wav"), table);
    const std::string out = Path("out.vrb");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"make", Path("ok.vrf"), Path("short.vrf"), "-o", out},
         "morlix-cli: " + Path("short.vrf") + ": 不正なVRFファイルです\nmorlix-cli: " + out + " is not written: an input was refused\n"},
        {{"split", Path("bad.vrb"), "-d", Path("parts")},
         "morlix-cli: ファイル " + Path("bad.vrb") + " は不正なバンクファイルです（大きさ 300 バイトが 256 バイトの倍数ではありません）\n"},
        {{"morph", Path("missing.vrb"), "--keys", "0,1", "-o", out},
         "morlix-cli: ファイル " + Path("missing.vrb") + " は開けません: No such file or directory\n"},
        {{"morph", in, "--keys", "0,8", "-o", out},
         "morlix-cli: " + in + ": キーのフレーム 8 はバンクにありません（フレームは 0〜7）\n"},
        {{"effect", "invert", in, "--frames", "6-8", "-o", out},
         "morlix-cli: " + in + ": フレームの範囲 6-8 はバンクにありません（フレームは 0〜7）\n"},
        {{"import", Path("t3000.wav"), "-o", out},
         "morlix-cli: " + Path("t3000.wav") + ": clm チャンクがなく、3000 サンプルは 2048 サンプルのフレーム（256 個まで）に分けられません。"
                                              "--frame-length でフレームの長さを指定してください\n"},
        {{"import", Path("t3000.wav"), "--frame-length", "2048", "-o", out},
         "morlix-cli: ファイル " + Path("t3000.wav") + " はウェーブテーブルとして読めません（3000 サンプルはフレームの長さ 2048 で割り切れません）\n"},
        {{"import", in, "-o", out},
         "morlix-cli: ファイル " + in + " はウェーブテーブルとして読めません（Format not recognised.）\n"},
        {{"export", Path("bad.vrb"), "-o", Path("t.wav")},
         "morlix-cli: ファイル " + Path("bad.vrb") + " は不正なバンクファイルです（大きさ 300 バイトが 256 バイトの倍数ではありません）\n"},
    };
    // `out`, `parts` and `t.wav` are checked after every case. That includes the `make` case,
    // whose first input is valid, so a bad later input must still leave no partial output.
    for (const auto& c : cases) {
        const Result r = Cli(c.args, temp.path);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(out)) << c.args[0];
        EXPECT_FALSE(fs::exists(Path("parts")));
        EXPECT_FALSE(fs::exists(Path("t.wav")));
    }
    // What the refusal names is what makes it work.
    const Result r = Cli({"import", Path("t3000.wav"), "--frame-length", "1000", "-o", out}, temp.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Out("out.vrb").size(), 3u);
}

// Usage errors exit 2, and stderr opens with one line naming the problem, followed by the usage
// text.
TEST_F(BankCli, UsageErrorsExitTwoWithTheHelp)
{
    const std::string in = Bank("in.vrb", Frames(8, 5));
    // Every malformed `--keys` (missing, single, decreasing, empty item, beyond 255) gets this
    // same message.
    const std::string keys = "--keys takes two or more increasing frame numbers (0 to 255), as 0,15,31";
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{}, "bank takes a subcommand: make, split, morph, effect, import or export"},
        {{"frob", in}, "unknown subcommand bank frob: make, split, morph, effect, import or export"},
        {{"make", in}, "-o OUT.vrb is needed"},
        {{"make", "-o", Path("x.vrb")}, "bank make takes IN.vrf... and -o OUT.vrb"},
        {{"split", in, "-o", Path("x")}, "-o is not an option of bank split"},
        {{"split", in}, "-d DIR is needed"},
        {{"morph", in, "-o", Path("x.vrb")}, keys},
        {{"morph", in, "--keys", "3", "-o", Path("x.vrb")}, keys},
        {{"morph", in, "--keys", "3,1", "-o", Path("x.vrb")}, keys},
        {{"morph", in, "--keys", "0,,3", "-o", Path("x.vrb")}, keys},
        {{"morph", in, "--keys", "0,256", "-o", Path("x.vrb")}, keys},
        {{"morph", in, "--keys", "0,7", "-o", in}, "refusing to write over the input " + in},
        {{"morph", in, "--keys", "0,7", "--spectral", "--cycle-marker", "-o", Path("x.vrb")},
         "--cycle-marker is not an option of bank morph"},
        {{"effect", "blur", in, "-o", Path("x.vrb")},
         "unknown effect blur: invert, reverse, normalize, remove-dc, smooth, rotate-to-zero, octave-up, quantize4, "
         "quantize5, quantize6"},
        {{"effect", "invert", in, "--frames", "4-2", "-o", Path("x.vrb")},
         "--frames takes A-B, frame numbers from 0 to 255 with A <= B, or one frame A"},
        {{"import", in, "--frame-length", "1", "-o", Path("x.vrb")}, "--frame-length takes a whole number from 2 to 65536"},
        {{"export", in, "--bits", "12", "-o", Path("x.wav")}, "--bits takes 8, 16, 24 or 32f"},
    };
    // Only stderr's first line is compared exactly; the rest only has to contain the usage text.
    for (const auto& c : cases) {
        const Result r = Cli(c.args, temp.path);
        EXPECT_EQ(r.status, 2) << c.first;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "morlix-cli: " + c.first);
        EXPECT_NE(r.err.find("usage: morlix-cli bank make"), std::string::npos);
    }
    // No usage error wrote anything, not even the case that names the input as its output.
    EXPECT_EQ(temp.Entries(), 1);  // in.vrb alone
    // `--help` is no error: it exits 0 and prints the usage to stdout; `rfind(..., 0) == 0` tests
    // that the output starts with that line.
    const Result help = Cli({"morph", "--help"}, temp.path);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: morlix-cli bank make IN.vrf... -o OUT.vrb\n", 0), 0u);
}

}  // namespace
