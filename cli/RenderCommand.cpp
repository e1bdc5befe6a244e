/*
 * Draws either the wave view or the spectrum strip of one VRF file. Each goes onto a white Qt
 * image of the window's size through TCanvas and is saved as a PNG. SavePng encodes the image in
 * memory and hands the bytes to an atomic file write inside Write.
 */
#include "CliCommon.h"

#include "preview/SpectrumViewU.h"
#include "preview/WaveViewU.h"
#include "dsp/fftU.h"
#include "platform/Canvas.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QImage>

namespace cli {
namespace {

// A picture of the window's size that starts white, as the window's do.
QImage WhitePicture(int width, int height)
{
    // RGB32 stores no alpha, so the PNG is opaque.
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

bool SavePng(const QImage& img, const fs::path& out)
{
    // The image is encoded into memory first, so a failed encoding throws before any file is
    // created.
    return Write(out, [&](const std::string& path) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!img.save(&buffer, "PNG")) throw Exception("PNG encoding failed");
        WriteFileAtomically(path, png.constData(), static_cast<std::size_t>(png.size()));
    });
}

int Run(const Args& a)
{
    if (a.inputs.size() != 1) throw UsageError{"render takes one IN.vrf"};
    const bool view = a.options.count("--view"), strip = a.options.count("--spectrum");
    // Exactly one of the two must be given: both or neither is a usage error.
    if (view == strip) throw UsageError{"render takes --view OUT.png or --spectrum OUT.png"};
    if (strip && a.options.count("--scroll")) throw UsageError{"--scroll goes with --view"};
    // Defaults to 0 and is kept within 0..waveview::kMaxScroll. It only matters for --view.
    const int scroll = Number(a, "--scroll", 0, 0, waveview::kMaxScroll);
    const fs::path out = a.options.at(view ? "--view" : "--spectrum");
    // The output is compared with the input by file identity rather than by spelling, so another
    // path to the same file is also refused.
    if (IsOneOf(out, FileIdsOf(a.inputs))) throw UsageError{"refusing to write over the input " + out.string()};
    const auto wave = LoadVrf(a.inputs[0]);
    if (!wave) return kRefused;
    if (view) {
        // 513 x 257, the wave view's size.
        QImage img = WhitePicture(513, 257);
        TCanvas canvas(img);
        waveview::Draw(canvas, wave->data(), scroll);
        return SavePng(img, out) ? kOk : kRefused;
    }
    // The spectrum is drawn from the previewed sound, not from the raw samples.
    const auto p = Preview(*wave);
    auto fft = std::make_unique<TFFT>();
    // 513 x 97, the strip's size.
    QImage img = WhitePicture(513, 97);
    TCanvas canvas(img);
    spectrumview::Draw(canvas, *fft, p->sound, true);
    return SavePng(img, out) ? kOk : kRefused;
}

}  // namespace

extern const TCommand kRender = {
    "render",
    "render    IN.vrf --view OUT.png [--scroll P] | --spectrum OUT.png",
    "usage: morlix-cli render IN.vrf --view OUT.png [--scroll P]\n"
    "       morlix-cli render IN.vrf --spectrum OUT.png\n"
    "Draws the wave view (513 x 257, scroll position P 0..128) or the spectrum strip (513 x 97) as a PNG.\n",
    {"--view", "--spectrum", "--scroll"},
    {},
    Run,
};

}  // namespace cli
