// morlix-cli: the editor's engine for whole folders of waveforms. Every file
// it writes is byte for byte what the editor writes for the same waveform.
// Each command lives in a file of its own; this one only dispatches.
#include "CliCommon.h"

#include <cstdio>
#include <string>
#include <vector>

namespace cli {
extern const TCommand kExport, kPreview, kImport, kSpectrum, kRender, kPlay, kGenerate, kHarmonics, kExtract, kEffect,
    kBank, kFormula;
}

int main(int argc, char** argv)
{
    using namespace cli;
    const TCommand* const commands[] = {&kExport, &kPreview, &kImport, &kSpectrum, &kRender,
                                        &kPlay, &kGenerate, &kHarmonics, &kExtract, &kEffect, &kBank, &kFormula};
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::string help = "usage: morlix-cli COMMAND [ARGS]\n\ncommands:\n";
        for (const TCommand* c : commands) help += std::string("  ") + c->summary + "\n";
        help += "\n'morlix-cli COMMAND --help' tells more. Exit status: 0 done, 1 an input was refused, 2 usage error.\n";
        std::fputs(help.c_str(), argc < 2 ? stderr : stdout);
        return argc < 2 ? kUsage : kOk;
    }
    const std::string name = argv[1];
    const TCommand* command = nullptr;
    for (const TCommand* c : commands)
        if (name == c->name) command = c;
    if (!command) {
        Warn("unknown command " + name + " (see morlix-cli --help)");
        return kUsage;
    }
    try {
        const Args a = Parse(std::vector<std::string>(argv + 2, argv + argc), command->valued, command->flags);
        if (a.flags.count("--help")) {
            std::fputs(command->help, stdout);
            return kOk;
        }
        return command->run(a);
    } catch (const UsageError& e) {
        Warn(e.message);
        std::fputs(command->help, stderr);
        return kUsage;
    }
}
