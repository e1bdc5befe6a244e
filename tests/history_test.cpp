#include "wave/WaveHistoryU.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// A script of steps on sample 0 (the rest stays 0): "rN" sets it to N and
// records, "sN" sets it without recording, "u" undo, "y" redo, "c" clean.
struct Case {
    const char* script;
    int value;          // sample 0 afterwards
    bool clean;
    std::size_t undos, redos;
    std::size_t maxSteps = TWaveHistory::kDefaultSteps;
};

const Case kCases[] = {
    {"", 0, true, 0, 0},
    {"r5 r7 u", 5, false, 1, 1},
    {"r5 r7 u u", 0, true, 0, 2},
    {"r5 r7 u u u", 0, true, 0, 2},            // nothing left to undo
    {"r5 r7 u u y y y", 7, false, 2, 0},       // nothing left to redo
    {"r5 r7 u r9", 9, false, 2, 0},            // a change drops the redo
    {"r5 r5", 5, false, 1, 0},                 // the same state is no step
    {"r5 c r7 u", 5, true, 1, 1},              // clean by state...
    {"r5 c r0", 0, false, 2, 0},               // ...not by position
    {"r5 c r7 r5", 5, true, 3, 0},             // the clean state reached again
    {"r5 r7 u c y", 7, false, 2, 0},
    {"s4 u", 4, false, 0, 0},                  // unrecorded edits are the caller's to record
    {"r-128 r127 u", -128, false, 1, 1},
    {"r1 r2 r3 r4 u u u u", 1, false, 0, 3, 3},  // only the newest three steps are kept
};

TEST(WaveHistory, Scripts)
{
    for (const Case& c : kCases) {
        std::int16_t wave[256] = {};
        TWaveHistory history(wave, c.maxSteps);
        std::istringstream in(c.script);
        for (std::string op; in >> op;) {
            switch (op[0]) {
            case 'r': wave[0] = static_cast<std::int16_t>(std::stoi(op.substr(1))); history.Record(wave); break;
            case 's': wave[0] = static_cast<std::int16_t>(std::stoi(op.substr(1))); break;
            case 'u': history.Undo(wave); break;
            case 'y': history.Redo(wave); break;
            case 'c': history.MarkClean(wave); break;
            }
        }
        EXPECT_EQ(wave[0], c.value) << c.script;
        EXPECT_EQ(history.IsClean(wave), c.clean) << c.script;
        EXPECT_EQ(history.UndoSteps(), c.undos) << c.script;
        EXPECT_EQ(history.RedoSteps(), c.redos) << c.script;
    }
}

TEST(WaveHistory, WholeWaveformsComeBackAndTenThousandStepsAreKept)
{
    std::int16_t wave[256];
    auto fill = [&](int k) {
        for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::int16_t>((i * 7 + k) % 256 - 128);
        wave[255] = static_cast<std::int16_t>(k / 256 - 128);  // makes every k a new state
    };
    fill(0);
    TWaveHistory history(wave);
    for (int k = 1; k <= 10000; ++k) {
        fill(k);
        ASSERT_TRUE(history.Record(wave));
    }
    for (int k = 9999; k >= 0; --k) {
        ASSERT_TRUE(history.Undo(wave));
        std::int16_t expected[256];
        std::copy(std::begin(wave), std::end(wave), expected);
        fill(k);
        ASSERT_TRUE(std::equal(std::begin(wave), std::end(wave), expected)) << "step " << k;
    }
    EXPECT_FALSE(history.Undo(wave));
    EXPECT_TRUE(history.IsClean(wave));
    EXPECT_EQ(history.RedoSteps(), 10000u);
}

}  // namespace
