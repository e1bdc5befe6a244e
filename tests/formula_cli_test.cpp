// morlix-cli formula: the bytes the formula unit gives the window, and the
// messages, statuses and usage errors of the other commands.
#include "CliRun.h"
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "wave/BankFileU.h"
#include "wave/FormulaU.h"
#include "wave/VrfFileU.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The exit status and standard error of one run.
struct Result {
    int status;
    std::string err;
};

struct FormulaCli : ::testing::Test {
    TTempDir temp {"formula-cli"};
    std::string Path(const std::string& name) const { return temp(name); }

    Result Cli(std::vector<std::string> args) const
    {
        // Every run is of the formula command, in the temporary folder.
        args.insert(args.begin(), "formula");
        const TCliRun r = RunCli(args, temp.path);
        return {r.status, r.err};
    }
    std::vector<std::uint8_t> Bytes(const std::string& name) const { return ReadAll(Path(name)); }
};

std::vector<std::uint8_t> Encoded(const std::int16_t* wave)
{
    // As a vector, to compare with a file's whole contents.
    const auto bytes = vrf::Encode(wave);
    return {bytes.begin(), bytes.end()};
}

TEST_F(FormulaCli, TheWaveformsBytesAreTheUnitsAndTheDefinitions)
{
    // A rich expression: the window's unit gives the same bytes.
    const std::string rich = "sin(x) + sin(3*x)/3 + 0.2*tri(5*x) - mod(i, 7)/64";
    ASSERT_EQ(Cli({rich, "-o", Path("rich.vrf")}).status, 0);
    formula::TFormula f;
    // SetExpression returns false when the expression is accepted.
    ASSERT_FALSE(f.SetExpression(rich));
    std::int16_t want[256];
    f.Evaluate(nullptr, 0, want);
    EXPECT_EQ(Bytes("rich.vrf"), Encoded(want));

    // And from the definition: saw(x) is i below 128, i - 256 from there.
    const Result saw = Cli({"saw(x)", "-o", Path("saw.vrf")});
    EXPECT_EQ(saw.status, 0);
    EXPECT_EQ(saw.err, "");
    std::vector<std::uint8_t> ramp(256);
    // Byte i read as signed is i below 128 and i - 256 from there, so the ramp bytes are just 0 to
    // 255.
    for (int i = 0; i < 256; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Bytes("saw.vrf"), ramp);

    // --from gives w: each byte v of the input becomes round(v / 2), halves away from zero.
    std::vector<std::uint8_t> every(256);
    // Bytes 0 to 255 stand for every signed value from -128 to 127.
    for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i - 128);
    WriteFile(Path("in.vrf"), every);
    ASSERT_EQ(Cli({"w / 2", "--from", Path("in.vrf"), "-o", Path("half.vrf")}).status, 0);
    std::vector<std::uint8_t> half(256);
    for (int i = 0; i < 256; ++i) {
        const int v = i - 128;
        // Halves away from zero: v = 3 gives 2, v = -3 gives -2, and -128 gives -64.
        half[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >= 0 ? (v + 1) / 2 : -((-v + 1) / 2));
    }
    EXPECT_EQ(Bytes("half.vrf"), half);
    // The input file is left as it was.
    EXPECT_EQ(Bytes("in.vrf"), every);
}

TEST_F(FormulaCli, ABankRunsTFromZeroToOne)
{
    ASSERT_EQ(Cli({"t", "--frames", "3", "-o", Path("t.vrb")}).status, 0);
    std::vector<std::uint8_t> want;
    // Three frames put t at 0, 0.5 and 1; 0.5 times 127 is 63.5, which rounds away to 64.
    for (int v : {0, 64, 127}) want.insert(want.end(), 256, static_cast<std::uint8_t>(v));
    EXPECT_EQ(Bytes("t.vrb"), want);
    ASSERT_EQ(Cli({"t", "--frames", "1", "-o", Path("one.vrb")}).status, 0);
    // A single frame has t = 0.
    EXPECT_EQ(Bytes("one.vrb"), std::vector<std::uint8_t>(256, 0));
    ASSERT_EQ(Cli({"saw(x) * (1 - t)", "--frames", "256", "-o", Path("full.vrb")}).status, 0);
    // 256 frames of 256 bytes each.
    EXPECT_EQ(Bytes("full.vrb").size(), 256u * 256u);
}

TEST_F(FormulaCli, ValuesThatAreNotNumbersAreToldAndTheFileStillWritten)
{
    // Samples from i = 10 are 0/0 and become 0, while 0.5 gives 64; the run still succeeds and
    // names the first such sample.
    const Result one = Cli({"i < 10 ? 0.5 : 0/0", "-o", Path("nan.vrf")});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.err, "morlix-cli: " + Path("nan.vrf") + ": 値が数にならなかった標本を 0 にしました（最初は i = 10）\n");
    std::vector<std::uint8_t> want(256, 0);
    std::fill(want.begin(), want.begin() + 10, 64);
    EXPECT_EQ(Bytes("nan.vrf"), want);
    // Only frame 2 has t above 0.6, and sqrt(5 - i) stops being a number at i = 6.
    const Result bank = Cli({"t > 0.6 ? sqrt(5 - i) : 0", "--frames", "3", "-o", Path("nan.vrb")});
    EXPECT_EQ(bank.status, 0);
    EXPECT_EQ(bank.err, "morlix-cli: " + Path("nan.vrb") + ": 値が数にならなかった標本を 0 にしました（最初はフレーム 2 の i = 6）\n");
}

TEST_F(FormulaCli, UsageErrorsAndRefusals)
{
    const struct {
        std::vector<std::string> args;
        std::string said;  // the first line of standard error
    } usage[] = {
        {{"sin(x", "-o", Path("out.vrf")}, "morlix-cli: 'sin(x': 6 文字目: 閉じ括弧「)」が足りません"},
        {{"x + y", "-o", Path("out.vrf")}, "morlix-cli: 'x + y': 5 文字目: 「y」という変数や関数はありません"},
        {{"", "-o", Path("out.vrf")}, "morlix-cli: '': 1 文字目: 式がありません"},
        {{"-o", Path("out.vrf")}, "morlix-cli: formula takes one EXPR (quote it)"},
        {{"x", "y", "-o", Path("out.vrf")}, "morlix-cli: formula takes one EXPR (quote it)"},
        {{"x"}, "morlix-cli: -o OUT.vrf is needed"},
        {{"x", "--frames", "2"}, "morlix-cli: -o OUT.vrb is needed"},
        {{"x", "--frames", "0", "-o", Path("out.vrb")}, "morlix-cli: --frames takes a whole number from 1 to 256"},
        {{"x", "--frames", "257", "-o", Path("out.vrb")}, "morlix-cli: --frames takes a whole number from 1 to 256"},
        {{"w", "--frames", "2", "--from", Path("in.vrf"), "-o", Path("out.vrb")},
         "morlix-cli: --from goes with one waveform, not with --frames"},
    };
    for (const auto& c : usage) {
        const Result r = Cli(c.args);
        // Every usage error exits with 2 and repeats the usage line after the message.
        EXPECT_EQ(r.status, 2) << c.said;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.said);
        EXPECT_NE(r.err.find("usage: morlix-cli formula EXPR"), std::string::npos) << c.said;
    }
    // Nothing written by any of them.
    EXPECT_EQ(temp.Entries(), 0);

    // An input that cannot be read is named with the reason: status 1, nothing written.
    const Result missing = Cli({"w", "--from", Path("missing.vrf"), "-o", Path("out.vrf")});
    // An unreadable input is status 1, not a usage error.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(Path("missing.vrf")), std::string::npos) << missing.err;
    // 255 bytes, one short of a waveform's 256, so the file is refused as not VRF.
    WriteFile(Path("short.vrf"), std::vector<std::uint8_t>(255));
    const Result bad = Cli({"w", "--from", Path("short.vrf"), "-o", Path("out.vrf")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "morlix-cli: " + Path("short.vrf") + ": 不正なVRFファイルです\n");
    EXPECT_FALSE(fs::exists(Path("out.vrf")));
    // The input is never the output.
    const Result over = Cli({"w", "--from", Path("short.vrf"), "-o", Path("short.vrf")});
    // The same path for input and output is a usage error, status 2.
    EXPECT_EQ(over.status, 2);
}

}  // namespace
