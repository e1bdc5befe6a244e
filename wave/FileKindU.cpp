/*
 * Classifies a file by the text after its last dot, in lower case, and only when that dot comes
 * after the last slash: "Dir.v/name" is Other, "A.WAV" is Wave, and a name ending in a dot has an
 * empty ending and is Other.
 */
#include "FileKindU.h"

#include <algorithm>
#include <cctype>

TFileKind KindOfFile(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TFileKind::Other;
    std::string ext = fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "vrf") return TFileKind::Waveform;
    if (ext == "wav") return TFileKind::Wave;
    if (ext == "vrb") return TFileKind::Bank;
    return TFileKind::Other;
}
