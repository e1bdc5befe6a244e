/*
 * Keeps recent formula expressions in a text file, one per line, newest first. HistoryFile finds
 * where the file lives, and LoadHistory reads and filters it. Remember loads the file again, moves
 * the new expression to the front, trims the list to kHistorySize and writes the whole list back.
 * Keepable is the test applied both on reading and on writing.
 */
#include "FormulaHistoryU.h"

#include "FormulaU.h"
#include "platform/Exceptions.h"
#include "platform/ExportFolder.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace formula {

namespace {

// Enough for 20 of the longest expressions in any characters; a bigger file
// is damaged, and what lies past this is not looked at.
constexpr std::size_t kMostBytes = kHistorySize * (4 * kMaxLength + 2);

// Whether a line can hold this expression: something, no control character,
// well-formed UTF-8, not longer than an expression may be.
bool Keepable(const std::string& s)
{
    if (s.empty()) return false;
    int characters = 0;
    for (std::size_t k = 0; k < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[k]);
        std::size_t length = 1;
        char32_t cp = c;
        if (c >= 0x80) {
            // Lead bytes C2 to DF start two-byte sequences, E0 to EF three-byte and F0 to F4
            // four-byte ones; 80 to C1 and F5 to FF are refused, as is a sequence cut off by the
            // end of the string.
            length = c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            if (length == 0 || k + length > s.size()) return false;
            // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
            // 0x07 for four.
            cp = c & (0x7F >> length);
            for (std::size_t j = 1; j < length; ++j) {
                const unsigned char b = static_cast<unsigned char>(s[k + j]);
                if ((b & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (b & 0x3F);
            }
            const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            // Overlong encodings, surrogates and values above U+10FFFF are refused; E0 80 80, for
            // instance, decodes to 0, below the three-byte least of 0x800.
            if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return false;
        }
        if (++characters > kMaxLength) return false;
        k += length;
    }
    return true;
}

}  // namespace

std::string HistoryFile(const char* xdgConfigHome, const char* home)
{
    // The rules the export folder's setting follows (platform/ExportFolder).
    if (xdgConfigHome && xdgConfigHome[0] == '/') {
        std::string dir = xdgConfigHome;
        if (dir.back() != '/') dir += '/';
        return dir + "morlix/formulas";
    }
    std::string h = home && home[0] ? home : "";
    if (h.empty())
        if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) h = pw->pw_dir;
    // A relative or missing home gives an empty path, which LoadHistory reads as no history and
    // Remember refuses.
    if (h.empty() || h[0] != '/') return {};
    if (h.back() != '/') h += '/';
    return h + ".config/morlix/formulas";
}

std::string HistoryFile() { return HistoryFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::vector<std::string> LoadHistory(const std::string& file)
{
    std::vector<std::string> history;
    if (file.empty()) return history;
    std::ifstream in(file, std::ios::binary);
    std::string text(kMostBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A missing file leaves gcount at 0 and the history empty; at most the first kMostBytes are
    // read.
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    for (std::size_t at = 0; at < text.size() && history.size() < kHistorySize;) {
        // A last line with no newline still counts, because find gives npos and min turns it into
        // the text's end.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written on another system
        // The first copy of a repeated line wins, and reading stops at kHistorySize entries.
        if (Keepable(line) && std::find(history.begin(), history.end(), line) == history.end())
            history.push_back(std::move(line));
    }
    return history;
}

std::vector<std::string> Remember(const std::string& file, const std::string& expression)
{
    std::vector<std::string> history = LoadHistory(file);
    // An expression that could not be read back is not saved; this is checked before the path, so
    // it returns without throwing even when there is no home.
    if (!Keepable(expression)) return history;
    if (file.empty()) throw EFCreateError("formulas", "no home folder");
    history.erase(std::remove(history.begin(), history.end(), expression), history.end());
    history.insert(history.begin(), expression);
    if (history.size() > kHistorySize) history.resize(kHistorySize);
    std::string text;
    for (const std::string& line : history) text += line + "\n";
    // The folder is the path up to and including its last slash.
    MakeFolderFor({file.substr(0, file.rfind('/') + 1), true});
    WriteFileAtomically(file, text.data(), text.size());
    return history;
}

}  // namespace formula
