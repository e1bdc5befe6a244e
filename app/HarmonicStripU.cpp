/*
 * Turns presses and drags on the spectrum strip into harmonic edits. Each event maps the pointer
 * to a bar 8 pixels wide and asks harmonic_draw to set or remove those bars on a copy of the
 * waveform. It then draws the heights harmonic_draw reports, and replaces the waveform only when
 * the copy changed.
 */
#include "HarmonicStripU.h"

#include "preview/HarmonicDrawU.h"
#include "preview/SpectrumViewU.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>

THarmonicStrip::THarmonicStrip(TImage* strip, TWaveAccess access)
    : FStrip(strip), FAccess(std::move(access)), FFFT(std::make_unique<TFFT>())
{
}

void THarmonicStrip::ShowHeightsOf(const std::int16_t* wave)
{
    const auto heights = harmonic_draw::Heights(FSpline, *FFFT, wave);
    spectrumview::DrawHeights(FStrip->Canvas(), heights.data());
}

void THarmonicStrip::MouseDown(TMouseButton Button, int X, int Y)
{
    if (Button != TMouseButton::mbLeft && Button != TMouseButton::mbRight) return;
    FDrawing = true;
    FRemoving = Button == TMouseButton::mbRight;
    FToldNoRoom = false;
    // First the bars of the waveform as it is, as a preview would draw them.
    ShowHeightsOf(FAccess.Samples());
    // X = 37 gives bar 4; points left or right of the strip clamp to the first or last bar.
    FBar = std::clamp(X / 8, 0, harmonic_draw::kBars - 1);
    Set(FBar, FBar, Y);
}

void THarmonicStrip::MouseMove(TShiftState Shift, int X, int Y)
{
    if (!FDrawing || !(Shift & (ssLeft | ssRight))) return;
    const int bar = std::clamp(X / 8, 0, harmonic_draw::kBars - 1);
    // Sets everything from the last bar to this one, so a fast drag skips no bar.
    Set(FBar, bar, Y);
    FBar = bar;
}

// The row's height is 96 - Y, within 0 .. 94.
void THarmonicStrip::Set(int FromBar, int ToBar, int Y)
{
    // Y = 10 gives 86; below the strip, Y = 120 gives -24, which clamps to 0.
    const int height = std::clamp(96 - Y, 0, harmonic_draw::kTop);
    std::map<int, std::optional<int>> asked;
    for (int bar = std::min(FromBar, ToBar); bar <= std::max(FromBar, ToBar); ++bar)
        asked[bar + 1] = FRemoving ? std::nullopt : std::optional<int>(height);
    const std::int16_t* before = FAccess.Samples();
    std::int16_t wave[256];
    std::copy(before, before + 256, wave);
    const auto result = harmonic_draw::Set(FSpline, *FFFT, wave, asked);
    if (result.limited && !FToldNoRoom) {  // once a stroke
        FToldNoRoom = true;
        FAccess.Say(QString::fromUtf8(harmonic_draw::kNoRoomText));
    }
    spectrumview::DrawHeights(FStrip->Canvas(), result.heights.data());
    if (!std::equal(std::begin(wave), std::end(wave), before)) FAccess.Replace(wave);
}
