/*
 * Turns the editor's command line into a TEditorArgs before any window exists, with CLI11 doing
 * the parsing and the printing. ParseEditorArgs declares the three options, hands help and version
 * requests back as an exit status, and reports any other parse error with a short usage line and
 * status 2. Otherwise it makes every path it got absolute and returns no status, so the editor
 * starts.
 */
#include "EditorArgsU.h"

#include <CLI/CLI.hpp>

#include <filesystem>

const char* const kEditorVersion = "0.1b";

namespace {
// The help footer that --help prints after the options, covering the keys, the mouse, MIDI and
// where files go.
const char* const kKeys =
    "Keys (they work whichever control has the focus):\n"
    "  Ctrl+N  New             Ctrl+O  Open          Ctrl+S  Save\n"
    "  Ctrl+I  import a WAVE file                    Space   preview\n"
    "  Ctrl+Left, Ctrl+Right   shift the waveform one sample left or right\n"
    "  Ctrl+Z  undo            Ctrl+Y, Ctrl+Shift+Z  redo\n"
    "  L       start or stop the loop audition\n"
    "  Ctrl+C  copy            Ctrl+V  paste\n"
    "  Ctrl+Q  quit            Ctrl+M  show or hide the menu bar\n"
    "  F10, Alt  open the menu bar's first menu      Esc  close it\n"
    "  Z S X D C V G B H N J M, Q 2 W 3 E R 5 T 6 Y 7 U, I 9 O 0 P  play notes (Z = C4)\n"
    "  Ctrl+Up, Ctrl+Down  the notes an octave up or down\n"
    "Mouse: left draws, right sets zero; with Shift, a straight line from the last point drawn.\n"
    "On the harmonics strip: left sets a harmonic to the row's height, right removes it.\n"
    "MIDI: notes reach the input port MORLIX (ALSA sequencer, or JACK while a server runs).\n"
    "\n"
    "The preview writes InportThis.wav into the folder of --export-dir; without it,\n"
    "into the program's own folder when you may write there (a copy of your own),\n"
    "otherwise into $XDG_DATA_HOME/morlix (by default ~/.local/share/morlix).\n"
    "\n"
    "While the waveform has unsaved changes, a recovery copy of it (samples, name\n"
    "and undo history) is kept in $XDG_STATE_HOME/morlix (by default\n"
    "~/.local/state/morlix), one file per window; it goes when the waveform is\n"
    "saved or the window is closed. After a crash, a kill or a power cut, the next\n"
    "start offers to restore it. SIGTERM and SIGHUP end the editor without a\n"
    "question and keep the copy.\n";

// Resolves a path against the current folder. When that fails, the path comes back as given, so a
// bad path reaches whoever uses it instead of stopping the parse.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}
}  // namespace

std::optional<int> ParseEditorArgs(int argc, const char* const* argv, TEditorArgs& args, std::ostream& out,
                                   std::ostream& err)
{
    CLI::App app{"MORLIX: draws, previews and keeps one single-cycle waveform for the VORN synthesizer.", "morlix"};
    std::string exportDir, fileName, recover;
    app.add_option("--export-dir", exportDir, "write InportThis.wav into DIR (see below for where it goes without)")
        ->option_text("DIR");
    app.add_option("--recover", recover,
                   "restore the recovery copy COPY without asking (a window that restored one copy starts one\n"
                   "window like this for each further copy the user wants back)")
        ->option_text("COPY");
    // The single space replaces CLI11's default type text after FILE in the help.
    app.add_option("FILE", fileName, "a waveform file (.vrf) to open, a WAVE file (.wav) to import, or a bank (.vrb) for the bank window")
        ->option_text(" ");
    app.set_version_flag("--version", std::string("morlix ") + kEditorVersion);
    app.footer(kKeys);
    // In CLI11, help and version requests are themselves parse errors, so they are caught first.
    // Caught after ParseError, they would print as usage errors with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e, out, err);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e, out, err);
    } catch (const CLI::ParseError& e) {
        err << "morlix: " << e.what() << "\nusage: morlix [--export-dir DIR] [--recover COPY] [FILE]   (morlix --help tells more)\n";
        return 2;
    }
    // Empty stays empty, so an option that was not given is never turned into a folder path, and
    // callers can test for emptiness.
    args.ExportDir = exportDir.empty() ? std::string() : Absolute(exportDir);
    args.FileName = fileName.empty() ? std::string() : Absolute(fileName);
    args.Recover = recover.empty() ? std::string() : Absolute(recover);
    return std::nullopt;
}
