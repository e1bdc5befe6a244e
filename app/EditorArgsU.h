// The editor's command line: morlix [--export-dir DIR] [--recover COPY] [FILE]. Read before
// any window exists, so that --help and usage errors need no display.
#pragma once

#include <optional>
#include <ostream>
#include <string>

struct TEditorArgs {
    std::string ExportDir;  // absolute; empty when not given
    std::string FileName;   // absolute; empty when not given
    std::string Recover;    // a recovery copy to restore without asking; empty when not given
};

// Fills `args` and returns nothing when the editor is to start. Otherwise
// returns the exit status: 0 after --help or --version (printed to `out`),
// 2 after a usage error (printed with the usage to `err`).
std::optional<int> ParseEditorArgs(int argc, const char* const* argv, TEditorArgs& args, std::ostream& out,
                                   std::ostream& err);

extern const char* const kEditorVersion;
