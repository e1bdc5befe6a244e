// The bank as the bank window edits it: each command one undo step, the
// selection that follows it, the limits, and unsaved work told by the state.
#include "wave/BankDocumentU.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using TFrame = TBankDocument::TFrame;

// A frame whose every sample is `v`.
TFrame Flat(int v)
{
    TFrame f;
    f.fill(static_cast<std::int16_t>(v));
    return f;
}

// The frames' first samples, which the tests make tell them apart.
std::vector<int> Order(const TBankDocument& d)
{
    // Lists each frame's first sample, so the frames' order can be compared as numbers.
    std::vector<int> v;
    for (const TFrame& f : d.Frames()) v.push_back(f[0]);
    return v;
}

// Frames 0, 10, 20, ... from stores and inserts; clean at the end.
TBankDocument Made(int n)
{
    // A new document already holds one frame of zeros, so the first `Store` only fills it. Each
    // later `Insert` adds a frame that the following `Store` fills, giving frames 0, 10, 20 and so
    // on. `MarkClean` makes the result count as saved.
    TBankDocument d;
    d.Store(Flat(0));
    for (int k = 1; k < n; ++k) {
        EXPECT_TRUE(d.Insert());
        EXPECT_TRUE(d.Store(Flat(10 * k)));
    }
    d.MarkClean();
    return d;
}

TEST(BankDocument, ANewBankIsOneFrameOfZerosAndClean)
{
    TBankDocument d;
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.Frame(0), Flat(0));
    EXPECT_FALSE(d.Dirty());
    EXPECT_FALSE(d.Store(Flat(0))) << "nothing changed: no step";
    EXPECT_EQ(d.UndoSteps(), 0u);
    EXPECT_FALSE(d.Delete()) << "never the last frame";
    EXPECT_FALSE(d.Undo());
}

// Frames 1 and 2 are selected and moved one place right: frame 30 passes in front of them, and the
// selection moves with them to 2 and 3.
TEST(BankDocument, EachCommandIsOneStepAndTheSelectionFollows)
{
    TBankDocument d = Made(5);
    d.Select(1);
    d.SelectTo(2);
    EXPECT_TRUE(d.Move(1));
    EXPECT_EQ(Order(d), (std::vector<int> {0, 30, 10, 20, 40}));
    EXPECT_EQ(d.First(), 2);
    EXPECT_EQ(d.Last(), 3);
    // From 2..3, each move left shifts the block one place: {0,10,20,30,40} with 1..2 selected,
    // then {10,20,0,30,40} with 0..1 selected.
    EXPECT_TRUE(d.Move(-1));
    EXPECT_TRUE(d.Move(-1));
    EXPECT_EQ(Order(d), (std::vector<int> {10, 20, 0, 30, 40}));
    EXPECT_FALSE(d.Move(-1)) << "already at the start";
    EXPECT_TRUE(d.Dirty());
    // Three moves were three steps, so three undos bring back the saved order, and `Dirty` turns
    // false again.
    EXPECT_TRUE(d.Undo());
    EXPECT_TRUE(d.Undo());
    EXPECT_TRUE(d.Undo());
    EXPECT_EQ(Order(d), (std::vector<int> {0, 10, 20, 30, 40}));
    EXPECT_FALSE(d.Dirty()) << "back where it was saved";
    EXPECT_TRUE(d.Redo());
    EXPECT_EQ(Order(d), (std::vector<int> {0, 30, 10, 20, 40}));

    // Frame 40 goes from place 4 to place 0, and the selection goes with it.
    EXPECT_TRUE(d.MoveTo(4, 0));
    EXPECT_EQ(Order(d), (std::vector<int> {40, 0, 30, 10, 20}));
    EXPECT_EQ(d.Selected(), 0);
    EXPECT_EQ(d.RedoSteps(), 0u) << "a new step drops what could be redone";

    // Removing places 1 to 3 of {40,0,30,10,20} leaves {40,20}; the selection lands on 1.
    d.Select(1);
    d.SelectTo(3);
    EXPECT_TRUE(d.Delete());
    EXPECT_EQ(Order(d), (std::vector<int> {40, 20}));
    EXPECT_EQ(d.Selected(), 1);
    d.Select(0);
    d.SelectTo(1);
    EXPECT_FALSE(d.Delete()) << "never every frame";

    // `ToggleKey` here acts on frame 1, where `SelectTo` ended, not on frame 0.
    EXPECT_TRUE(d.ToggleKey());
    EXPECT_FALSE(d.IsKey(0));
    EXPECT_TRUE(d.IsKey(1));
    EXPECT_TRUE(d.Undo());
    EXPECT_FALSE(d.IsKey(1));
}

// Negates the first sample of frames 1 to 3. The callback reports whether the frame changed.
TEST(BankDocument, RangeEffectsAndFillsAreOneStep)
{
    TBankDocument d = Made(6);
    const std::size_t steps = d.UndoSteps();
    d.Select(1);
    d.SelectTo(3);
    EXPECT_TRUE(d.ApplyToRange([](TFrame& f) {
        f[0] = static_cast<std::int16_t>(-f[0]);
        return f[0] != 0;
    }));
    EXPECT_EQ(Order(d), (std::vector<int> {0, -10, -20, -30, 40, 50}));
    // A callback that changes nothing gives false and adds no undo step, so only one step was
    // added in all.
    EXPECT_FALSE(d.ApplyToRange([](TFrame&) { return false; }));
    EXPECT_EQ(d.UndoSteps(), steps + 1);

    // Keys 0, 3 and 5: frames 1, 2 and 4 are made, told where they lie.
    EXPECT_FALSE(d.FillBetweenKeys([](const TFrame&, const TFrame&, int, int, int) { return Flat(1); })) << "no keys";
    // Each frame is selected and then marked as a key.
    for (int k : {0, 3, 5}) {
        d.Select(k);
        d.ToggleKey();
    }
    // A straight line between the keys in whole numbers. For frame 4, between key 3 (-30) and key
    // 5 (50): -30 + 80 * 1 / 2 = 10. Frames 1 and 2 give 0 - 30 * 1 / 3 = -10 and -20, as they
    // already were.
    EXPECT_TRUE(d.FillBetweenKeys([](const TFrame& a, const TFrame& b, int ia, int ib, int k) {
        return Flat(a[0] + (b[0] - a[0]) * (k - ia) / (ib - ia));
    }));
    EXPECT_EQ(Order(d), (std::vector<int> {0, -10, -20, -30, 10, 50}));
    // The whole fill was one step, so one undo brings 40 back.
    EXPECT_TRUE(d.Undo());
    EXPECT_EQ(Order(d), (std::vector<int> {0, -10, -20, -30, 40, 50}));
}

TEST(BankDocument, LimitsOfFramesAndSteps)
{
    TBankDocument d;
    // The new document already has one frame, so `kMaxFrames - 1` inserts reach the limit.
    for (int k = 1; k < TBankDocument::kMaxFrames; ++k) ASSERT_TRUE(d.Insert());
    EXPECT_FALSE(d.Insert()) << "256 frames at most";
    // Every toggle is a step; past `kMaxSteps` the oldest are dropped, so the count stays at
    // `kMaxSteps`.
    for (std::size_t i = 0; i < TBankDocument::kMaxSteps + 10; ++i) d.ToggleKey();
    EXPECT_EQ(d.UndoSteps(), TBankDocument::kMaxSteps) << "the oldest steps go";

    // `Restore` must check a state before taking it: one key flag per frame, and every sample
    // within -128 to 127, which 128 is not.
    TBankDocument::TState bad;
    bad.frames.assign(2, Flat(0));
    bad.keys.assign(1, false);
    EXPECT_FALSE(d.Restore(bad, d.Clean(), {}, {}, 0)) << "keys not one per frame";
    bad.keys.assign(2, false);
    bad.frames[1][7] = 128;
    EXPECT_FALSE(d.Restore(bad, d.Clean(), {}, {}, 0)) << "a sample out of range";
    EXPECT_EQ(d.Count(), TBankDocument::kMaxFrames) << "a refused restore changes nothing";
}

}  // namespace
