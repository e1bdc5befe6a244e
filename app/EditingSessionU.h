// The editing session of the window's waveform: its undo history with the
// clean state, and the recovery copy that keeps history and save name on
// disk while there is unsaved work, with the questions at start about
// copies a crash left behind.
#pragma once

#include "wave/RecoveryCopyU.h"
#include "wave/WaveHistoryU.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TEditingSession {
public:
    // `wave` is the window's waveform, whose history this keeps; `say`
    // writes panel 2 (once a run, when the copy cannot be written).
    TEditingSession(QObject* window, std::int16_t* wave, std::function<void(const QString&)> say);
    ~TEditingSession();

    // Closes whatever changed the waveform since the last step as a step.
    void RecordStep();
    // The waveform is what the last New, open or save holds.
    void MarkClean();
    bool Clean() const { return FHistory->IsClean(FWave); }
    // Pending edits first count as a step; true when the waveform changed.
    bool Undo();
    bool Redo();
    void SetSaveName(const std::string& name) { FRecovery->SetSaveName(name); }

    // At start, each copy no running window holds is offered, newest first:
    // Yes restores it here (or, once one is restored, in a window of its own
    // through OnRecoverElsewhere), No removes it. True when one was restored here.
    bool RecoverCopies();
    // Restores the copy at `path` without asking (the user said Yes in the
    // window that started this one). True when it was restored.
    bool RecoverFrom(const std::string& path);
    // Asked to end from outside (SIGTERM, SIGHUP): the stroke in progress
    // goes into the copy, which is kept, on disk, for the next start.
    void KeepForNextStart();
    // A normal end, whatever the answer to the question: the copy goes.
    void End();

    // The window takes a restored waveform and save name, still unsaved.
    std::function<void(const recovery::TState& state)> OnRestore;
    std::function<void(const std::string& path)> OnRecoverElsewhere;

    const TWaveHistory& History() const { return *FHistory; }
    TRecoveryCopy* Recovery() const { return FRecovery.get(); }

private:
    void Restore(const recovery::TState& state);
    void TellSetAside(TOrphanCopy& copy, const std::string& why);
    void TellRecoveryOff();

    std::int16_t* FWave;
    std::function<void(const QString&)> FSay;
    std::unique_ptr<TWaveHistory> FHistory;
    std::string FRecoveryFolder;
    std::unique_ptr<TRecoveryCopy> FRecovery;
    bool FToldRecoveryOff = false;
};
