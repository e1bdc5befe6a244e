/*
 * Plays notes from the computer keyboard through an application-wide event filter. A press at a
 * piano position, in this window with no modal or popup open, starts FZNote plus that position's
 * offset and is remembered in FHeld by key. The matching release ends that note wherever it
 * arrives, and losing focus ends all held notes.
 */
#include "PianoKeysU.h"

#include "instrument/KeyboardLayoutU.h"
#include "platform/KeyLabels.h"

#include <QApplication>
#include <QKeyEvent>

TPianoKeys::TPianoKeys(QWidget* window, std::function<void(int, bool)> play)
    : QObject(window), FWindow(window), FPlay(std::move(play)), FZNote(keyboard_layout::kStartZ)
{
    qApp->installEventFilter(this);
}

void TPianoKeys::OctaveUp() { FZNote = std::min(FZNote + 12, keyboard_layout::kLastZ); }
void TPianoKeys::OctaveDown() { FZNote = std::max(FZNote - 12, keyboard_layout::kFirstZ); }

void TPianoKeys::ReleaseAll()
{
    // Each held note gets its note-off before the map is emptied, so none keeps sounding.
    for (const auto& [key, note] : FHeld) FPlay(note, false);
    FHeld.clear();
}

QString TPianoKeys::Label(char qwertyKey)
{
    const auto code = keyboard_layout::KeycodeOf(qwertyKey);
    const std::string label = code ? KeyLabel(*code) : std::string();
    // When the key's position has no label, the QWERTY letter itself is shown.
    return label.empty() ? QString(QChar(qwertyKey)) : QString::fromStdString(label);
}

bool TPianoKeys::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::ApplicationDeactivate || (type == QEvent::WindowDeactivate && watched == FWindow)) {
        ReleaseAll();
        return false;
    }
    // A key at a piano position plays, whatever its label: on a layout where
    // that position is labelled L, the window's L shortcut must not take it.
    if (type == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const unsigned code = X11Keycode(*key);
        if (code && keyboard_layout::OffsetOfKeycode(code) && key->modifiers() == Qt::NoModifier &&
            static_cast<QWidget*>(watched)->window() == FWindow && !QApplication::activeModalWidget() &&
            !QApplication::activePopupWidget()) {
            key->accept();
            return true;
        }
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool press = type == QEvent::KeyPress;
    const int k = key->key();
    const unsigned code = X11Keycode(*key);
    // Keys are told apart by the keycode X11Keycode gives, falling back to the Qt key only when
    // that is 0.
    const TKeyId id {code, code ? 0 : k};
    if (key->isAutoRepeat()) return FHeld.count(id) > 0;  // held notes go on
    // Releases skip the window and modal checks, so a note started before a dialog opened still
    // ends.
    if (!press) {
        const auto held = FHeld.find(id);
        if (held == FHeld.end()) return false;
        FPlay(held->second, false);
        FHeld.erase(held);
        return true;
    }
    if (static_cast<QWidget*>(watched)->window() != FWindow || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // The keypad's digits are the same on every layout: they play as their digits.
    const char c = (k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9) ? static_cast<char>(k) : 0;
    const auto offset = code && !(key->modifiers() & Qt::KeypadModifier) ? keyboard_layout::OffsetOfKeycode(code)
                                                                          : keyboard_layout::Offset(c);
    if (!offset) return false;
    // A second press of a held key is swallowed without restarting the note.
    if (FHeld.count(id)) return true;
    const int note = FZNote + *offset;
    // Past MIDI's top note the key is still swallowed but plays nothing; with FZNote 120 and
    // offset 10, note 130 is dropped.
    if (note > 127) return true;
    FHeld[id] = note;
    FPlay(note, true);
    return true;
}
