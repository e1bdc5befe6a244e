/*
 * Each tool that changes the waveform builds a full 256-sample copy in a local buffer and hands it
 * to Replace only when it succeeded. A failed effect, a refused recording, rejected text or an
 * unusable clipboard therefore leaves the waveform and its unsaved mark alone. Copy puts three
 * forms of the same wave on the clipboard at once: text, the preview export file and VRF bytes.
 * Paste tries them in the order VRF, audio, text. The synth export only reads the samples.
 */
#include "WaveToolsU.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "preview/PreviewU.h"
#include "wave/ClipboardU.h"
#include "wave/CycleExtractU.h"
#include "wave/SampleTextU.h"
#include "wave/SynthExportU.h"
#include "wave/VrfFileU.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <array>

TWaveTools::TWaveTools(TWaveAccess access) : FAccess(std::move(access)) {}

void TWaveTools::RunEffect(effects::TEffect Effect)
{
    std::int16_t wave[256];
    std::copy(FAccess.Samples(), FAccess.Samples() + 256, wave);
    // Apply works on the copy; when it returns false nothing is replaced.
    if (effects::Apply(Effect, wave)) FAccess.Replace(wave);
}

// No question: undo brings the old waveform back.
void TWaveTools::RunShape(shapes::TShape Shape)
{
    std::int16_t wave[256];
    shapes::Generate(Shape, 127, 0.5, 1, wave);
    FAccess.Replace(wave);
}

void TWaveTools::ExtractFromRecording()
{
    QStringList patterns;
    // An extension list of wav and aiff, for example, gives "*.wav *.aiff" as the first filter's
    // patterns.
    for (const std::string& ext : extract::ReadableExtensions()) patterns << "*." + QString::fromStdString(ext);
    FRecordingDialog.Filter = "録音ファイル|" + patterns.join(' ') + "|すべてのファイル|*";
    FRecordingDialog.Title = "録音から１周期を切り出す -MORLIX-";
    if (!FRecordingDialog.Execute()) return;
    extract::TCycle cycle;
    try {
        // Only TRefused is reported here; any other exception leaves the method with the waveform
        // unchanged.
        cycle = extract::ExtractCycle(FRecordingDialog.FileName.toStdString(), {});
    } catch (const extract::TRefused& e) {
        Application->MessageBox(FRecordingDialog.FileName + ": " + QString::fromUtf8(e.what()), "");
        return;
    }
    FAccess.Replace(cycle.wave);
}

void TWaveTools::EditSampleValues()
{
    QString text = QString::fromStdString(sampletext::Format(FAccess.Samples()));
    // Cancel ends the loop with nothing changed; each rejected parse reopens the editor.
    while (Application->UI().EditText("サンプル値 -MORLIX-", text)) {
        std::int16_t wave[256];
        // An empty reason means the parse succeeded and wave is filled.
        const std::string why = sampletext::Parse(text.toStdString(), wave);
        if (why.empty()) {
            // Without a snap function the values stay as parsed; with one, each goes through the
            // same snapping the pen uses.
            if (FSnap)
                for (std::int16_t& v : wave) v = static_cast<std::int16_t>(FSnap(v));
            FAccess.Replace(wave);
            return;
        }
        // The text stays as typed, to be mended.
        Application->MessageBox(QString::fromStdString(why), "");
    }
}

void TWaveTools::Copy()
{
    const std::int16_t* wave = FAccess.Samples();
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(clipboard::Text(wave)));
    const auto wav = preview::ExportFile(FSpline, wave);
    // Only the first of kWaveTypes is offered here, although Paste accepts any of them.
    data->setData(clipboard::kWaveTypes[0], QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size())));
    const auto vrf = vrf::Encode(wave);
    data->setData(clipboard::kVrfType, QByteArray(reinterpret_cast<const char*>(vrf.data()), static_cast<qsizetype>(vrf.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

// The first form that gives a waveform wins; with none, the reason of the
// first form there was, and nothing changes.
void TWaveTools::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    std::string why;
    // Keeps only the first reason. Returning true tells the caller to stop trying.
    auto take = [&](const clipboard::TPasted& p) {
        if (!p.why.empty()) {
            if (why.empty()) why = p.why;
            return false;
        }
        FAccess.Replace(p.wave);
        return true;
    };
    auto bytes = [](const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); };
    if (data) {
        if (data->hasFormat(clipboard::kVrfType)) {
            const QByteArray b = data->data(clipboard::kVrfType);
            // A VRF that fails gives the reason reported, even when the later forms fail too.
            if (take(clipboard::FromVrf(bytes(b), static_cast<std::size_t>(b.size())))) return;
        }
        for (const char* type : clipboard::kWaveTypes)
            if (data->hasFormat(type)) {
                const QByteArray b = data->data(type);
                if (take(clipboard::FromAudio(bytes(b), static_cast<std::size_t>(b.size())))) return;
            }
        if (data->hasText() && take(clipboard::FromText(data->text().toStdString()))) return;
    }
    // A missing clipboard, or one with none of the forms, gets the general message.
    Application->MessageBox(QString::fromStdString(why.empty() ? "クリップボードに波形データがありません" : why), "");
}

const TEffectItem kEffectItems[10] = {
    {effects::TEffect::Normalize, "ノーマライズ(&N)"},
    {effects::TEffect::Invert, "上下反転(&I)"},
    {effects::TEffect::Reverse, "左右反転(&R)"},
    {effects::TEffect::RemoveDc, "直流成分の除去(&D)"},
    {effects::TEffect::Smooth, "スムージング(&S)"},
    {effects::TEffect::RotateToZero, "ゼロクロスから開始(&Z)"},
    {effects::TEffect::OctaveUp, "１オクターブ上(&O)"},
    {effects::TEffect::Quantize4, "4ビットに量子化(&4)"},
    {effects::TEffect::Quantize5, "5ビットに量子化(&5)"},
    {effects::TEffect::Quantize6, "6ビットに量子化(&6)"},
};

synth_export::TOptions SynthOptionsOf(const TUserInterface::TExportFormat& format)
{
    synth_export::TOptions o;
    // Out-of-range choices are pulled to the nearest limit: a length of 1 becomes 2, a bits index
    // of 7 becomes 3 (F32), and a rate of 0 becomes 1.
    o.length = std::clamp(format.length, 2, 65536);
    o.bits = std::array{synth_export::TBits::U8, synth_export::TBits::S16, synth_export::TBits::S24,
                        synth_export::TBits::F32}[static_cast<std::size_t>(std::clamp(format.bits, 0, 3))];
    o.rate = std::clamp(format.rate, 1, 384000);
    o.cycleMarker = format.marker;
    return o;
}

// The format chosen is kept for the rest of the run; the file is written
// whole or not at all.
void TWaveTools::ExportForSynth()
{
    // Cancelling either dialog writes nothing. The format chosen stays in FSynthFormat for the
    // next export.
    if (!Application->UI().ChooseExportFormat(FSynthFormat)) return;
    FSynthDialog.Filter = "WAVEファイル|*.wav";
    FSynthDialog.DefaultExt = "wav";
    FSynthDialog.Title = "他のシンセサイザー用に書き出す -MORLIX-";
    if (!FSynthDialog.Execute()) return;
    const auto bytes = synth_export::WaveFile(FAccess.Samples(), SynthOptionsOf(FSynthFormat));
    // A write failure is thrown to the caller.
    WriteFileAtomically(FSynthDialog.FileName.toStdString(), bytes.data(), bytes.size());
}
