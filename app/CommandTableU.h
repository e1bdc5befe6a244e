// Every command of the window, with its keys and its place in the menu bar
// on demand. The keys work whichever control has the focus; a command with a
// button runs as a click on it would, so key, menu and button are one.
#pragma once

class TForm1;
class TMenuBarOnDemand;

class TCommandTable {
public:
    explicit TCommandTable(TForm1& form);
    TMenuBarOnDemand* MenuBar() const { return FMenuBar; }

private:
    TMenuBarOnDemand* FMenuBar;  // the window's child
};
