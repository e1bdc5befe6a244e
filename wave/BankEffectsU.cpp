/*
 * Checks a frame range against a bank's size and runs one effect over each frame in it, returning
 * a reason or "".
 */
#include "BankEffectsU.h"

namespace bank {

std::string RangeProblem(int first, int last, int count)
{
    if (first > last) return "フレームの範囲 " + std::to_string(first) + "-" + std::to_string(last) + " が逆です";
    if (first < 0 || last >= count)
        return "フレームの範囲 " + std::to_string(first) + "-" + std::to_string(last) + " はバンクにありません（フレームは 0〜" +
               std::to_string(count - 1) + "）";
    return {};
}

std::string ApplyToRange(TFrames& frames, int first, int last, effects::TEffect effect, bool* changed)
{
    const std::string why = RangeProblem(first, last, static_cast<int>(frames.size()));
    if (!why.empty()) return why;
    bool any = false;
    // Every frame gets the effect, whatever earlier frames did; `changed` is written only after
    // the range passed.
    for (int k = first; k <= last; ++k) any = effects::Apply(effect, frames[static_cast<std::size_t>(k)].data()) || any;
    if (changed) *changed = any;
    return {};
}

}  // namespace bank
