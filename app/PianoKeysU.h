// The computer keyboard as a piano for the window: a note sounds while its
// key is held, whichever control has the focus, never while a dialog or a
// menu is open. The X server's auto-repeat does not restart a note; keys the
// window already uses (L, Space, the Ctrl keys) keep their meaning.
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <map>

class TPianoKeys : public QObject {
public:
    // `play(note, on)` for every note started and stopped.
    TPianoKeys(QWidget* window, std::function<void(int note, bool on)> play);

    int ZNote() const { return FZNote; }  // the note of the Z key
    void OctaveUp();
    void OctaveDown();
    // Stops every note a key holds (the window lost the keyboard).
    void ReleaseAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::function<void(int, bool)> FPlay;
    int FZNote;
    std::map<int, int> FHeld;  // Qt key -> the note it started
};
