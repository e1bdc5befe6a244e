/*
 * Keeps the grid and snap settings in a small text file in the per-user config folder. The
 * constructor reads that file once. Each setter changes its field and then rewrites the whole
 * file, so the file holds both settings as they now stand.
 */
#include "PreciseDrawingU.h"

#include "platform/Exceptions.h"
#include "platform/ExportFolder.h"
#include "platform/Files.h"
#include "wave/WaveEffectsU.h"

#include <fstream>
#include <sstream>

std::string TPreciseDrawing::SettingsFile()
{
    const std::string dir = PerUserConfigDir();
    // With no config folder the name stays empty: the constructor then keeps both settings off,
    // and Save throws.
    return dir.empty() ? dir : dir + "view";
}

// "grid on|off" and "snap 0|4|5|6", a line each; anything else is passed over.
TPreciseDrawing::TPreciseDrawing()
{
    const std::string file = SettingsFile();
    if (file.empty()) return;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "grid on") FGrid = true;
        // Only 4, 5 or 6 turn snap on; "snap 0" or any other value leaves it as it was. A later
        // line overrides an earlier one.
        if (line == "snap 4" || line == "snap 5" || line == "snap 6") FSnapBits = line.back() - '0';
    }
}

int TPreciseDrawing::GridStep() const { return FSnapBits ? effects::LevelStep(FSnapBits) : 16; }

int TPreciseDrawing::Snap(int value) const { return FSnapBits ? effects::SnapToLevel(value, FSnapBits) : value; }

void TPreciseDrawing::SetGrid(bool on)
{
    FGrid = on;
    Save();
}

void TPreciseDrawing::SetSnapBits(int bits)
{
    FSnapBits = bits == 4 || bits == 5 || bits == 6 ? bits : 0;
    Save();
}

void TPreciseDrawing::Save() const
{
    const std::string file = SettingsFile();
    // The field has already changed by now; the throw only means it is not kept for the next run.
    if (file.empty()) throw EFCreateError("view", "no home folder");
    MakeFolderFor({file.substr(0, file.rfind('/') + 1), true});
    std::ostringstream out;
    out << "grid " << (FGrid ? "on" : "off") << "\nsnap " << FSnapBits << "\n";
    const std::string text = out.str();
    WriteFileAtomically(file, text.data(), text.size());
}
