// The undo history of the one waveform: whole states of 256 samples, one per
// step, in memory only. It also remembers the state last made clean (New,
// open, save), so that "modified" can be told by comparing states.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

class TWaveHistory {
public:
    static constexpr std::size_t kDefaultSteps = 10000;
    // Every sample fits a signed byte; a state is 256 bytes.
    using TState = std::array<std::int8_t, 256>;

    // Starts with `wave` as the only state, which is also the clean one.
    // Keeps at most `maxSteps` steps; the oldest go first.
    explicit TWaveHistory(const std::int16_t* wave, std::size_t maxSteps = kDefaultSteps);
    // A history as it was kept: its states oldest first (at least one, at
    // most maxSteps + 1), the position of the current one and the clean state.
    TWaveHistory(std::deque<TState> states, std::size_t current, const TState& clean,
                 std::size_t maxSteps = kDefaultSteps);

    // Makes `wave` a step of its own when it differs from the current state,
    // dropping whatever could have been redone. True when a step was made.
    bool Record(const std::int16_t* wave);

    // Writes the previous (next) state into `wave`; false, leaving it alone,
    // when there is none. Call Record first so that pending edits count.
    bool Undo(std::int16_t* wave);
    bool Redo(std::int16_t* wave);

    // `wave` is now what the last New, open or save holds.
    void MarkClean(const std::int16_t* wave);
    bool IsClean(const std::int16_t* wave) const;

    std::size_t UndoSteps() const { return FCurrent; }
    std::size_t RedoSteps() const { return FStates.size() - 1 - FCurrent; }

    // What a copy of the history keeps.
    const std::deque<TState>& States() const { return FStates; }
    std::size_t Current() const { return FCurrent; }
    const TState& Clean() const { return FClean; }
    std::size_t MaxSteps() const { return FMaxSteps; }
    // The current state differs from the clean one: there is unsaved work.
    bool Dirty() const { return FStates[FCurrent] != FClean; }

    static TState StateOf(const std::int16_t* wave);
    static void Restore(const TState& state, std::int16_t* wave);

private:

    std::deque<TState> FStates;  // chunked: no doubling spikes as it grows
    std::size_t FCurrent = 0;    // index of the state the waveform is in
    std::size_t FMaxSteps;
    TState FClean;
};
