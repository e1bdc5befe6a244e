// The real sound path: SDL's disk driver writes what it was handed to a file,
// and we compare content, never timing.
#include "FormProbe.h"
#include "preview/PreviewU.h"
#include "platform/SoundService.h"
#include "DiskAudio.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

namespace fs = std::filesystem;


// The second the preview plays, from the block it built.
std::vector<std::int16_t> PlayedSecond(const TForm1& form)
{
    const auto& b = *TForm1Probe::SoundBuf(form);
    std::vector<std::int16_t> s((b.size() - 44) / 2);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(b[44 + 2 * i] | b[45 + 2 * i] << 8);
    return s;
}

// Waits until the recording holds `second` whole and silence after it.
bool PlayedThrough(const char* file, const std::vector<std::int16_t>& second)
{
    return WaitForRecording(file, [&](const std::vector<std::int16_t>& out) {
        const auto at = std::search(out.begin(), out.end(), second.begin(), second.end());
        return at != out.end() && out.end() - at > static_cast<std::ptrdiff_t>(second.size());
    });
}

bool AnySound(const std::vector<std::int16_t>& out)
{
    return std::any_of(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
}

// The longest run of samples within `tolerance` of `level`, and where it ends.
struct TRun {
    std::size_t length = 0, end = 0;
};
TRun LongestRun(const std::vector<std::int16_t>& out, int level, int tolerance)
{
    TRun best;
    std::size_t now = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        now = std::abs(out[i] - level) <= tolerance ? now + 1 : 0;
        if (now > best.length) best = {now, i + 1};
    }
    return best;
}

TEST(DiskDriver, DeliversThePreviewAndASecondPressRestartsIt)
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(driver && std::string(driver) == "disk" && file) << "run with SDL_AUDIODRIVER=disk";
    fs::remove(file);

    TForm1 form;
    std::int16_t* wave = TForm1Probe::Wave(form);
    // Neither ramp comes out zero at any played sample, so silence is not content.
    for (int k = 0; k < 256; ++k) wave[k] = static_cast<std::int16_t>(k - 128);
    form.ScrollBar2->setValue(80);
    form.ButtonPlay->click();
    const auto first = PlayedSecond(form);
    EXPECT_EQ(first[1], (64 * 5 - 32768) * 80 / 100);
    ASSERT_TRUE(WaitForRecording(file, AnySound)) << "the first press played";

    for (int k = 0; k < 256; ++k) wave[k] = static_cast<std::int16_t>(127 - k);
    form.ScrollBar2->setValue(50);
    form.ButtonPlay->click();
    const auto second = PlayedSecond(form);
    EXPECT_TRUE(PlayedThrough(file, second));
    SoundService().Shutdown();

    const auto out = ReadSamples(file);
    const auto at = std::search(out.begin(), out.end(), second.begin(), second.end());
    ASSERT_NE(at, out.end()) << "the second press's second is delivered whole, in order";
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(second.size()), out.end(), [](std::int16_t v) { return v == 0; }));

    // Before it: silence and a beginning of the first second, cut short.
    std::vector<std::int16_t> before;
    std::copy_if(out.begin(), at, std::back_inserter(before), [](std::int16_t v) { return v != 0; });
    ASSERT_FALSE(before.empty()) << "the first press played";
    ASSERT_LT(before.size(), first.size()) << "the second press stopped the first";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), first.begin())) << "the first started from sample 0";
}

// A note from the computer keyboard, alone and with the preview: its own
// level (the preview's at the same volume), ramped in, and the mix limited
// to 16 bits.
TEST(DiskDriver, NotesMixWithThePreviewAndAreLimited)
{
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(file);
    fs::remove(file);
    {
        TForm1 form;
        std::int16_t* wave = TForm1Probe::Wave(form);
        for (int k = 0; k < 256; ++k) wave[k] = 100;  // the period: 25600 throughout
        form.ScrollBar2->setValue(100);
        form.DrawWave();
        // Each step once the device has played a tenth of a second of the one before.
        form.Playing().PlayNote(60, true);
        ASSERT_TRUE(WaitForRecording(file, [](const auto& out) { return LongestRun(out, 25600, 1).length > 4410; }))
            << "the note alone";
        form.ButtonPlay->click();
        ASSERT_TRUE(WaitForRecording(file, [](const auto& out) { return LongestRun(out, 32767, 0).length > 4410; }))
            << "both together, limited";
        form.Playing().PlayNote(60, false);
        // The note released and the preview's second over: silence again.
        ASSERT_TRUE(WaitForRecording(file, [](const auto& out) {
            const auto both = LongestRun(out, 32767, 0);
            return both.length > 4410 && std::find(out.begin() + static_cast<std::ptrdiff_t>(both.end), out.end(), 0) != out.end();
        }));
    }
    SoundService().Shutdown();
    const auto out = ReadSamples(file);
    EXPECT_GT(LongestRun(out, 25600, 1).length, 4410u) << "the note alone, then the preview alone";
    EXPECT_GT(LongestRun(out, 32767, 0).length, 4410u) << "both together, limited";
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), 0) << "no wrap-around";
    // The start: up from silence in 2 to 10 ms, never overshooting.
    const auto start = std::find_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; });
    const auto full = std::find_if(start, out.end(), [](std::int16_t v) { return v >= 25599; });
    EXPECT_GE(full - start, 88);
    EXPECT_LE(full - start, 441);
    EXPECT_TRUE(std::is_sorted(start, full));
}

// The command-line player waits until the whole second has been delivered.
TEST(DiskDriver, CommandLinePlayWaitsForTheWholeSecond)
{
    ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
    const fs::path dir = fs::temp_directory_path() / ("morlix-play-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TForm1 form;
    std::vector<std::uint8_t> vrf(256);
    for (int k = 0; k < 256; ++k) {
        TForm1Probe::Wave(form)[k] = static_cast<std::int16_t>(k - 128);
        vrf[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k - 128);
    }
    std::ofstream(dir / "w.vrf", std::ios::binary).write(reinterpret_cast<const char*>(vrf.data()), 256);
    form.ScrollBar2->setValue(60);
    form.PlayPreview();
    SoundService().Stop();
    const auto second = PlayedSecond(form);

    const fs::path raw = dir / "played.raw";
    const std::string command = "SDL_DISKAUDIOFILE='" + raw.string() + "' '" MORLIX_CLI "' play '" +
                                (dir / "w.vrf").string() + "' --volume 60";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto out = ReadSamples(raw);
    EXPECT_NE(std::search(out.begin(), out.end(), second.begin(), second.end()), out.end());
    fs::remove_all(dir);
}

// ---- the loop audition, through the window ----

std::vector<std::int16_t> PeriodOf(const std::int16_t* wave, int volume)
{
    TSpline spline;
    std::vector<std::int16_t> p(kPreviewPeriod);
    preview::LoopPeriod(spline, wave, volume, p.data());
    return p;
}

using TPeriods = std::vector<std::vector<std::int16_t>>;

// Splits what the device got into whole periods from the first non-zero
// sample on, as long as they are `periods`, in this order: how many of each
// came, and where they end.
struct TPeriodRuns {
    std::vector<std::size_t> counts;
    std::size_t end = 0;
};
TPeriodRuns PeriodRuns(const std::vector<std::int16_t>& out, const TPeriods& periods)
{
    TPeriodRuns runs;
    runs.end = static_cast<std::size_t>(
        std::find_if(out.begin(), out.end(), [](std::int16_t v) { return v != 0; }) - out.begin());
    for (const auto& period : periods) {
        std::size_t count = 0;
        while (runs.end + kPreviewPeriod <= out.size() &&
               std::equal(period.begin(), period.end(), out.begin() + static_cast<std::ptrdiff_t>(runs.end))) {
            runs.end += kPreviewPeriod;
            ++count;
        }
        runs.counts.push_back(count);
    }
    return runs;
}

// Each of `periods` must come, in this order, at least `atLeast` times.
// Returns where the periods end.
std::size_t ExpectPeriods(const std::vector<std::int16_t>& out, const TPeriods& periods, std::size_t atLeast)
{
    const TPeriodRuns runs = PeriodRuns(out, periods);
    for (std::size_t which = 0; which < periods.size(); ++which)
        EXPECT_GE(runs.counts[which], atLeast) << "period " << which << " (whole periods end at sample " << runs.end << ")";
    return runs.end;
}

struct Loop : ::testing::Test {
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    void SetUp() override
    {
        ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "disk");
        SoundService().Shutdown();  // the next device opens a new file
        fs::remove(file);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // No zero in any period: silence is never content.
        for (int k = 0; k < 256; ++k) TForm1Probe::Wave(*form)[k] = static_cast<std::int16_t>(30 + k % 64);
    }
    void TearDown() override
    {
        TForm1Probe::Modified(*form) = false;
        form.reset();
        SoundService().Shutdown();
    }
    void L() { QTest::keyClick(form.get(), Qt::Key_L); }
    // Waits until the device has played `periods` in order, the last one at
    // least `n` times whole; false as soon as something else follows them.
    // The test goes on by what was played, never by the time it took.
    bool Heard(const TPeriods& periods, std::size_t n) const
    {
        bool heard = false;
        WaitForRecording(file, [&](const std::vector<std::int16_t>& out) {
            const TPeriodRuns runs = PeriodRuns(out, periods);
            heard = runs.counts.back() >= n;
            return heard || runs.end + kPreviewPeriod <= out.size();
        });
        return heard;
    }
    // Waits until the device has played a period's length past the last
    // whole one of `periods`: after a stop, that is silence.
    bool PlayedPast(const TPeriods& periods) const
    {
        return WaitForRecording(
            file, [&](const std::vector<std::int16_t>& out) { return PeriodRuns(out, periods).end + kPreviewPeriod <= out.size(); });
    }
};

TEST_F(Loop, FollowsThePenAndTheVolumeFromThePeriodBoundaryOn)
{
    std::int16_t* wave = TForm1Probe::Wave(*form);
    const auto first = PeriodOf(wave, 80);
    L();
    EXPECT_TRUE(form->Playing().Looping());
    EXPECT_EQ(form->StatusBar1->PanelText(2), "ループ再生中");
    // Each change once the device has played 20 whole periods of the one before.
    ASSERT_TRUE(Heard({first}, 20)) << "the loop plays";
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(41, 20));  // sample 10 := 107
    ASSERT_EQ(wave[10], 107);
    const auto drawn = PeriodOf(wave, 80);
    ASSERT_TRUE(Heard({first, drawn}, 20)) << "the pen's change, whole, from a period boundary on";
    form->ScrollBar2->setValue(35);
    const auto quieter = PeriodOf(wave, 35);
    ASSERT_TRUE(Heard({first, drawn, quieter}, 20)) << "the volume's change, whole, from a period boundary on";
    L();
    EXPECT_FALSE(form->Playing().Looping());
    EXPECT_EQ(form->StatusBar1->PanelText(2), "");
    ASSERT_TRUE(PlayedPast({first, drawn, quieter}));
    SoundService().Shutdown();

    const auto out = ReadSamples(file);
    const std::size_t end = ExpectPeriods(out, {first, drawn, quieter}, 20);
    // L stopped it, perhaps inside a period: a beginning of the last, then silence.
    const auto silence = std::find(out.begin() + static_cast<std::ptrdiff_t>(end), out.end(), 0);
    EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(end), silence, quieter.begin()));
    EXPECT_TRUE(std::all_of(silence, out.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_FALSE(form->Image2->HasPicture()) << "the loop is not a preview";
}

TEST_F(Loop, ThePreviewStopsItThenPlaysItsSecond)
{
    const auto period = PeriodOf(TForm1Probe::Wave(*form), 80);
    L();
    ASSERT_TRUE(Heard({period}, 10)) << "the loop plays";
    form->ButtonPlay->click();
    EXPECT_FALSE(form->Playing().Looping());
    EXPECT_EQ(form->StatusBar1->PanelText(2), "");
    const auto second = PlayedSecond(*form);
    EXPECT_TRUE(std::equal(period.begin(), period.end(), second.begin()))
        << "a period of the loop is a period of the preview's second";
    EXPECT_TRUE(PlayedThrough(file, second));
    SoundService().Shutdown();

    const auto out = ReadSamples(file);
    const std::size_t end = ExpectPeriods(out, {period}, 10);
    const auto at = std::search(out.begin() + static_cast<std::ptrdiff_t>(end), out.end(), second.begin(), second.end());
    ASSERT_NE(at, out.end()) << "the second follows the loop, whole";
    EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(second.size()), out.end(), [](std::int16_t v) { return v == 0; }));
}

TEST(NoDriver, PreviewStillWritesTheFileAndDrawsTheBarsSilently)
{
    const fs::path exportFile = fs::path(GetAppDir()) / "InportThis.wav";
    fs::remove(exportFile);
    TForm1 form;
    for (int k = 0; k < 256; ++k) TForm1Probe::Wave(form)[k] = static_cast<std::int16_t>(k % 32 * 8 - 128);
    form.ButtonPlay->click();
    EXPECT_EQ(fs::file_size(exportFile), 2092u);
    EXPECT_EQ(form.Image2->Picture().pixel(64, 96), ToQRgb(clRed));
    EXPECT_EQ(SoundService().QueuedBytes(), 0u);
    fs::remove(exportFile);

    // The loop is silent too, and the window goes on.
    form.Playing().ToggleLoop();
    EXPECT_TRUE(form.Playing().Looping());
    EXPECT_EQ(form.StatusBar1->PanelText(2), "ループ再生中");
    TForm1Probe::Wave(form)[3] = 9;
    form.DrawWave();
    form.Playing().ToggleLoop();
    EXPECT_EQ(form.StatusBar1->PanelText(2), "");
}

}  // namespace
