/*
 * Keeps a deque of whole waveform states with an index to the current one. Record appends a step
 * after cutting off the redo tail, and Undo and Redo move the index and write that state back. The
 * clean state is a separate copy, compared on demand.
 */
#include "WaveHistoryU.h"

#include <algorithm>
#include <utility>

TWaveHistory::TWaveHistory(const std::int16_t* wave, std::size_t maxSteps)
    : FMaxSteps(std::max<std::size_t>(maxSteps, 1)), FClean(StateOf(wave))
{
    FStates.push_back(FClean);
}

TWaveHistory::TWaveHistory(std::deque<TState> states, std::size_t current, const TState& clean, std::size_t maxSteps)
    : FStates(std::move(states)), FCurrent(current), FMaxSteps(std::max<std::size_t>(maxSteps, 1)), FClean(clean)
{
    // With no states given, the history starts from the clean one, and current is pulled back into
    // range.
    if (FStates.empty()) FStates.push_back(FClean);
    FCurrent = std::min(FCurrent, FStates.size() - 1);
}

TWaveHistory::TState TWaveHistory::StateOf(const std::int16_t* wave)
{
    TState s;
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int8_t>(wave[i]);
    return s;
}

void TWaveHistory::Restore(const TState& state, std::int16_t* wave)
{
    for (std::size_t i = 0; i < state.size(); ++i) wave[i] = state[i];
}

bool TWaveHistory::Record(const std::int16_t* wave)
{
    const TState now = StateOf(wave);
    if (now == FStates[FCurrent]) return false;
    FStates.resize(FCurrent + 1);
    FStates.push_back(now);
    ++FCurrent;
    // For example, with maxSteps 1, [A] becomes [A, B] after B. After C it would be [A, B, C], so
    // A is dropped and current goes from 2 to 1.
    if (FStates.size() > FMaxSteps + 1) {
        FStates.pop_front();
        --FCurrent;
    }
    return true;
}

bool TWaveHistory::Undo(std::int16_t* wave)
{
    if (FCurrent == 0) return false;
    Restore(FStates[--FCurrent], wave);
    return true;
}

bool TWaveHistory::Redo(std::int16_t* wave)
{
    if (FCurrent + 1 >= FStates.size()) return false;
    Restore(FStates[++FCurrent], wave);
    return true;
}

void TWaveHistory::MarkClean(const std::int16_t* wave) { FClean = StateOf(wave); }

bool TWaveHistory::IsClean(const std::int16_t* wave) const { return StateOf(wave) == FClean; }
