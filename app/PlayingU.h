// The waveform heard while it is drawn: the loop audition (key L), and the
// waveform as an instrument, played from the computer keyboard (the piano
// keys) or a MIDI keyboard. Both follow every change of the waveform and the
// volume from their next period on. Panel 2 says that the loop plays, and
// names the last note while any sounds.
#pragma once

#include "WaveAccessU.h"
#include "dsp/SplineU.h"
#include "instrument/InstrumentU.h"
#include "preview/LoopAuditionU.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class TPianoKeys;
class TMidiInput;

class TPlaying {
public:
    // `volume` reads the preview's volume (0 .. 100).
    TPlaying(QWidget* window, TWaveAccess access, std::function<std::int32_t()> volume);
    ~TPlaying();

    // The waveform or the volume changed: the loop and the instrument hear it.
    void Follow();

    void ToggleLoop();
    void StopLoop();
    bool Looping() const { return FLoop.Playing(); }

    // A note on or off (MIDI numbers), at velocity 127, from the computer
    // keyboard. The instrument starts with the first note; until then
    // nothing of it runs.
    void PlayNote(int Note, bool On);
    TInstrument* Instrument() const { return FInstrument.get(); }
    TPianoKeys* PianoKeys() const { return FPianoKeys; }
    void OctaveUp();
    void OctaveDown();
    // Opens the MIDI input port "MORLIX" (the program does at start); notes
    // from it play as the keyboard's do, on every channel.
    void StartMidi();
    TMidiInput* MidiInput() const { return FMidi.get(); }
    // The Play menu's item that says where the keys play, and its MIDI
    // input menu, filled each time it opens.
    void ShowIn(QAction* octaveItem, QMenu* midiMenu);

    // The window closes: nothing plays or posts any more.
    void End();

private:
    void FollowInstrument();
    void EnsureInstrument();
    void ShowNote(int Note);
    // Panel 2 names the last note while any sounds, then shows what it had.
    void NoteShown();
    void ShowOctave();
    void FillMidiMenu();
    void WatchMidi();

    QWidget* FWindow;
    TWaveAccess FAccess;
    std::function<std::int32_t()> FVolume;
    TSpline FSpline;
    TLoopAudition FLoop;
    TNoteInbox FMidiInbox;  // fed by the MIDI thread alone, from before the instrument starts
    std::unique_ptr<TInstrument> FInstrument;
    std::int16_t FInstrumentWave[256] = {};  // what the tables were made of
    std::int32_t FInstrumentVolume = -1;
    TPianoKeys* FPianoKeys = nullptr;
    QAction* FOctaveItem = nullptr;
    QTimer* FNoteTimer = nullptr;
    std::unique_ptr<TMidiInput> FMidi;
    QTimer* FMidiWatch = nullptr;  // the window looks for new MIDI notes
    std::uint64_t FMidiNotesSeen = 0;
    bool FAudible = false;                    // the device plays what the instrument renders
    QMenu* FMidiMenu = nullptr;
    bool FShowingNote = false;
    QString FPanel2Before;
    int FSilentTicks = 0;
    int FWaitedTicks = 0;  // for the audio thread to take what was posted
};
