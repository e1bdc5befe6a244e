// What the commands of morlix-cli share: the grammar of their arguments,
// where outputs go, messages, and the preview's values for a waveform.
#pragma once

#include "dsp/SplineU.h"
#include "platform/Files.h"
#include "wave/SynthExportU.h"
#include "wave/writewaveU.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cli {

namespace fs = std::filesystem;

constexpr int kOk = 0, kRefused = 1, kUsage = 2;

struct UsageError {
    std::string message;
};

struct Args {
    std::vector<std::string> inputs;
    std::map<std::string, std::string> options;  // "-o", "-d", "--volume", ...
    std::set<std::string> flags;                  // "--csv", "--quiet", "--help"
};

// The arguments after the command: `valued` options take a value, `flags` do
// not; everything else is an input. --help and -h are flags of every command.
Args Parse(const std::vector<std::string>& args, const std::set<std::string>& valued, const std::set<std::string>& flags);

// A whole number option within lo..hi, or `fallback` when not given.
int Number(const Args& a, const std::string& option, int fallback, int lo, int hi);
// A real number option within lo..hi (exclusive bounds when `open`).
std::optional<double> Real(const Args& a, const std::string& option, double lo, double hi, bool open = false);
// The options for other synthesizers (--length, --bits, --rate,
// --cycle-marker), each as given or its default.
synth_export::TOptions SynthOptions(const Args& a);

void Warn(const std::string& text);
// An error's message with the system's reason, when it has one.
std::string Describe(const std::exception& e);

// The files behind the inputs, by device and inode: an output that is one of
// them (by any name or link) would write over an input.
using TFileIds = std::set<std::pair<dev_t, ino_t>>;
TFileIds FileIdsOf(const std::vector<std::string>& inputs);
bool IsOneOf(const fs::path& out, const TFileIds& inputs);

// Where each input's output goes: -o for one input, -d DIR/NAME.ext, or
// beside the input. Refuses collisions and outputs that are inputs.
std::vector<fs::path> Outputs(const Args& a, const std::string& ext);
// The one output named by -o, required; it must not be an input.
fs::path SingleOutput(const Args& a, const std::vector<std::string>& inputs);

class Progress {
public:
    Progress(std::size_t total, bool quiet) : FTotal(total), FOn(!quiet && total > 1 && ::isatty(2)) {}
    ~Progress()
    {
        if (FOn) std::fputs("\n", stderr);
    }
    void Step(std::size_t done, const std::string& name)
    {
        if (FOn) std::fprintf(stderr, "\r[%zu/%zu] %s\033[K", done, FTotal, name.c_str());
    }

private:
    std::size_t FTotal;
    bool FOn;
};

std::optional<std::vector<std::int16_t>> LoadVrf(const std::string& in, std::string* said = nullptr);

// What a preview of the waveform puts into the writer and FSound.
struct Previewed {
    std::int32_t sound[1024];
    TWriteWave writer;
};
std::unique_ptr<Previewed> Preview(const std::vector<std::int16_t>& wave);
// The same with a spline the caller keeps (one for each thread).
std::unique_ptr<Previewed> Preview(const std::vector<std::int16_t>& wave, TSpline& spline);
std::vector<std::uint8_t> PreviewImage(const std::vector<std::int16_t>& wave, int volume);

// Runs one output step and reports its failure; false when it failed.
template <typename F>
bool Write(const fs::path& out, F write)
{
    try {
        write(out.string());
        return true;
    } catch (const std::exception& e) {
        Warn(out.string() + ": " + Describe(e));
        return false;
    }
}

// Saves a waveform as a VRF file, atomically; kOk, or kRefused after saying why.
int SaveWave(const fs::path& out, const std::int16_t* wave);

// Makes the batch durable and reports the outputs that failed.
int CommitBatch(TAtomicBatch& batch, int status);

// Runs work(i, spline) for i in 0..count-1 on every core, each thread with a
// spline of its own: the previews are the part of an export that costs.
template <typename F>
void OnEveryCore(std::size_t count, F work)
{
    const std::size_t threads =
        count < 64 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::atomic<std::size_t> next {0};
    auto run = [&] {
        TSpline spline;
        for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i, spline);
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread& t : pool) t.join();
}

// A command: its name, its help text, its grammar and what runs it.
struct TCommand {
    const char* name;
    const char* summary;  // one line of the general help
    const char* help;
    std::set<std::string> valued, flags;
    int (*run)(const Args&);
};

}  // namespace cli
