// Precise drawing in the window: the grid's pixels (none while it is off),
// the pen, the line and Sample values… snapping to the levels of a 4-, 5- or
// 6-bit wave, quantize from the menu, and the formula dialog: the view and
// the strip live, OK one step, Cancel nothing at all, errors in the dialog.
#include "FormProbe.h"
#include "ScriptedUI.h"
#include "TestFiles.h"
#include "platform/Canvas.h"
#include "preview/WaveViewU.h"
#include "wave/FormulaU.h"
#include "wave/VrfFileU.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct PreciseDrawing : ::testing::Test {
    TTempDir dir {"precise"};
    std::unique_ptr<TForm1> form;
    TScriptScope script;
    std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", dir("config").c_str(), 1);
        Start();
    }
    void Start()
    {
        form = std::make_unique<TForm1>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        TForm1Probe::Modified(*form) = false;
        form.reset();
        ::setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
    // The wave view's picture as the designed drawing makes it.
    static QImage Designed(const std::int16_t* wave, int P)
    {
        QImage picture(512, 255, QImage::Format_RGB32);
        TCanvas canvas(picture);
        waveview::Draw(canvas, wave, P);
        return picture;
    }
    QImage View() { return form->Image1->Picture().copy(0, 0, 512, 255); }
    void Press(int x, int y, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(form->Image1, Qt::LeftButton, mods, QPoint(x, y));
        QTest::mouseRelease(form->Image1, Qt::LeftButton, mods, QPoint(x, y));
    }
};

TEST_F(PreciseDrawing, TheGridIsUnderTheBarsAndKeptForTheNextRun)
{
    for (int i = 0; i < 256; ++i) wave()[i] = static_cast<std::int16_t>(i % 3 ? 40 : 0);
    form->ScrollBar1->setValue(5);
    form->DrawWave();
    EXPECT_EQ(View(), Designed(wave(), 5)) << "off: the designed pixels";

    MenuItem(*form, "グリッド")->trigger();
    const QImage grid = View();
    const QRgb light = ToQRgb(waveview::kGridColor), white = qRgb(255, 255, 255), blue = ToQRgb(clBlue);
    // Sample 16 is column 11 at P = 5; its bar (40, above the centre) covers
    // the line there, the white above it shows the line.
    EXPECT_EQ(grid.pixel(44, 10), light) << "the line at sample 16";
    EXPECT_EQ(grid.pixel(44, 100), blue) << "the bar over it";
    EXPECT_EQ(grid.pixel(45, 10), white);
    EXPECT_EQ(grid.pixel(48, 10), white) << "no line at sample 17";
    EXPECT_EQ(grid.pixel(2, 127 - 64), light) << "the value 64";
    EXPECT_EQ(grid.pixel(2, 127 - 72), white) << "no line at 72";
    for (int x = 0; x < 512; ++x) ASSERT_EQ(grid.pixel(x, 127), Designed(wave(), 5).pixel(x, 127)) << "the zero line as designed, x " << x;
    const QImage designed = Designed(wave(), 5);
    for (int y = 0; y < 255; ++y)
        for (int x = 0; x < 512; ++x)
            if (grid.pixel(x, y) != light) {
                ASSERT_EQ(grid.pixel(x, y), designed.pixel(x, y)) << x << "," << y;
            }

    // Snapping at 5 bits: the value lines follow its levels, every 8.
    MenuItem(*form, "5ビット")->trigger();
    EXPECT_EQ(View().pixel(2, 127 - 72), light);

    form.reset();
    Start();
    EXPECT_TRUE(form->Precise().Grid()) << "as the last run left it";
    EXPECT_EQ(form->Precise().SnapBits(), 5);
    EXPECT_TRUE(MenuItem(*form, "グリッド")->isChecked());
    MenuItem(*form, "グリッド")->trigger();
    MenuItem(*form, "オフ")->trigger();
    EXPECT_EQ(View(), Designed(wave(), 0));
}

// The pen's value at row y is 127 - y; each depth's ties go to the lower level.
TEST_F(PreciseDrawing, ThePenTheLineAndSampleValuesSnap)
{
    struct Case {
        int bits, asked, snapped;
    } cases[] = {
        {4, 8, 0},     {4, 9, 16},   {4, 127, 112}, {4, -128, -128}, {4, -121, -128}, {5, 4, 0},
        {5, 5, 8},     {5, 123, 120}, {5, 127, 120}, {6, 2, 0},       {6, 3, 4},        {6, 126, 124},
        {6, -126, -128}, {6, -125, -124},
    };
    for (const Case& c : cases) {
        form->Precise().SetSnapBits(c.bits);
        Press(9, 127 - c.asked);  // sample 2
        EXPECT_EQ(wave()[2], c.snapped) << c.bits << " bits, " << c.asked;
        QTest::mouseMove(form->Image1, QPoint(13, 127 - c.asked));
        EXPECT_EQ(form->StatusBar1->PanelText(1), QString("Y = %1").arg(c.snapped)) << "panel 1 shows what the pen writes";
    }
    // The line: its every sample on a level.
    form->Precise().SetSnapBits(4);
    Press(1, 127 - 100);  // sample 0: 96
    Press(41, 127 - (-100), Qt::ShiftModifier);  // to sample 10: -96
    for (int i = 0; i <= 10; ++i) EXPECT_EQ((wave()[i] + 128) % 16, 0) << i << ": " << wave()[i];
    EXPECT_EQ(wave()[0], 96);
    EXPECT_EQ(wave()[10], -96);
    // Sample values…: each value taken as the pen would write it.
    script.ui->texts = {QString("9 ").repeated(256)};
    MenuItem(*form, "サンプル値")->trigger();
    EXPECT_EQ(wave()[100], 16);

    form->Precise().SetSnapBits(0);
    Press(9, 127 - 9);
    EXPECT_EQ(wave()[2], 9) << "off: every value";
}

TEST_F(PreciseDrawing, QuantizeFromTheMenuIsOneStep)
{
    std::int16_t want[256];
    for (int i = 0; i < 256; ++i) want[i] = wave()[i] = static_cast<std::int16_t>(i - 128);
    effects::Apply(effects::TEffect::Quantize5, want);
    MenuItem(*form, "5ビットに量子化")->trigger();
    EXPECT_TRUE(std::equal(want, want + 256, wave()));
    std::int16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<std::int16_t>(i - 128);
    vrf::Save(dir("ramp.vrf"), ramp);
    const std::string command = std::string("'") + MORLIX_CLI + "' effect quantize5 '" + dir("ramp.vrf") + "' -o '" +
                                dir("cli.vrf") + "' --quiet";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::int16_t cli[256];
    ASSERT_TRUE(vrf::Load(dir("cli.vrf"), cli));
    EXPECT_TRUE(std::equal(cli, cli + 256, wave())) << "the command line's very bytes";
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(wave()[5], -123);
}

// Runs `act` on the formula dialog once it is open.
void WithDialog(const std::function<void(TFormulaDialog&)>& act)
{
    QTimer::singleShot(0, [act] {
        auto* d = dynamic_cast<TFormulaDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

TEST_F(PreciseDrawing, TheFormulaIsShownLiveOKIsOneStepCancelChangesNothing)
{
    form->RunCommand([&] {
        for (int i = 0; i < 256; ++i) wave()[i] = static_cast<std::int16_t>((i * 7) % 50);
        form->DrawWave();
    });
    form->ToolButton3->setChecked(true);
    form->ButtonPlay->click();  // the strip shows the waveform's spectrum
    const QImage view = View(), strip = form->Image2->Picture();
    std::int16_t before[256];
    std::copy(wave(), wave() + 256, before);
    TForm1Probe::Modified(*form) = false;
    const std::size_t steps = TForm1Probe::History(*form).UndoSteps();

    std::int16_t expected[256];
    formula::TFormula f;
    ASSERT_FALSE(f.SetExpression("w/2 + sin(5*x)/4"));
    f.Evaluate(before, 0, expected);

    // Cancel: live on the way, then everything as it was.
    WithDialog([&](TFormulaDialog& d) {
        QTest::keyClicks(d.Line()->lineEdit(), "w/2 + sin(5*x)/4");
        EXPECT_EQ(View(), Designed(expected, 0)) << "the view shows the result";
        EXPECT_NE(form->Image2->Picture(), strip) << "and the strip its spectrum";
        EXPECT_TRUE(std::equal(before, before + 256, wave())) << "the waveform is not taken yet";
        QTest::keyClicks(d.Line()->lineEdit(), " + (");
        EXPECT_FALSE(d.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_TRUE(d.Message()->text().contains("文字目")) << d.Message()->text().toStdString();
        d.reject();
    });
    MenuItem(*form, "数式")->trigger();
    EXPECT_TRUE(std::equal(before, before + 256, wave()));
    EXPECT_EQ(View(), view);
    EXPECT_EQ(form->Image2->Picture(), strip);
    EXPECT_FALSE(TForm1Probe::Modified(*form));
    EXPECT_EQ(TForm1Probe::History(*form).UndoSteps(), steps) << "no step";

    // The identity: OK takes nothing, and the waveform stays saved.
    WithDialog([&](TFormulaDialog& d) {
        QTest::keyClicks(d.Line()->lineEdit(), "w");
        d.Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    MenuItem(*form, "数式")->trigger();
    EXPECT_FALSE(TForm1Probe::Modified(*form));

    // OK: taken, one step, and offered again next time.
    WithDialog([&](TFormulaDialog& d) {
        QTest::keyClicks(d.Line()->lineEdit(), "w/2 + sin(5*x)/4");
        d.Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    MenuItem(*form, "数式")->trigger();
    EXPECT_TRUE(std::equal(expected, expected + 256, wave()));
    EXPECT_TRUE(TForm1Probe::Modified(*form));
    // The command line gives the very bytes.
    vrf::Save(dir("before.vrf"), before);
    const std::string command = std::string("'") + MORLIX_CLI + "' formula 'w/2 + sin(5*x)/4' --from '" +
                                dir("before.vrf") + "' -o '" + dir("cli.vrf") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::int16_t cli[256];
    ASSERT_TRUE(vrf::Load(dir("cli.vrf"), cli));
    EXPECT_TRUE(std::equal(cli, cli + 256, wave()));
    WithDialog([&](TFormulaDialog& d) {
        EXPECT_EQ(d.Line()->itemText(0), "w/2 + sin(5*x)/4");
        d.reject();
    });
    MenuItem(*form, "数式")->trigger();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(std::equal(before, before + 256, wave())) << "one step";
}

}  // namespace
