// Runs morlix-cli as a user would, its standard output and error captured.
#pragma once

#include "TestFiles.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

struct TCliRun {
    int status;  // the exit status; -1 when it did not exit
    std::string out, err;
};

// `args` after the program's name; the captures are kept in `dir` meanwhile.
inline TCliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& dir)
{
    const std::filesystem::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        std::vector<char*> argv {const_cast<char*>(MORLIX_CLI)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MORLIX_CLI, argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto text = [](const std::filesystem::path& p) {
        const auto b = ReadAll(p);
        return std::string(b.begin(), b.end());
    };
    TCliRun r {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text(out), text(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}
