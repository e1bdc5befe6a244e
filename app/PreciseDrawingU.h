// Drawing on the coarse grid of an 8-bit wave: a grid under the wave view
// (View > Grid) and values that snap to the levels of a 4-, 5- or 6-bit wave
// (View > Snap), for the pen, the line and Sample values…. Both are off until
// the user turns them on, and are kept between runs in the user's settings
// folder (…/morlix/view). With both off the window is exactly as designed.
#pragma once

#include <string>

class TPreciseDrawing {
public:
    // The settings as the last run left them; off when there are none.
    TPreciseDrawing();

    bool Grid() const { return FGrid; }
    int SnapBits() const { return FSnapBits; }  // 0 (off), 4, 5 or 6
    // The values between the grid's value lines: 16, or the snap's levels.
    int GridStep() const;
    // `value` as the pen writes it: the nearest level while snapping.
    int Snap(int value) const;

    // Each change is kept at once; a settings file that cannot be written
    // throws as WriteFileAtomically does, the change holding for this run.
    void SetGrid(bool on);
    void SetSnapBits(int bits);

    static std::string SettingsFile();

private:
    void Save() const;

    bool FGrid = false;
    int FSnapBits = 0;
};
