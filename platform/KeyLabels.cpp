#include "KeyLabels.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>

#include <X11/XKBlib.h>
#include <xkbcommon/xkbcommon.h>

namespace {

bool OnX11() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

// The key's symbol in `group`, which XKB brings into the key's own groups
// as the key says: wrapped, clamped or redirected.
KeySym SymbolIn(XkbDescPtr xkb, KeyCode code, int group)
{
    const int groups = XkbKeyNumGroups(xkb, code);
    if (groups == 0) return NoSymbol;
    if (group >= groups) {
        const unsigned char info = XkbKeyGroupInfo(xkb, code);
        switch (XkbOutOfRangeGroupAction(info)) {
        case XkbClampIntoRange: group = groups - 1; break;
        case XkbRedirectIntoRange:
            group = XkbOutOfRangeGroupNumber(info);
            if (group >= groups) group = 0;
            break;
        default: group %= groups;
        }
    }
    return XkbKeySymEntry(xkb, code, 0, group);
}

}  // namespace

unsigned X11Keycode(const QKeyEvent& event) { return OnX11() ? event.nativeScanCode() : 0; }

std::string KeyLabel(unsigned x11Keycode)
{
    if (!OnX11() || x11Keycode > 255) return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return {};
    // Xlib keeps the first keymap it read and learns of a new layout only
    // from events it reads itself; Qt reads them through xcb. So the map is
    // asked afresh each time, not through XkbKeycodeToKeysym's copy.
    XkbDescPtr xkb = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd);
    if (!xkb) return {};
    XkbStateRec state {};
    const auto code = static_cast<KeyCode>(x11Keycode);
    KeySym symbol = NoSymbol;
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success && code >= xkb->min_key_code &&
        code <= xkb->max_key_code)
        symbol = SymbolIn(xkb, code, state.group);
    XkbFreeKeyboard(xkb, 0, True);
    const char32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(symbol));
    if (character < 0x20 || character == 0x7f) return {};  // none, or a control
    return QString::fromUcs4(&character, 1).toUpper().toStdString();
}
