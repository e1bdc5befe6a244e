// One cycle out of a recording: any file libsndfile reads, channels mixed to
// mono, the fundamental found by aubio's pitch detector (or given), and
// exactly one period from a rising zero crossing of the fundamental,
// resampled to 256 points with the editor's spline.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace extract {

struct TOptions {
    std::optional<double> at;         // seconds: the middle of the part looked at
    std::optional<double> frequency;  // Hz: skips the detection
    bool normalize = false;           // the peak becomes 127
};

struct TCycle {
    double frequency = 0;  // Hz, the one used
    double start = 0;      // seconds: where the cycle starts in the file
    std::int16_t wave[256] = {};
};

// A recording it cannot take; the message says why (the caller names the file).
class TRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Without `at`, looks at the loudest half-second of the file. Without
// `normalize`, 16-bit full scale is 8-bit full scale, as the import has it
// (value div 256, toward zero). Throws TRefused for a file it cannot read,
// silence, a file shorter than two periods, or a pitch it cannot find.
TCycle ExtractCycle(const std::string& fileName, const TOptions& options);

// The endings of the files libsndfile reads ("wav", "flac", ...), with the
// usual other spellings ("aif", "ogg", "opus"), for a file dialog's filter.
std::vector<std::string> ReadableExtensions();

}  // namespace extract
