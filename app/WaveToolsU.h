// The wave tools beyond the designed tool bar: effects, shapes, a cycle
// extracted from a recording, the samples as text, the clipboard and the
// export for other synthesizers. Each reads the waveform and replaces it
// whole; the window runs each as one undo step.
#pragma once

#include <functional>

#include "WaveAccessU.h"
#include "dsp/SplineU.h"
#include "platform/UserInterface.h"
#include "wave/SynthExportU.h"
#include "wave/WaveEffectsU.h"
#include "wave/WaveShapesU.h"

// Wave > Effects, as every menu of effects names them.
struct TEffectItem {
    effects::TEffect effect;
    const char* text;
};
extern const TEffectItem kEffectItems[10];

// "Export for another synthesizer"'s choices as the export takes them.
synth_export::TOptions SynthOptionsOf(const TUserInterface::TExportFormat& format);

class TWaveTools {
public:
    explicit TWaveTools(TWaveAccess access);

    void RunEffect(effects::TEffect Effect);
    // The very waveforms morlix-cli generate writes with its defaults.
    void RunShape(shapes::TShape Shape);
    void ExtractFromRecording();  // File > Extract a cycle…
    void EditSampleValues();      // Edit > Sample values…
    void Copy();                  // Edit > Copy: the three forms at once
    void Paste();                 // Edit > Paste: the first usable form
    void ExportForSynth();        // File > Export for another synthesizer…
    // Values typed into Sample values… as the pen would write them.
    void SnapWith(std::function<int(int)> snap) { FSnap = std::move(snap); }

private:
    TWaveAccess FAccess;
    TSpline FSpline;  // the export file's form on the clipboard
    TOpenDialog FRecordingDialog;
    TSaveDialog FSynthDialog;
    TUserInterface::TExportFormat FSynthFormat;  // kept for the session
    std::function<int(int)> FSnap;
};
