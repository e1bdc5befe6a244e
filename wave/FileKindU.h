// What a file handed over from outside (the command line, a drop) is, by
// its name's ending in any case: a waveform to open, a WAVE file to import,
// or neither.
#pragma once

#include <string>

enum class TFileKind { Waveform, Wave, Other };

TFileKind KindOfFile(const std::string& fileName);
