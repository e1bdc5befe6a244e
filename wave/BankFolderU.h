// A bank from a folder of waveforms, and a bank out as one VRF file a frame.
#pragma once

#include "BankFileU.h"
#include "platform/Files.h"

#include <string>
#include <vector>

namespace bank {

// Names in natural order: runs of digits by their value ("wave2" before
// "wave10"), everything else byte by byte; names equal so ("a01", "a1") by
// their bytes.
bool NaturalLess(const std::string& a, const std::string& b);

// Every .vrf file of the folder as it is and every WAVE file (.wav) as the
// import takes it (the endings in any case), in natural order of their
// names, up to 256. Throws ERefused naming the folder (no waveform file, more
// than 256) or the file (refused by the VRF reader or the import, with its
// reason); EFOpenError when the folder or a file cannot be opened,
// EInOutError when reading fails.
TFrames ImportFolder(const std::string& folder);

// "NAME-001.vrf" for frame 0, ..., "NAME-256.vrf" for frame 255.
std::string VrfFileName(const std::string& name, int frame);

// Frame k as FOLDER/VrfFileName(name, k), all written as one batch, as the
// command line's batches are: each file its old self or the whole new one at
// every moment, and on disk when this returns. Returns the files that failed
// with the reasons; the others are done.
std::vector<TAtomicBatch::TFailure> SaveAsVrfFiles(const TFrames& frames, const std::string& folder,
                                                   const std::string& name);

}  // namespace bank
