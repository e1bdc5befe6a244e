// File access for the commands: opening for reading, and replacing a file
// atomically so that a failed write never leaves a truncated file behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A file open for reading. Throws EFOpenError when it cannot be opened.
// With `lockAgainstWriters`, takes a shared advisory lock: other readers go on,
// a cooperating writer (flock LOCK_EX) waits until we close.
class TReadFile {
public:
    explicit TReadFile(const std::string& fileName, bool lockAgainstWriters = false);
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;

    // The size when the file was opened.
    std::int64_t Size() const { return FSize; }
    // Reads up to `count` bytes; returns how many came (less only at the end).
    // Throws EInOutError on a read error.
    std::size_t Read(void* buffer, std::size_t count);
    // Reads exactly `count` bytes or throws EInOutError.
    void ReadExactly(void* buffer, std::size_t count);

private:
    std::string FName;
    int FFd = -1;
    std::int64_t FSize = 0;  // taken once, at opening
};

// The folder a path names its file in ("." for a bare name).
std::string FolderOf(const std::string& path);
// Syncs a file or a folder (or, with `wholeFileSystem`, its whole file system)
// through a descriptor opened for it by name. False, with errno set, on failure.
bool SyncPath(const std::string& path, bool wholeFileSystem = false);
// Writes all `size` bytes to `fd`, through interruptions and short writes.
// False, with errno set (ENOSPC when the system wrote nothing), on failure.
bool WriteAll(int fd, const void* data, std::size_t size);

// What happens to a replaced file, step by step, for tests to watch the order:
// the temporary file written, made durable (a file's fsync, or a whole file
// system's syncfs), renamed into place, and the rename made durable by an
// fsync of the folder.
enum class TFileStep { Written, Synced, FileSystemSynced, Renamed, FolderSynced };
using TFileTrace = std::function<void(TFileStep step, const std::string& path)>;

// Writes `size` bytes as the whole new content of `fileName`: into a temporary
// file beside it, synced, renamed over the target, and the folder synced, so
// that after a power cut the file is either the old one or the whole new one,
// and once this returns, the new one. Throws EFCreateError (naming `fileName`)
// when the temporary file cannot be made, EInOutError when writing, syncing or
// renaming fails; the old file then stays as it was.
void WriteFileAtomically(const std::string& fileName, const void* data, std::size_t size,
                         const TFileTrace& trace = {});

// Many files replaced as above, paying for durability once: every output is
// written to its temporary file first, then all are made durable together
// (one syncfs of each file system), renamed into place, and each destination
// folder is synced once. At every moment each output is its old file or the
// whole new one; when Commit returns, all that it reports done are on disk.
class TAtomicBatch {
public:
    explicit TAtomicBatch(TFileTrace trace = {});
    ~TAtomicBatch();  // temporary files never renamed are removed
    TAtomicBatch(const TAtomicBatch&) = delete;
    TAtomicBatch& operator=(const TAtomicBatch&) = delete;

    // Writes one output's temporary file. Throws as WriteFileAtomically does,
    // for this output only: the batch goes on without it. Several threads
    // may add at once.
    void Add(const std::string& fileName, const void* data, std::size_t size);

    struct TFailure {
        std::string fileName;
        std::string message;  // names the file and the system's reason
    };
    // Makes everything added durable and puts it in place. An output that
    // fails here keeps its old file and is returned; the others are done.
    std::vector<TFailure> Commit();

    struct TPending {
        std::string fileName;  // as the caller named it
        std::string target;    // the real file a link points to
        std::string temporary;
    };

private:
    TFileTrace FTrace;
    std::mutex FLock;  // guards FPending while outputs are added
    std::vector<TPending> FPending;
};