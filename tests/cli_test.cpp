// morlix-cli against the window: the same bytes and pixels for the same
// waveform.
#include "FormProbe.h"
#include "ScriptedUI.h"
#include "CliRun.h"
#include "TestFiles.h"
#include "WaveFixtures.h"
#include "preview/HarmonicDrawU.h"
#include "preview/SpectrumViewU.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


using Result = TCliRun;

// Runs morlix-cli with `args`, stdout and stderr captured.
Result Cli(const std::vector<std::string>& args, const fs::path& dir) { return RunCli(args, dir); }

// The form is created but never shown; the tests use it to compute, for the same waveform, what
// the window would write or draw.
struct CliFixture : ::testing::Test {
    TTempDir temp{"cli"};
    fs::path dir = temp.path;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    // PlayPreview writes InportThis.wav into the application directory. Removing it keeps one test
    // from comparing against another test's file.
    void TearDown() override { fs::remove(fs::path(GetAppDir()) / "InportThis.wav"); }
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
    fs::path SaveVrf(const std::string& name)
    {
        std::vector<std::uint8_t> b(256);
        // Each sample keeps only its low byte, so -1 is written as 0xFF; only values in -128..127
        // come back unchanged when the bytes are read as int8.
        for (int i = 0; i < 256; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(wave()[i]);
        WriteFile((dir / name).string(), b);
        return dir / name;
    }
};

// The shapes are silence, a full ramp, alternating extremes, the values 0..255 scrambled by an odd
// multiplier (a permutation modulo 256) shifted down by 128, and a single impulse at sample 100.
const std::vector<std::function<int(int)>> kWaveforms = {
    [](int) { return 0; },
    [](int k) { return k - 128; },
    [](int k) { return k % 2 ? 127 : -128; },
    [](int k) { return (k * 7919) % 256 - 128; },
    [](int k) { return k == 100 ? 1 : 0; },
};

TEST_F(CliFixture, ExportAndPreviewAreTheEditorsBytes)
{
    int n = 0;
    for (const auto& shape : kWaveforms) {
        SCOPED_TRACE("waveform " + std::to_string(n));
        for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(shape(k));
        const fs::path in = SaveVrf("w" + std::to_string(n++) + ".vrf");
        // The scroll bar is set to the same 37 that the preview command gets as --volume, so both
        // previews should match byte for byte.
        form->ScrollBar2->setValue(37);
        form->PlayPreview();
        const Result exported = Cli({"export", in.string(), "-o", (dir / "out.wav").string()}, dir);
        EXPECT_EQ(exported.status, 0) << exported.err;
        // The size is checked fatally first, so a wrong length stops before a long byte
        // comparison.
        ASSERT_EQ(ReadAll(dir / "out.wav").size(), 2092u);
        EXPECT_EQ(ReadAll(dir / "out.wav"), ReadAll(fs::path(GetAppDir()) / "InportThis.wav"));
        const Result previewed = Cli({"preview", in.string(), "-o", (dir / "p.wav").string(), "--volume", "37"}, dir);
        EXPECT_EQ(previewed.status, 0) << previewed.err;
        ASSERT_EQ(ReadAll(dir / "p.wav").size(), 88244u);
        EXPECT_EQ(ReadAll(dir / "p.wav"), *TForm1Probe::SoundBuf(*form));
    }
}

TEST_F(CliFixture, ImportThenExportIsTheWindowsImportThenPreview)
{
    std::vector<std::int16_t> samples(700);
    // The samples run from -32000 to 31900 in steps of 100 and wrap every 640 samples, so the
    // import has to reduce a long full-range recording.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i * 97 % 640) * 100 - 32000);
    const std::string wav = (dir / "rec.wav").string();
    WriteFile(wav, MakeWave(samples));
    {
        TScriptScope script;
        script.ui->files = {QString::fromStdString(wav)};
        form->ToolButton1->click();
        form->PlayPreview();
        TForm1Probe::Modified(*form) = false;
    }
    const Result imported = Cli({"import", wav, "-d", (dir / "vrf").string()}, dir);
    ASSERT_EQ(imported.status, 0) << imported.err;
    const auto vrfBytes = ReadAll(dir / "vrf" / "rec.vrf");
    ASSERT_EQ(vrfBytes.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<std::int8_t>(vrfBytes[static_cast<std::size_t>(i)]), wave()[i]) << i;
    // Without -o the export writes beside its input, as vrf/rec.wav.
    const Result exported = Cli({"export", (dir / "vrf" / "rec.vrf").string()}, dir);
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(ReadAll(dir / "vrf" / "rec.wav").size(), 2092u);
    EXPECT_EQ(ReadAll(dir / "vrf" / "rec.wav"), ReadAll(fs::path(GetAppDir()) / "InportThis.wav"));
}

TEST_F(CliFixture, BatchWritesTheGoodOnesAndNamesTheBadOne)
{
    // 256 samples of 512 become the byte 2, since 512 / 256 = 2. Two samples are too few, the
    // stereo file is refused, and 300 samples are accepted.
    WriteFile((dir / "a.wav").string(), MakeWave(std::vector<std::int16_t>(256, 512)));
    WriteFile((dir / "b.wav").string(), MakeWave({1, 2}));
    TWaveLayout stereo;
    stereo.channels = 2;
    WriteFile((dir / "c.wav").string(), MakeWave(std::vector<std::int16_t>(256, 5), stereo));
    WriteFile((dir / "d.wav").string(), MakeWave(std::vector<std::int16_t>(300, -512)));
    const Result r = Cli({"import", (dir / "a.wav").string(), (dir / "b.wav").string(), (dir / "c.wav").string(),
                          (dir / "missing.wav").string(), (dir / "d.wav").string(), "-d", (dir / "out").string()},
                         dir);
    // Status 1 means the batch went on but at least one input failed; the good files are still
    // written.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir / "b.wav").string() + ": 異常なデータです."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir / "c.wav").string() + ": サポート外のフォーマットです."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("は開けません"), std::string::npos) << r.err;
    std::set<std::string> written;
    for (auto& e : fs::directory_iterator(dir / "out")) written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"a.vrf", "d.vrf"})) << "nothing for a refused file, no partial file";
    EXPECT_EQ(ReadAll(dir / "out" / "a.vrf"), std::vector<std::uint8_t>(256, 2));
}

// One output on a small file system that is full: that output fails with the
// system's reason and keeps its old file; the outputs before and after it are
// written. The file system is a tmpfs in a mount namespace of the command's own.
TEST_F(CliFixture, ExportOntoAFullFileSystemFailsThatOutputOnly)
{
    for (int i = 0; i < 256; ++i) wave()[i] = static_cast<std::int16_t>(i % 100 - 50);
    // a and c hold the same waveform, so both exports must equal the window's export.
    const fs::path a = SaveVrf("a.vrf"), c = SaveVrf("c.vrf");
    const fs::path full = dir / "full";
    fs::create_directories(full);
    form->PlayPreview();
    const auto expected = ReadAll(fs::path(GetAppDir()) / "InportThis.wav");

    // 8 KiB is two pages: the input and the old output fill them.
    const std::string script =
        "set -e; mount -t tmpfs -o size=8k tmpfs \"$1\"; cp \"$2\" \"$1/b.vrf\"; printf old > \"$1/b.wav\"; "
        "set +e; \"$3\" export \"$4\" \"$1/b.vrf\" \"$5\" 2> \"$6/err.txt\"; echo $? > \"$6/status.txt\"; "
        "cp \"$1/b.wav\" \"$6/b-after.wav\"; ls -A \"$1\" > \"$6/full-list.txt\"";
    // unshare -rm gives the shell its own user and mount namespace, so it can mount an 8 KiB tmpfs
    // without root. The paths are passed as $1 to $6.
    const std::string command = "unshare -rm sh -c '" + script + "' sh '" + full.string() + "' '" + a.string() + "' '" +
                                MORLIX_CLI + "' '" + a.string() + "' '" + c.string() + "' '" + dir.string() + "'";
    // The script ends with ls, so a nonzero result means set -e stopped it during setup, before
    // the export ran.
    ASSERT_EQ(std::system(command.c_str()), 0) << "a private tmpfs could not be had";

    auto text = [&](const char* name) { const auto b = ReadAll(dir / name); return std::string(b.begin(), b.end()); };
    EXPECT_EQ(text("status.txt"), "1\n");
    const std::string err = text("err.txt");
    EXPECT_NE(err.find((full / "b.wav").string()), std::string::npos) << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(text("b-after.wav"), "old");
    // The full directory holds only the input and the old output, so a temporary file made for the
    // failed write did not remain.
    EXPECT_EQ(text("full-list.txt"), "b.vrf\nb.wav\n") << "no temporary file is left behind";
    EXPECT_EQ(ReadAll(dir / "a.wav"), expected);
    EXPECT_EQ(ReadAll(dir / "c.wav"), expected);
}

TEST_F(CliFixture, ExtractPrintsTheFrequencyAndNamesWhatItRefuses)
{
    // A 440 Hz tone as a plain 16-bit file: 2 s at 44100 Hz.
    std::vector<std::int16_t> tone(88200);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100)));
    WriteFile((dir / "tone.wav").string(), MakeWave(tone));
    const Result r = Cli({"extract", (dir / "tone.wav").string(), "-o", (dir / "tone.vrf").string()}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    double hz = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%lf Hz", &hz), 1) << r.out;
    // The tolerance of 0.44 Hz is one part in a thousand of 440.
    EXPECT_NEAR(hz, 440, 0.44);
    const auto cycle = ReadAll(dir / "tone.vrf");
    ASSERT_EQ(cycle.size(), 256u);
    EXPECT_EQ(static_cast<std::int8_t>(cycle[64]), 78) << "20000 div 256, a quarter period on";

    WriteFile((dir / "quiet.wav").string(), MakeWave(std::vector<std::int16_t>(44100, 0)));
    const Result silent = Cli({"extract", (dir / "quiet.wav").string(), "-o", (dir / "q.vrf").string()}, dir);
    EXPECT_EQ(silent.status, 1);
    EXPECT_NE(silent.err.find((dir / "quiet.wav").string() + ": it is silent"), std::string::npos) << silent.err;
    const Result missing = Cli({"extract", (dir / "none.flac").string(), "-o", (dir / "q.vrf").string()}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find((dir / "none.flac").string() + ": cannot read it: "), std::string::npos) << missing.err;
    // Neither refused extract left q.vrf behind.
    EXPECT_FALSE(fs::exists(dir / "q.vrf"));
    // An output path equal to the input is a usage error, status 2, just like a frequency of 0.
    EXPECT_EQ(Cli({"extract", (dir / "tone.wav").string(), "-o", (dir / "tone.wav").string()}, dir).status, 2);
    EXPECT_EQ(Cli({"extract", (dir / "tone.wav").string(), "-o", (dir / "x.vrf").string(), "--frequency", "0"}, dir).status, 2);
}

TEST_F(CliFixture, RenderedPicturesAreTheWindowsPixels)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>((k * 53) % 256 - 128);
    const fs::path in = SaveVrf("w.vrf");
    // ScrollBar1 is set to the same 77 that the render command gets as --scroll.
    form->ScrollBar1->setValue(77);
    form->PlayPreview();
    ASSERT_EQ(Cli({"render", in.string(), "--view", (dir / "v.png").string(), "--scroll", "77"}, dir).status, 0);
    ASSERT_EQ(Cli({"render", in.string(), "--spectrum", (dir / "s.png").string()}, dir).status, 0);
    const QImage view(QString::fromStdString((dir / "v.png").string()));
    const QImage strip(QString::fromStdString((dir / "s.png").string()));
    // QImage equality also compares the pixel format, so the PNG is converted to RGB32 before it
    // is compared with the window's picture.
    EXPECT_EQ(view.convertToFormat(QImage::Format_RGB32), form->Image1->Picture());
    EXPECT_EQ(strip.convertToFormat(QImage::Format_RGB32), form->Image2->Picture());
}

TEST_F(CliFixture, SpectrumListsPowerAndHeight)
{
    // The sawtooth repeats every 64 samples, four times per cycle, so its spectrum is not a single
    // bar.
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(k % 64 * 4 - 128);
    const fs::path in = SaveVrf("w.vrf");
    form->PlayPreview();
    const Result r = Cli({"spectrum", in.string(), "--csv"}, dir);
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "harmonic,power,height");
    const TFFT* fft = TForm1Probe::FFT(*form);
    for (int i = 1; i <= 64; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        int h = 0, height = 0;
        double power = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%lf,%d", &h, &power, &height), 3) << line;
        EXPECT_EQ(h, i);
        // Exact equality checks that the printed power parses back to the very double the window's
        // FFT holds.
        EXPECT_EQ(power, fft->Power[i]) << "round trip";
        EXPECT_EQ(height, spectrumview::BarHeight(fft->Power[i]));
    }
    // The CSV has one heading line and exactly 64 harmonic rows, with nothing after them.
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(CliFixture, UsageErrorsAndOwnInputsAreRefused)
{
    const fs::path in = SaveVrf("w.vrf");
    const auto before = ReadAll(in);
    struct Case { std::vector<std::string> args; int status; };
    // Status 2 is a usage error and 0 is help; 1 is an input or output that fails at run time.
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"export"}, 2},
        {{"export", in.string(), "-o", in.string()}, 2},
        {{"export", in.string(), in.string(), "-o", (dir / "x.wav").string()}, 2},
        {{"preview", in.string(), "-o", (dir / "x.wav").string(), "--volume", "101"}, 2},
        {{"render", in.string(), "--view", (dir / "x.png").string(), "--scroll", "129"}, 2},
        {{"render", in.string()}, 2},
        {{"spectrum", in.string(), "--bogus"}, 2},
        {{"export", "--help"}, 0},
        {{"--help"}, 0},
        {{"export", (dir / "nothing.vrf").string()}, 1},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "-o", (dir / "y.wav").string()}, 2},
        {{"generate", "sine"}, 2},
        {{"generate", "blob", "-o", (dir / "x.vrf").string()}, 2},
        {{"generate", "sine", "--amplitude", "128", "-o", (dir / "x.vrf").string()}, 2},
        {{"generate", "square", "--duty", "1", "-o", (dir / "x.vrf").string()}, 2},
        {{"generate", "sine", "--seed", "3", "-o", (dir / "x.vrf").string()}, 2},
        {{"harmonics", "1:1 200:1", "-o", (dir / "x.vrf").string()}, 2},
        {{"harmonics", "1:0", "-o", (dir / "x.vrf").string()}, 2},
        {{"generate", "--help"}, 0},
        {{"generate", "saw", "-o", (dir / "no/such/x.vrf").string()}, 1},
        {{"effect", "invert", in.string()}, 2},  // beside the input is the input
        {{"effect", "blur", in.string(), "-o", (dir / "x.vrf").string()}, 2},
        {{"effect"}, 2},
        {{"effect", "invert", in.string(), "-o", in.string()}, 2},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "--length", "1"}, 2},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "--length", "65537"}, 2},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "--bits", "12"}, 2},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "--rate", "0"}, 2},
        {{"export", in.string(), "-o", (dir / "x.wav").string(), "--rate", "384001"}, 2},
        {{"harmonics", "--from", in.string(), "2:40", "-o", (dir / "x.vrf").string()}, 2},
        {{"harmonics", "--from", in.string(), "65:h40", "-o", (dir / "x.vrf").string()}, 2},
        {{"harmonics", "--from", in.string(), "2:h95", "-o", (dir / "x.vrf").string()}, 2},
        {{"harmonics", "--from", in.string(), "2:h40", "-o", in.string()}, 2},
        {{"harmonics", "--from", (dir / "nothing.vrf").string(), "2:h40", "-o", (dir / "x.vrf").string()}, 1},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(Cli(c.args, dir).status, c.status) << joined;
    }
    // No refused command may touch the input or leave x.wav or x.vrf behind.
    EXPECT_EQ(ReadAll(in), before);
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
    EXPECT_FALSE(fs::exists(dir / "x.vrf"));

    // A failure names the file and the system's reason.
    const Result r = Cli({"generate", "saw", "-o", (dir / "no/such/x.vrf").string()}, dir);
    EXPECT_NE(r.err.find((dir / "no/such/x.vrf").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

// The window's effect and the command's, on the same waveform; a batch goes
// on past a bad input.
TEST_F(CliFixture, EffectIsTheWindowsEffect)
{
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>((k * 7919) % 256 - 128);
    const fs::path in = SaveVrf("w.vrf");
    // A 3-byte file is not a 256-byte waveform, so this input fails while the batch goes on to
    // write w.vrf.
    WriteFile((dir / "bad.vrf").string(), {1, 2, 3});
    const Result r = Cli({"effect", "smooth", in.string(), (dir / "bad.vrf").string(), "-d", (dir / "out").string()}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.vrf"), std::string::npos) << r.err;
    // The window applies the same Smooth effect to the editor, and SaveVrf writes the result for
    // comparison.
    form->Tools().RunEffect(effects::TEffect::Smooth);
    EXPECT_EQ(ReadAll(dir / "out/w.vrf"), ReadAll(SaveVrf("window.vrf")));
    EXPECT_FALSE(fs::exists(dir / "out/bad.vrf"));
}

// A wavetable frame for other synthesizers: 2048 24-bit samples with the
// frame marker; without options the file stays VORN's own.
TEST_F(CliFixture, ExportForOtherSynthesizers)
{
    const fs::path in = SaveVrf("w.vrf");
    ASSERT_EQ(Cli({"export", in.string(), "-o", (dir / "frame.wav").string(), "--length", "2048", "--bits", "24",
                   "--cycle-marker"}, dir).status, 0);
    const auto frame = ReadAll(dir / "frame.wav");
    const std::string text(frame.begin(), frame.end());
    // The 24-bit frame carries a "clm " chunk with the wavetable marker text; without options, the
    // export keeps the plain 2092-byte layout.
    EXPECT_NE(text.find("clm "), std::string::npos);
    EXPECT_NE(text.find("<!>2048 01000000 wavetable (MORLIX)"), std::string::npos);
    EXPECT_GE(frame.size(), 2048u * 3);
    ASSERT_EQ(Cli({"export", in.string(), "-o", (dir / "vorn.wav").string()}, dir).status, 0);
    EXPECT_EQ(ReadAll(dir / "vorn.wav").size(), 2092u);
}

TEST_F(CliFixture, GenerateAndHarmonicsWriteWaveforms)
{
    ASSERT_EQ(Cli({"generate", "triangle", "--amplitude", "100", "-o", (dir / "t.vrf").string()}, dir).status, 0);
    const auto t = ReadAll(dir / "t.vrf");
    ASSERT_EQ(t.size(), 256u);
    // A triangle of amplitude 100 peaks at a quarter cycle, sample 64, and bottoms out at three
    // quarters, sample 192.
    EXPECT_EQ(static_cast<std::int8_t>(t[64]), 100);
    EXPECT_EQ(static_cast<std::int8_t>(t[192]), -100);
    ASSERT_EQ(Cli({"harmonics", "1:1", "-o", (dir / "h.vrf").string()}, dir).status, 0);
    ASSERT_EQ(Cli({"generate", "sine", "-o", (dir / "s.vrf").string()}, dir).status, 0);
    // A single first harmonic at full weight gives the same bytes as the generated sine.
    EXPECT_EQ(ReadAll(dir / "h.vrf"), ReadAll(dir / "s.vrf"));

    // --from: the strip's drawing on a file; its spectrum shows the height asked.
    ASSERT_EQ(Cli({"harmonics", "--from", (dir / "t.vrf").string(), "2:h40", "-o", (dir / "t2.vrf").string()}, dir).status, 0);
    const Result r = Cli({"spectrum", (dir / "t2.vrf").string(), "--csv"}, dir);
    ASSERT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);  // the heading
    // Row 2 of the CSV, after the heading, is harmonic 2; its height is the last comma-separated
    // field.
    std::getline(lines, line);
    std::getline(lines, line);  // harmonic 2
    const int height = std::stoi(line.substr(line.rfind(',') + 1));
    EXPECT_LE(std::abs(height - 40), 1) << line;
}

// --from on a sine of amplitude 100: its third harmonic, only the rounding,
// rises to 60 in the phase of the smallest peak, without a word. A full
// square has no room for a second harmonic: the file keeps the bar where it
// was, and standard error says there was no room.
TEST_F(CliFixture, HarmonicsFromFitsOrSaysThereIsNoRoom)
{
    TSpline spline;
    auto fft = std::make_unique<TFFT>();
    // The bytes are read back as int8 into 256 samples (zeros if short), and
    // harmonic_draw::Heights is applied; index 0 is harmonic 1.
    auto HeightsOf = [&](const fs::path& file) {
        const auto bytes = ReadAll(file);
        std::int16_t w[256] {};
        for (std::size_t i = 0; i < bytes.size() && i < 256; ++i) w[i] = static_cast<std::int8_t>(bytes[i]);
        return harmonic_draw::Heights(spline, *fft, w);
    };
    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(std::lround(100 * std::sin(2 * M_PI * k / 256)));
    const fs::path sine = SaveVrf("sine.vrf");
    Result r = Cli({"harmonics", "--from", sine.string(), "3:h60", "-o", (dir / "s3.vrf").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Reaching the height asked produces no output and no message.
    EXPECT_EQ(r.err, "");
    EXPECT_LE(std::abs(HeightsOf(dir / "s3.vrf")[2] - 60), 1);

    for (int k = 0; k < 256; ++k) wave()[k] = static_cast<std::int16_t>(k < 128 ? 127 : -128);
    const fs::path square = SaveVrf("square.vrf");
    // The square's harmonic 2 height is taken before the request, to show later that the bar was
    // not lowered.
    const int was = HeightsOf(square)[1];
    r = Cli({"harmonics", "--from", square.string(), "2:h60", "-o", (dir / "q2.vrf").string()}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("morlix-cli: ") + harmonic_draw::kNoRoomText + "\n");
    const int now = HeightsOf(dir / "q2.vrf")[1];
    EXPECT_GE(now, was);
    // The bar may stay or rise a little, but stays well short of the 60 asked, and standard error
    // carries only the no-room text.
    EXPECT_LT(now, 59);
}

}  // namespace
