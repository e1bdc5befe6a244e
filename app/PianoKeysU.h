// The computer keyboard as a piano for the window: a note sounds while its
// key is held, whichever control has the focus, never while a dialog or a
// menu is open. The X server's auto-repeat does not restart a note; keys the
// window already uses (L, Space, the Ctrl keys) keep their meaning. Under X
// the rows are where they lie on QWERTY, whatever the layout; elsewhere the
// QWERTY letters and digits play.
#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>

class TPianoKeys : public QObject {
public:
    // `play(note, on)` for every note started and stopped.
    TPianoKeys(QWidget* window, std::function<void(int note, bool on)> play);

    int ZNote() const { return FZNote; }  // the note of the Z key
    void OctaveUp();
    void OctaveDown();
    // Stops every note a key holds (the window lost the keyboard).
    void ReleaseAll();
    // The label the user's layout puts on the row key QWERTY calls
    // `qwertyKey` ('Z', '2', ...): "W" for 'Z' on AZERTY. Without an X
    // server, the QWERTY name itself.
    static QString Label(char qwertyKey);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FWindow;
    std::function<void(int, bool)> FPlay;
    int FZNote;
    // A held key as its press named it: its X11 key code, or where there is
    // none, its Qt key. The release must find it whatever the modifiers and
    // the layout make of it by then.
    using TKeyId = std::pair<unsigned, int>;
    std::map<TKeyId, int> FHeld;  // -> the note it started
};
