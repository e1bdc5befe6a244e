// What a file handed over from outside (the command line, a drop) is, by
// its name's ending in any case: a waveform to open, a WAVE file to import,
// a bank for the bank window, or none of them.
#pragma once

#include <string>

enum class TFileKind { Waveform, Wave, Bank, Other };

TFileKind KindOfFile(const std::string& fileName);
