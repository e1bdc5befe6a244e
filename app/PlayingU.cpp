#include "PlayingU.h"

#include "PianoKeysU.h"
#include "instrument/KeyboardLayoutU.h"
#include "instrument/MidiInputU.h"
#include "platform/Application.h"
#include "platform/SoundService.h"
#include "preview/PreviewU.h"

#include <algorithm>
#include <iterator>

namespace {
const char* const kLooping = "ループ再生中";
}

TPlaying::TPlaying(QWidget* window, TWaveAccess access, std::function<std::int32_t()> volume)
    : FWindow(window), FAccess(std::move(access)), FVolume(std::move(volume))
{
    FPianoKeys = new TPianoKeys(window, [this](int note, bool on) { Application->Guard([&] { PlayNote(note, on); }); });
}

TPlaying::~TPlaying() { End(); }

void TPlaying::End()
{
    // Nothing of the window may reach this any more: the keys' filter would
    // release held notes into it while the window goes.
    delete FPianoKeys;
    FPianoKeys = nullptr;
    if (FNoteTimer) FNoteTimer->stop();
    if (FMidiWatch) FMidiWatch->stop();
    StopLoop();
    FMidi.reset();  // its thread posts no more
    if (FInstrument) SoundService().SetMixer(nullptr, nullptr);
    FInstrument.reset();
}

// ---- the loop ----

void TPlaying::ToggleLoop()
{
    if (FLoop.Playing()) {
        StopLoop();
        return;
    }
    FLoop.Start(FSpline, FAccess.Samples(), FVolume());
    FAccess.Say(kLooping);
}

void TPlaying::StopLoop()
{
    if (!FLoop.Playing()) return;
    FLoop.Stop();
    FAccess.Say("");
}

void TPlaying::Follow()
{
    FLoop.Follow(FSpline, FAccess.Samples(), FVolume());
    FollowInstrument();
}

// ---- the instrument ----

void TPlaying::FollowInstrument()
{
    const std::int16_t* wave = FAccess.Samples();
    const std::int32_t volume = FVolume();
    if (!FInstrument || (FInstrumentVolume == volume && std::equal(wave, wave + 256, FInstrumentWave))) return;
    std::int32_t sound[preview::kSoundValues];
    preview::InterpolateWave(FSpline, wave, sound);
    std::copy(wave, wave + 256, FInstrumentWave);
    FInstrumentVolume = volume;
    FInstrument->SetPeriod(sound, volume);  // heard from each voice's next period
}

void TPlaying::EnsureInstrument()
{
    if (FInstrument) return;
    FInstrument = std::make_unique<TInstrument>(&FMidiInbox);
    FollowInstrument();
    FInstrument->WaitForTables();
    SoundService().SetMixer([](void* i, float* out, int n) { static_cast<TInstrument*>(i)->Render(out, n); },
                            FInstrument.get());
    FAudible = SoundService().OpenForMixing();  // without a device the notes are silent; all else goes on
    FNoteTimer = new QTimer(FWindow);
    FNoteTimer->setInterval(50);
    QObject::connect(FNoteTimer, &QTimer::timeout, FWindow, [this] { NoteShown(); });
}

void TPlaying::PlayNote(int Note, bool On)
{
    if (!FInstrument && !On) return;
    EnsureInstrument();
    TNoteEvent e;
    e.kind = On ? TNoteEvent::NoteOn : TNoteEvent::NoteOff;
    e.note = static_cast<std::uint8_t>(Note);
    e.velocity = 127;
    FInstrument->Post(TInstrument::Keyboard, e);  // a full queue releases every note
    if (On) ShowNote(Note);
}

void TPlaying::ShowNote(int Note)
{
    if (!FShowingNote) FPanel2Before = FAccess.Said();
    FShowingNote = true;
    FSilentTicks = 0;
    FWaitedTicks = 0;
    FAccess.Say(QString("%1 %2 Hz")
                    .arg(QString::fromStdString(keyboard_layout::NoteName(Note)))
                    .arg(TInstrument::Frequency(Note), 0, 'f', 1));
    FNoteTimer->start();
}

void TPlaying::NoteShown()
{
    // Twice silent in a row, once every note posted has reached the audio
    // thread: however slow the device, a note just posted is named until it
    // has had its chance to sound.
    // A device that stopped taking anything is waited for two seconds at most.
    const bool waiting = FAudible && FInstrument->Waiting() && ++FWaitedTicks < 40;
    if (waiting || FInstrument->Sounding() > 0) {
        FSilentTicks = 0;
        return;
    }
    if (++FSilentTicks < 2) return;
    FNoteTimer->stop();
    FShowingNote = false;
    const QString loop = kLooping;
    FAccess.Say(FLoop.Playing() ? loop : FPanel2Before == loop ? QString() : FPanel2Before);
}

// ---- the keys' octave ----

void TPlaying::OctaveUp()
{
    if (!FPianoKeys) return;
    FPianoKeys->OctaveUp();
    ShowOctave();
}

void TPlaying::OctaveDown()
{
    if (!FPianoKeys) return;
    FPianoKeys->OctaveDown();
    ShowOctave();
}

void TPlaying::ShowIn(QAction* octaveItem, QMenu* midiMenu)
{
    FOctaveItem = octaveItem;
    FOctaveItem->setEnabled(false);  // says where the keys play; nothing to run
    ShowOctave();
    if (auto* menu = qobject_cast<QMenu*>(octaveItem->parent()))
        QObject::connect(menu, &QMenu::aboutToShow, FWindow, [this] { ShowOctave(); });
    FMidiMenu = midiMenu;
    QObject::connect(FMidiMenu, &QMenu::aboutToShow, FWindow, [this] { FillMidiMenu(); });
}

void TPlaying::ShowOctave()
{
    if (!FOctaveItem || !FPianoKeys) return;
    const int z = FPianoKeys->ZNote();
    // By the labels of the user's layout, read again each time the menu opens.
    FOctaveItem->setText(QString("鍵盤: %1 = %4、%2 = %5、%3 = %6")
                             .arg(TPianoKeys::Label('Z'), TPianoKeys::Label('Q'), TPianoKeys::Label('I'))
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z)))
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z + 12)))
                             .arg(QString::fromStdString(keyboard_layout::NoteName(z + 24))));
}

// ---- MIDI ----

void TPlaying::StartMidi()
{
    // On RtMidi's thread (JACK's real-time one under JACK): only into the
    // inbox, which never locks or allocates. The window looks for new notes
    // on its own timer, starts the instrument for the first and names the last.
    FMidi.reset();  // the old port's thread ends before the new one's starts: one thread feeds the inbox
    FMidi = std::make_unique<TMidiInput>([this](const TNoteEvent& e) { FMidiInbox.Post(e); });
    if (FMidiWatch || !FMidi->Open()) return;  // without a MIDI system nothing is looked for
    FMidiWatch = new QTimer(FWindow);
    FMidiWatch->setInterval(50);
    QObject::connect(FMidiWatch, &QTimer::timeout, FWindow, [this] { Application->Guard([&] { WatchMidi(); }); });
    FMidiWatch->start();
}

void TPlaying::WatchMidi()
{
    const std::uint64_t notes = FMidiInbox.NotesOn();
    if (notes == FMidiNotesSeen) return;
    FMidiNotesSeen = notes;
    EnsureInstrument();  // the notes so far wait in the inbox, in their order
    ShowNote(FMidiInbox.LastNote());
}

void TPlaying::FillMidiMenu()
{
    FMidiMenu->clear();
    const auto sources = FMidi ? FMidi->Sources() : std::vector<std::string>();
    if (!FMidi || !FMidi->Open()) {
        FMidiMenu->addAction("MIDIシステムがありません")->setEnabled(false);
        return;
    }
    if (sources.empty()) FMidiMenu->addAction("入力元がありません")->setEnabled(false);
    for (std::size_t i = 0; i < sources.size(); ++i) {
        QAction* a = FMidiMenu->addAction(QString::fromStdString(sources[i]));
        a->setCheckable(true);
        a->setChecked(sources[i] == FMidi->Connected());
        QObject::connect(a, &QAction::triggered, FWindow, [this, i] { FMidi->Connect(i); });
    }
}
