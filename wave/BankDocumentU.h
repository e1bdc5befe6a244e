// A bank of waveforms as the bank window edits it: its frames (1 to 256, each
// 256 samples of -128 .. 127 as the editor holds them), which of them are
// key frames, the selected range, and the bank's own undo and redo, each
// command one step. It also remembers the state last made clean (new, open,
// save), so that unsaved work is told by comparing states, as the editor's
// history does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class TBankDocument {
public:
    static constexpr int kMaxFrames = 256;
    static constexpr std::size_t kMaxSteps = 500;  // a full bank is 64 KiB a step
    using TFrame = std::array<std::int16_t, 256>;

    struct TState {
        std::vector<TFrame> frames;
        std::vector<bool> keys;  // one per frame
        bool operator==(const TState&) const = default;
    };

    // A new bank: one frame of zeros, no key, clean.
    TBankDocument();

    // ---- reading ----
    const std::vector<TFrame>& Frames() const { return FNow.frames; }
    int Count() const { return static_cast<int>(FNow.frames.size()); }
    const TFrame& Frame(int k) const { return FNow.frames[static_cast<std::size_t>(k)]; }
    bool IsKey(int k) const { return FNow.keys[static_cast<std::size_t>(k)]; }
    // The selection: the frame clicked last, and the range from the anchor.
    int Selected() const { return FSelected; }
    int First() const { return std::min(FAnchor, FSelected); }
    int Last() const { return std::max(FAnchor, FSelected); }
    bool Dirty() const { return !(FNow == FClean); }

    // ---- the selection (no step) ----
    void Select(int k);    // one frame
    void SelectTo(int k);  // the range from the anchor to k

    // ---- commands: one undo step each; false when nothing changed ----
    bool Store(const TFrame& frame);  // into the selected frame
    bool Insert();                    // a copy of the selected frame after it; not beyond kMaxFrames
    bool Delete();                    // the selected range; never the last frame
    bool Move(int by);                // the selected range, by one frame left (-1) or right (+1)
    bool MoveTo(int from, int to);    // one frame dragged to another place
    bool ToggleKey();                 // on the selected frame
    // `change` on each frame of the selected range; true when it changed any.
    bool ApplyToRange(const std::function<bool(TFrame&)>& change);
    // Every frame strictly between two neighbouring keys, from `make(a, b,
    // ia, ib, k)`; false when fewer than two keys or nothing changed.
    using TMaker = std::function<TFrame(const TFrame& a, const TFrame& b, int ia, int ib, int k)>;
    bool FillBetweenKeys(const TMaker& make);

    // A whole bank at once (opened, imported): no step, and it is clean when
    // `clean`; the history starts again from it.
    void Reset(std::vector<TFrame> frames, bool clean);
    void MarkClean() { FClean = FNow; }

    bool Undo();
    bool Redo();
    std::size_t UndoSteps() const { return FUndo.size(); }
    std::size_t RedoSteps() const { return FRedo.size(); }

    // What the recovery copy keeps: the state, the clean state, and the steps.
    const TState& Now() const { return FNow; }
    const TState& Clean() const { return FClean; }
    const std::deque<TState>& UndoStates() const { return FUndo; }
    const std::deque<TState>& RedoStates() const { return FRedo; }
    // Back as it was kept; false, changing nothing, for states that cannot be
    // a bank's (no frame, more than kMaxFrames, keys not one per frame).
    bool Restore(TState now, TState clean, std::deque<TState> undo, std::deque<TState> redo, int selected);
    static bool Valid(const TState& s);

private:
    void Step(TState next);
    void Clamp();

    TState FNow, FClean;
    std::deque<TState> FUndo, FRedo;  // oldest first; the newest at the back
    int FSelected = 0, FAnchor = 0;
};
