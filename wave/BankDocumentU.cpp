/*
 * Holds a bank's current state, the state last marked clean, undo and redo deques of whole states,
 * and a selection made of an anchor and a selected frame. Each editing command copies the current
 * state, changes the copy and passes it to Step, which pushes the old state, drops the oldest past
 * kMaxSteps, empties redo and clamps the selection. Undo and Redo only move whole states between
 * the deques, so Dirty is a plain comparison with the clean state.
 */
#include "BankDocumentU.h"

#include <algorithm>
#include <utility>

TBankDocument::TBankDocument()
{
    // Frames and keys start one each, and copying into FClean makes a new bank not dirty.
    FNow.frames.assign(1, TFrame {});
    FNow.keys.assign(1, false);
    FClean = FNow;
}

bool TBankDocument::Valid(const TState& s)
{
    // Clamp and Select need at least one frame, and IsKey indexes keys by frame, so both sizes
    // must agree.
    if (s.frames.empty() || s.frames.size() > static_cast<std::size_t>(kMaxFrames) || s.keys.size() != s.frames.size())
        return false;
    for (const TFrame& f : s.frames)
        for (std::int16_t v : f)
            if (v < -128 || v > 127) return false;
    return true;
}

void TBankDocument::Clamp()
{
    // After an undo to a shorter state, a selection of 5 in a 3-frame state becomes 2.
    FSelected = std::clamp(FSelected, 0, Count() - 1);
    FAnchor = std::clamp(FAnchor, 0, Count() - 1);
}

void TBankDocument::Select(int k)
{
    FSelected = FAnchor = std::clamp(k, 0, Count() - 1);
}

// The anchor stays: with anchor 2, SelectTo(6) gives 2..6 and SelectTo(0) gives 0..2.
void TBankDocument::SelectTo(int k) { FSelected = std::clamp(k, 0, Count() - 1); }

void TBankDocument::Step(TState next)
{
    FUndo.push_back(std::move(FNow));
    // The oldest state sits at the front, so the 501st push drops it.
    if (FUndo.size() > kMaxSteps) FUndo.pop_front();
    // A new command makes the undone states unreachable.
    FRedo.clear();
    FNow = std::move(next);
    Clamp();
}

bool TBankDocument::Store(const TFrame& frame)
{
    // An equal frame makes no step, so undo does not fill with no-ops.
    if (Frame(FSelected) == frame) return false;
    TState next = FNow;
    next.frames[static_cast<std::size_t>(FSelected)] = frame;
    Step(std::move(next));
    return true;
}

bool TBankDocument::Insert()
{
    if (Count() >= kMaxFrames) return false;
    TState next = FNow;
    const auto at = static_cast<std::ptrdiff_t>(FSelected) + 1;
    // Frame reads FNow, not next, so growing next cannot disturb the copied frame.
    next.frames.insert(next.frames.begin() + at, Frame(FSelected));
    next.keys.insert(next.keys.begin() + at, false);
    Step(std::move(next));
    // Step leaves FSelected on the original, so this selects the copy: selected 3 gives a copy at
    // 4, now selected alone.
    Select(FSelected + 1);
    return true;
}

bool TBankDocument::Delete()
{
    const int first = First(), last = Last();
    // A range covering every frame is refused, so a bank keeps at least one frame.
    if (last - first + 1 >= Count()) return false;
    TState next = FNow;
    next.frames.erase(next.frames.begin() + first, next.frames.begin() + last + 1);
    next.keys.erase(next.keys.begin() + first, next.keys.begin() + last + 1);
    Step(std::move(next));
    // The frame after the range now sits at first; deleting 3..4 of 5 frames leaves 2, so 1 is
    // selected.
    Select(std::min(first, Count() - 1));
    return true;
}

bool TBankDocument::Move(int by)
{
    const int first = First(), last = Last();
    if ((by != -1 && by != 1) || first + by < 0 || last + by >= Count()) return false;
    TState next = FNow;
    // The range moves past its neighbour, which takes the place it left.
    if (by < 0) {
        // Frames ABCD with range 1..2: rotating [0, 3) to start at 1 gives BCAD.
        std::rotate(next.frames.begin() + first - 1, next.frames.begin() + first, next.frames.begin() + last + 1);
        std::rotate(next.keys.begin() + first - 1, next.keys.begin() + first, next.keys.begin() + last + 1);
    } else {
        // Frames ABCD with range 1..2: rotating [1, 4) to start at 3 gives ADBC.
        std::rotate(next.frames.begin() + first, next.frames.begin() + last + 1, next.frames.begin() + last + 2);
        std::rotate(next.keys.begin() + first, next.keys.begin() + last + 1, next.keys.begin() + last + 2);
    }
    Step(std::move(next));
    // Step clamps but does not shift, so the selection follows the range here; the bounds check
    // keeps it inside.
    FSelected += by;
    FAnchor += by;
    return true;
}

bool TBankDocument::MoveTo(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) return false;
    TState next = FNow;
    // Copied before the erase. From 1 to 3 in ABCDE: erasing gives ACDE, inserting gives ACDBE,
    // with B at 3.
    const TFrame frame = next.frames[static_cast<std::size_t>(from)];
    const bool key = next.keys[static_cast<std::size_t>(from)];
    next.frames.erase(next.frames.begin() + from);
    next.keys.erase(next.keys.begin() + from);
    next.frames.insert(next.frames.begin() + to, frame);
    next.keys.insert(next.keys.begin() + to, key);
    Step(std::move(next));
    Select(to);
    return true;
}

bool TBankDocument::ToggleKey()
{
    TState next = FNow;
    next.keys[static_cast<std::size_t>(FSelected)] = !IsKey(FSelected);
    Step(std::move(next));
    return true;
}

bool TBankDocument::ApplyToRange(const std::function<bool(TFrame&)>& change)
{
    TState next = FNow;
    bool changed = false;
    // The call comes first, so `change` runs on every frame even after one reported a change.
    for (int k = First(); k <= Last(); ++k) changed = change(next.frames[static_cast<std::size_t>(k)]) || changed;
    if (!changed || next == FNow) return false;
    Step(std::move(next));
    return true;
}

bool TBankDocument::FillBetweenKeys(const TMaker& make)
{
    std::vector<int> keys;
    for (int k = 0; k < Count(); ++k)
        if (IsKey(k)) keys.push_back(k);
    if (keys.size() < 2) return false;
    TState next = FNow;
    for (std::size_t j = 0; j + 1 < keys.size(); ++j) {
        const int ia = keys[j], ib = keys[j + 1];
        for (int k = ia + 1; k < ib; ++k)
            next.frames[static_cast<std::size_t>(k)] =
                make(Frame(ia), Frame(ib), ia, ib, k);
    }
    if (next == FNow) return false;
    Step(std::move(next));
    return true;
}

void TBankDocument::Reset(std::vector<TFrame> frames, bool clean)
{
    // Sized from frames before they are moved away.
    FNow.keys.assign(frames.size(), false);
    FNow.frames = std::move(frames);
    FUndo.clear();
    FRedo.clear();
    if (clean) FClean = FNow;
    Select(0);
}

bool TBankDocument::Undo()
{
    if (FUndo.empty()) return false;
    FRedo.push_back(std::move(FNow));
    FNow = std::move(FUndo.back());
    FUndo.pop_back();
    Clamp();
    return true;
}

bool TBankDocument::Redo()
{
    if (FRedo.empty()) return false;
    FUndo.push_back(std::move(FNow));
    FNow = std::move(FRedo.back());
    FRedo.pop_back();
    Clamp();
    return true;
}

bool TBankDocument::Restore(TState now, TState clean, std::deque<TState> undo, std::deque<TState> redo, int selected)
{
    // Every state is checked before any member changes, so a refusal leaves the document as it
    // was.
    if (!Valid(now) || !Valid(clean) || undo.size() > kMaxSteps || redo.size() > kMaxSteps) return false;
    for (const auto* list : {&undo, &redo})
        for (const TState& s : *list)
            if (!Valid(s)) return false;
    FNow = std::move(now);
    FClean = std::move(clean);
    FUndo = std::move(undo);
    FRedo = std::move(redo);
    // The kept selection is clamped to the restored frame count.
    Select(selected);
    return true;
}
