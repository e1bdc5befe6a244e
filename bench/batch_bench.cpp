// morlix-cli export of 2,000 waveforms against writing the same bytes to
// 2,000 new files with no sync at all, measured together in one run (goal:
// at most 5 times). The same outputs replaced one at a time, each made
// durable on its own, show what one sync per batch saves.
#include "platform/Files.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 2000;
constexpr std::size_t kExportBytes = 2092;

double Seconds(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// morlix-cli export INPUTS -d OUT --quiet, started directly (no shell).
int Run(const std::vector<std::string>& inputs, const fs::path& out, bool wavetable)
{
    std::vector<std::string> args = {MORLIX_CLI, "export"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"-d", out.string(), "--quiet"});
    // Frames for wavetable synthesizers: 2048 24-bit samples with the marker.
    if (wavetable) args.insert(args.end(), {"--length", "2048", "--bits", "24", "--cycle-marker"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(MORLIX_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Export2000_AgainstPlainWrites(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / ("morlix-batch-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "in");
    std::vector<std::string> inputs;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path in = root / "in" / ("w" + std::to_string(i) + ".vrf");
        std::vector<char> bytes(256);
        for (int k = 0; k < 256; ++k) bytes[static_cast<std::size_t>(k)] = static_cast<char>((k * 7 + i) % 256);
        std::ofstream(in, std::ios::binary).write(bytes.data(), 256);
        inputs.push_back(in.string());
    }
    const bool wavetable = state.range(0) == 1;
    std::vector<char> payload(kExportBytes, 'x');
    double plain = 0, batch = 0, oneByOne = 0;
    int round = 0;
    for (auto _ : state) {
        const fs::path plainDir = root / ("plain" + std::to_string(round));
        const fs::path outDir = root / ("out" + std::to_string(round));
        const fs::path singleDir = root / ("single" + std::to_string(round));
        ++round;
        fs::create_directories(plainDir);
        fs::create_directories(singleDir);

        auto t0 = std::chrono::steady_clock::now();
        if (Run(inputs, outDir, wavetable) != 0) state.SkipWithError("morlix-cli export failed");
        const double b = Seconds(t0);
        // The same bytes, written plainly: no temporary file, no sync.
        payload.assign(static_cast<std::size_t>(fs::file_size(outDir / "w0.wav")), 'x');

        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = (plainDir / ("w" + std::to_string(i) + ".wav")).string();
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, payload.data(), payload.size()) != static_cast<ssize_t>(payload.size()))
                state.SkipWithError("plain write failed");
            ::close(fd);
        }
        const double p = Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFiles; ++i)
            WriteFileAtomically((singleDir / ("w" + std::to_string(i) + ".wav")).string(), payload.data(), payload.size());
        const double o = Seconds(t0);

        plain += p;
        batch += b;
        oneByOne += o;
        state.SetIterationTime(b);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain / n * 1000;
    state.counters["export_ms"] = batch / n * 1000;
    state.counters["ratio"] = batch / plain;
    state.counters["synced_each_ms"] = oneByOne / n * 1000;
    fs::remove_all(root);
}
// 0: VORN's files; 1: 2048-sample 24-bit frames with the marker (goal: ratio at most 5).
BENCHMARK(Export2000_AgainstPlainWrites)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
