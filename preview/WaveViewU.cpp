/*
 * Paints the wave view and maps pointer positions back to sample indices and values. Every picture
 * starts from Clear's white strip and red centre line, and Bars then draws the 128 samples from P,
 * so the wave must hold sample P + 127. The grid variant puts its lines between those two steps,
 * so the bars cover the lines.
 */
#include "WaveViewU.h"

#include <algorithm>

namespace waveview {

void Clear(TCanvas& canvas)
{
    canvas.Brush.Color = clWhite;
    canvas.FillRect({0, 0, 512, 255});
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clRed;
    canvas.MoveTo(0, 127);
    canvas.LineTo(512, 127);
}

namespace {
void Bars(TCanvas& canvas, const std::int16_t* wave, int P)
{
    canvas.Brush.Color = clBlue;
    for (int c = 0; c < kColumns; ++c) {
        const int v = wave[P + c];
        const int left = 4 * c, right = 4 * c + 4;
        if (v < 0)
            canvas.FillRect({left, 127, right, 127 - v});
        else if (v > 0)
            canvas.FillRect({left, 128, right, 127 - v});
    }
}
}  // namespace

void Draw(TCanvas& canvas, const std::int16_t* wave, int P)
{
    Clear(canvas);
    Bars(canvas, wave, P);
}

void DrawWithGrid(TCanvas& canvas, const std::int16_t* wave, int P, int step)
{
    Clear(canvas);
    canvas.Pen.Width = 1;
    canvas.Pen.Color = kGridColor;
    for (int c = 0; c < kColumns; ++c)
        if ((P + c) % 16 == 0) {
            canvas.MoveTo(4 * c, 0);
            canvas.LineTo(4 * c, 255);
        }
    // A step of zero or less is taken as 1, so the loop always ends.
    for (int v = -128; v <= 127; v += std::max(step, 1))
        if (v != 0) {
            canvas.MoveTo(0, 127 - v);
            canvas.LineTo(512, 127 - v);
        }
    // The sample lines crossed the centre line: it is drawn again, whole.
    canvas.Pen.Color = clRed;
    canvas.MoveTo(0, 127);
    canvas.LineTo(512, 127);
    Bars(canvas, wave, P);
}

int IndexAt(int X, int P, bool limitX)
{
    long long x = X;  // wide, so no pointer position can overflow
    if (limitX) x = std::max(std::min(x, 512LL), 0LL);
    const long long column = (x - 1) / 4;  // C++ division truncates toward zero
    return static_cast<int>(std::max(std::min(column + P, kSamples - 1LL), 0LL));
}

int ValueAt(int Y) { return static_cast<int>(std::max(std::min(127LL - Y, 127LL), -128LL)); }

}  // namespace waveview
