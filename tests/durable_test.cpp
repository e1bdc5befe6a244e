// Replacing files so that a power cut never brings an old one back: the order
// of the steps, watched through the trace, and a real failure of one output
// in the middle of a batch.
#include "TestFiles.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using TSteps = std::vector<std::pair<TFileStep, std::string>>;

// The returned trace holds `steps` by reference and appends each step with its path in call order,
// so `steps` must outlive every batch or write that is given it.
TFileTrace Recorder(TSteps& steps)
{
    return [&steps](TFileStep step, const std::string& path) { steps.emplace_back(step, path); };
}

std::string Text(const std::filesystem::path& p)
{
    const auto b = ReadAll(p);
    return {b.begin(), b.end()};
}

TEST(Durable, OneFileIsWrittenSyncedRenamedAndItsFolderSynced)
{
    TTempDir dir("durable-one");
    // Writes the file once beforehand, so the traced write below is a replacement, not a first
    // creation.
    WriteFileAtomically(dir("a.txt"), "old", 3);
    TSteps steps;
    WriteFileAtomically(dir("a.txt"), "new!", 4, Recorder(steps));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].first, TFileStep::Written);
    // steps[0].second is the temporary file's path; the sync must name that same path, not the
    // target.
    EXPECT_EQ(steps[1], std::make_pair(TFileStep::Synced, steps[0].second)) << "the temporary file itself";
    EXPECT_EQ(steps[2], std::make_pair(TFileStep::Renamed, dir("a.txt")));
    EXPECT_EQ(steps[3], std::make_pair(TFileStep::FolderSynced, dir.path.string()));
    EXPECT_EQ(Text(dir.path / "a.txt"), "new!");
    // One entry means only a.txt remains in the folder.
    EXPECT_EQ(dir.Entries(), 1) << "no temporary file is left";
}

TEST(Durable, ABatchWritesAllThenSyncsOnceThenRenamesThenSyncsEachFolderOnce)
{
    TTempDir dir("durable-batch");
    std::filesystem::create_directories(dir.path / "x");
    std::filesystem::create_directories(dir.path / "y");
    const std::vector<std::string> outs = {dir("x/1"), dir("y/2"), dir("x/3"), dir("y/4"), dir("x/5")};
    TSteps steps;
    {
        TAtomicBatch batch(Recorder(steps));
        // Each output's contents are its own path, which lets the check at the end compare every
        // file with its name.
        for (const std::string& out : outs) batch.Add(out, out.data(), out.size());
        for (const std::string& out : outs) EXPECT_FALSE(std::filesystem::exists(out)) << "nothing in place before Commit";
        EXPECT_TRUE(batch.Commit().empty());
    }
    std::vector<TFileStep> kinds;
    for (const auto& [step, path] : steps) kinds.push_back(step);
    // All five writes, then a single file-system sync, then five renames, then one folder sync per
    // distinct folder, even though the outputs alternate between x and y.
    const std::vector<TFileStep> expected = {
        TFileStep::Written, TFileStep::Written, TFileStep::Written, TFileStep::Written, TFileStep::Written,
        TFileStep::FileSystemSynced,
        TFileStep::Renamed, TFileStep::Renamed, TFileStep::Renamed, TFileStep::Renamed, TFileStep::Renamed,
        TFileStep::FolderSynced, TFileStep::FolderSynced,
    };
    EXPECT_EQ(kinds, expected);
    // Indexes 11 and 12 are the two folder syncs: x first, then y, in the order each folder first
    // appears among the outputs.
    EXPECT_EQ(steps[11].second, dir("x"));
    EXPECT_EQ(steps[12].second, dir("y"));
    for (const std::string& out : outs) EXPECT_EQ(Text(out), out);
    EXPECT_EQ(dir.Entries(), 2);
}

// A real write failure in the middle: the file-size limit lets the small
// outputs through and stops the large one, as a full disk would.
TEST(Durable, OneFailingOutputKeepsItsOldFileAndTheOthersAreDone)
{
    TTempDir dir("durable-fail");
    WriteFileAtomically(dir("big"), "old big", 7);
    WriteFileAtomically(dir("small2"), "old small", 9);
    // 64 KiB is over the 16 KiB limit below; "one" and "two" are far under it.
    const std::string large(64 * 1024, 'L');
    std::vector<std::string> failed;
    TSteps steps;
    WithFileSizeLimit(16 * 1024, [&] {
        TAtomicBatch batch(Recorder(steps));
        batch.Add(dir("small1"), "one", 3);
        try {
            // The failure is thrown from Add, so the batch stays usable and later outputs are
            // still added.
            batch.Add(dir("big"), large.data(), large.size());
        } catch (const EInOutError& e) {
            failed.push_back(e.what());
        }
        batch.Add(dir("small2"), "two", 3);
        // Commit reports nothing, because the failed output was already reported by Add.
        EXPECT_TRUE(batch.Commit().empty());
    });
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find(dir("big")), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("File too large"), std::string::npos) << "the system's reason: " << failed[0];
    EXPECT_EQ(Text(dir.path / "big"), "old big");
    EXPECT_EQ(Text(dir.path / "small1"), "one");
    EXPECT_EQ(Text(dir.path / "small2"), "two");
    // big, small1 and small2; no temporary file remains.
    EXPECT_EQ(dir.Entries(), 3) << "the failed output's temporary file is gone";
}

TEST(Durable, ABatchThatIsNeverCommittedLeavesNothingBehind)
{
    TTempDir dir("durable-drop");
    WriteFileAtomically(dir("a"), "old", 3);
    {
        TAtomicBatch batch;
        batch.Add(dir("a"), "new", 3);
        batch.Add(dir("b"), "new", 3);
    }
    // Dropping the batch without Commit keeps a's old contents, and b is never created.
    EXPECT_EQ(Text(dir.path / "a"), "old");
    EXPECT_EQ(dir.Entries(), 1);
}

}  // namespace
