// The window's hot paths: a full redraw of the wave view, one pen move from
// the Qt event to the redrawn picture, a preview, and one undo from the key
// to the redrawn picture, each effect from its menu command to the redrawn
// picture, a pointer move on the spectrum strip (over bars it shows and bars
// it does not); a keystroke in the formula line to the redrawn view and
// strip (goal: 2 ms); a 256-frame bank from its file to its drawn frames (goal:
// 50 ms); and what the undo history costs in memory.
#include "tests/PrivateState.h"
#include "app/MenuBarU.h"
#include "app/morlix_main.h"
#include "tests/FormProbe.h"
#include "platform/Application.h"
#include "wave/BankFileU.h"
#include "wave/WaveHistoryU.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <memory>

namespace {

// The menu item's words for an effect, without its mnemonic.
QString EffectItem(effects::TEffect e)
{
    for (const TEffectItem& item : kEffectItems)
        if (item.effect == e) return QString::fromUtf8(item.text).section('(', 0, 0);
    return {};
}

void DrawWave_FullRedraw(benchmark::State& state)
{
    TForm1 form;
    for (int i = 0; i < 256; ++i) {
        const int x = i * 4 + 2;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x % 512, (i * 37) % 257), QPointF(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &press);
    }
    for (auto _ : state) form.DrawWave();
}
BENCHMARK(DrawWave_FullRedraw);

void PenMove_EndToEnd(benchmark::State& state)
{
    TForm1 form;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(form.Image1, &press);
    int n = 0;
    for (auto _ : state) {
        ++n;
        QMouseEvent move(QEvent::MouseMove, QPointF(n % 512, (n * 7) % 257), QPointF(), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &move);
    }
}
BENCHMARK(PenMove_EndToEnd);

// Spline, FFT, spectrum drawing, preview image and export file; the sound
// goes to SDL's dummy driver.
void PlayPreview_EndToEnd(benchmark::State& state)
{
    TForm1 form;
    for (int i = 0; i < 256; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(i * 2, (i * 37) % 257), QPointF(), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Image1, &press);
    }
    for (auto _ : state) form.PlayPreview();
}
BENCHMARK(PlayPreview_EndToEnd)->Unit(benchmark::kMicrosecond);

// 10,000 steps, each a stroke that changed every sample: the heap the
// history holds afterwards (goal: under 8 MiB).
void History_TenThousandWholeWaveformSteps(benchmark::State& state)
{
    std::int16_t wave[256] = {};
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto history = std::make_unique<TWaveHistory>(wave);
        for (int k = 1; k <= 10000; ++k) {
            for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::int16_t>((i + k) % 256 - 128);
            wave[0] = static_cast<std::int16_t>(k % 200 - 100);
            history->Record(wave);
        }
        const double bytes = static_cast<double>(mallinfo2().uordblks - before);
        state.counters["MiB"] = bytes / (1024.0 * 1024.0);
        state.counters["steps"] = static_cast<double>(history->UndoSteps());
        benchmark::DoNotOptimize(history);
    }
}
BENCHMARK(History_TenThousandWholeWaveformSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

// Ctrl+Z and Ctrl+Y in turn, through Qt's shortcut handling to the redrawn
// view (goal: under 0.3 ms each).
void UndoRedo_EndToEnd(benchmark::State& state)
{
    TForm1 form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) state.SkipWithError("the window never became active");
    for (int i = 0; i < 200; ++i) {
        QTest::mouseClick(form.Image1, Qt::LeftButton, {}, QPoint(i * 2 + 1, (i * 37) % 257));
    }
    int n = 0;
    for (auto _ : state) QTest::keyClick(form.ScrollBar2, n++ % 2 ? Qt::Key_Y : Qt::Key_Z, Qt::ControlModifier);
}
BENCHMARK(UndoRedo_EndToEnd)->Unit(benchmark::kMicrosecond);

// Each effect from its menu command (one undo step) to the redrawn view, on a
// waveform it changes every time (goal: under 0.3 ms).
void Effect_EndToEnd(benchmark::State& state)
{
    TForm1 form;
    const auto effect = static_cast<effects::TEffect>(state.range(0));
    QAction* item = nullptr;
    for (QAction* top : form.Commands().MenuBar()->Bar()->actions())
        for (QAction* a : top->menu()->actions())
            if (a->menu())
                for (QAction* inner : a->menu()->actions())
                    if (inner->text().contains(EffectItem(effect))) item = inner;
    if (!item) state.SkipWithError("no menu item");
    std::int16_t start[256];
    for (int i = 0; i < 256; ++i) start[i] = static_cast<std::int16_t>((i * 37) % 200 - 80);  // off centre, below full scale
    TForm1Probe::Set(form, start);
    for (auto _ : state) {
        state.PauseTiming();
        TForm1Probe::Set(form, start);  // so that every run changes something
        state.ResumeTiming();
        item->trigger();
    }
    state.SetLabel(effects::NameOf(effect));
}
BENCHMARK(Effect_EndToEnd)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

// Drawing on the spectrum strip: one pointer move, from the Qt event to the
// redrawn strip and view, over bars of a rich waveform (goal: under 2 ms).
void StripMove_EndToEnd(benchmark::State& state)
{
    TForm1 form;
    std::int16_t rich[256];
    for (int i = 0; i < 256; ++i) rich[i] = static_cast<std::int16_t>((i * 37) % 120 - 60);
    TForm1Probe::Set(form, rich);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(11, 40), QPointF(11, 40), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(form.Image2, &press);
    int n = 0;
    for (auto _ : state) {
        const QPointF at(8 * (n % 64) + 3, 30 + n % 40);
        ++n;
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(form.Image2, &move);
    }
}
BENCHMARK(StripMove_EndToEnd)->Unit(benchmark::kMicrosecond);

// The same over bars the strip does not show: each move on an untouched sine,
// so the harmonics under the pointer take the phase of the smallest peak
// (goal: under 2 ms).
void StripMove_HiddenBars(benchmark::State& state)
{
    TForm1 form;
    std::int16_t sine[256];
    for (int i = 0; i < 256; ++i) sine[i] = static_cast<std::int16_t>(std::lround(100 * std::sin(2 * M_PI * i / 256)));
    TForm1Probe::Set(form, sine);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(11, 40), QPointF(11, 40), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(form.Image2, &press);
    int n = 0;
    for (auto _ : state) {
        TForm1Probe::Set(form, sine);
        const QPointF at(8 * (1 + n % 63) + 3, 36 + n % 40);
        ++n;
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(form.Image2, &move);
    }
}
BENCHMARK(StripMove_HiddenBars)->Unit(benchmark::kMicrosecond);

// Typing and taking back one character of a sum of harmonics: each
// keystroke parses, evaluates, and redraws the view and the strip.
void Formula_KeystrokeToRedrawnViewAndStrip(benchmark::State& state)
{
    TForm1 form;
    form.show();
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TFormulaDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            state.SkipWithError("no formula dialog");
            return;
        }
        QLineEdit* line = dialog->Line()->lineEdit();
        line->setText("sin(x) + sin(2*x)/2 + sin(3*x)/3 + sin(4*x)/4 + sin(5*x)/5 + saw(6*x)/6");
        bool typed = false;
        for (auto _ : state) {
            QTest::keyClick(line, typed ? Qt::Key_Backspace : Qt::Key_7);
            typed = !typed;
        }
        dialog->reject();
    });
    MenuItem(form, "数式")->trigger();
}
BENCHMARK(Formula_KeystrokeToRedrawnViewAndStrip)->Unit(benchmark::kMicrosecond);

void Bank_OpenAndDraw256Frames(benchmark::State& state)
{
    TForm1 form;
    QTemporaryDir dir;
    const std::string path = dir.filePath("full.vrb").toStdString();
    bank::TFrames frames(256);
    for (std::size_t k = 0; k < frames.size(); ++k)
        for (std::size_t i = 0; i < 256; ++i) frames[k][i] = static_cast<std::int16_t>((i * (k + 1)) % 256 - 128);
    bank::Save(path, frames);
    for (auto _ : state) {
        form.Bank().OpenFile(QString::fromStdString(path));
        benchmark::DoNotOptimize(form.Bank().Frames()->grab());  // every frame, not only those in view
    }
    form.Bank().hide();
}
BENCHMARK(Bank_OpenAndDraw256Frames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    UsePrivateStateHome();  // the windows' recovery copies stay out of the user's state folder
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
