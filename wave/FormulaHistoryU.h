// The last expressions applied in the formula dialog, newest first, kept
// between runs in $XDG_CONFIG_HOME/morlix/formulas (by default
// ~/.config/morlix/formulas), beside the export folder's setting: one
// expression a line, UTF-8, replaced as a whole (atomically) on each change.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace formula {

constexpr std::size_t kHistorySize = 20;

// The history file by the basedir rules: $XDG_CONFIG_HOME/morlix/formulas when
// XDG_CONFIG_HOME is an absolute path, else $HOME/.config/morlix/formulas,
// with HOME from the user database when the environment has none. Empty when
// no home is known.
std::string HistoryFile(const char* xdgConfigHome, const char* home);
// The same from this process's environment.
std::string HistoryFile();

// The expressions in `file`, newest first, at most 20, without repeats. A
// missing, unreadable or damaged file gives what can be used of it: lines
// that no expression could be (empty, control characters, not UTF-8, longer
// than an expression may be) are passed over; nothing is ever thrown.
std::vector<std::string> LoadHistory(const std::string& file);

// Puts `expression` first in `file`'s history (an earlier copy goes, the
// 21st goes) and replaces the file atomically, making its folder (0700)
// when missing. An expression that no line can hold (empty, a control
// character, too long) is not kept. Returns the history as now written;
// throws EFCreateError or EInOutError as WriteFileAtomically does, the old
// file then kept.
std::vector<std::string> Remember(const std::string& file, const std::string& expression);

}  // namespace formula
