// Starts the real editor on an X display, finds its window, checks the
// caption and the fixed client size, asks it to close like a window manager
// would, and expects the process to end with status 0.
//
// x11_window_probe [--preview | --preview-silent] [--expect-box |
// --expect-error-report] PATH-TO-MORLIX [ARGS...]: with --preview, the probe
// clicks the preview button through the X server; with --expect-box, the
// editor (given ARGS) must then show a message box over its window, with an
// empty title (the default error report has the program's name for its
// title), which the probe closes before the window. A preview without --expect-box must show no box, and
// must write into panel 2 of the status bar (--preview) or leave it as it
// was (--preview-silent).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const char* const kCaption = "MORLIX Ver.0.1b  - VORNユーザー波形エディタ -";

std::string WindowName(Display* d, Window w)
{
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    return name;
}

Window Find(Display* d, Window w)
{
    if (WindowName(d, w) == kCaption) return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = Find(d, children[i]);
        if (children) XFree(children);
    }
    return found;
}

bool Property(Display* d, Window w, const char* name, std::string* value)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    const bool present = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, AnyPropertyType,
                                            &type, &format, &n, &after, &data) == Success &&
                         type != None;
    if (present && data) value->assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return present;
}

// A mapped window that declares itself transient for `owner`.
Window FindTransientFor(Display* d, Window w, Window owner)
{
    Window parentOf = 0;
    XWindowAttributes attr {};
    if (w != owner && XGetTransientForHint(d, w, &parentOf) && parentOf == owner && XGetWindowAttributes(d, w, &attr) &&
        attr.map_state == IsViewable)
        return w;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = FindTransientFor(d, children[i], owner);
        if (children) XFree(children);
    }
    return found;
}

void AskToClose(Display* d, Window w)
{
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// The pixels of a rectangle of the window's client area.
std::vector<unsigned long> Pixels(Display* d, Window w, int x, int y, int width, int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(d, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, j));
    XDestroyImage(image);
    return pixels;
}

// Panel 2 of the status bar, inside its frame: the status bar runs along
// y = 433 .. 451, panel 2 from x = 128 to the window's right edge.
std::vector<unsigned long> Panel2(Display* d, Window w) { return Pixels(d, w, 131, 436, 400, 13); }

// A press and release of the first button at a point of the client area.
void ClickAt(Display* d, Window w, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, 50);
    XFlush(d);
}

// The pointer off the window, so that no hint covers the status bar.
void PointerAway(Display* d)
{
    XTestFakeMotionEvent(d, -1, 2, 2, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

Window WaitForBox(Display* d, Window owner, int tenths)
{
    Window box = 0;
    for (int i = 0; i < tenths && !box; ++i) {
        box = FindTransientFor(d, DefaultRootWindow(d), owner);
        if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return box;
}

int Fail(const std::string& what, pid_t child)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    if (child > 0) kill(child, SIGKILL);
    return 1;
}
}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool preview = false, silent = false, expectBox = false, errorReport = false;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--preview") == 0) preview = true;
        else if (std::strcmp(argv[first], "--preview-silent") == 0) preview = silent = true;
        else if (std::strcmp(argv[first], "--expect-box") == 0) expectBox = true;
        else if (std::strcmp(argv[first], "--expect-error-report") == 0) expectBox = errorReport = true;
        else return Fail(std::string("unknown option ") + argv[first], 0);
    }
    if (argc <= first) return Fail("usage: x11_window_probe [--preview | --preview-silent] [--expect-box | --expect-error-report] PATH-TO-MORLIX [ARGS...]", 0);
    // The editor keeps its recovery copy in a state folder of this run's own.
    std::string state = (std::filesystem::temp_directory_path() / "morlix-probe-state-XXXXXX").string();
    if (!mkdtemp(state.data())) return Fail("no state folder", 0);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[first], argv + first);
        _exit(127);
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return Fail("no X display", child);
    // Windows come and go while we look at them (a box that closes): a query
    // about one that is gone just fails.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

    Window w = 0;
    XWindowAttributes attr {};
    for (int i = 0; i < 200; ++i) {  // up to 20 s for a cold start
        w = Find(d, DefaultRootWindow(d));
        if (w && XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable) break;
        w = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!w) return Fail("no window with the caption appeared", child);
    std::printf("window 0x%lx: %dx%d\n", w, attr.width, attr.height);
    if (attr.width != 536 || attr.height != 452) return Fail("client area is not 536 x 452", child);

    XSizeHints hints {};
    long supplied = 0;
    if (!XGetWMNormalHints(d, w, &hints, &supplied) || !(hints.flags & PMinSize) || !(hints.flags & PMaxSize) ||
        hints.min_width != 536 || hints.max_width != 536 || hints.min_height != 452 || hints.max_height != 452)
        return Fail("the window does not ask for a fixed size", child);

    if (preview) {
        // Settled first: a file named on the command line is taken just after the window shows.
        if (WaitForBox(d, w, 10)) return Fail("a message box came before the preview", child);
        PointerAway(d);
        const auto before = Panel2(d, w);
        ClickAt(d, w, 77 + 11, 404 + 2 + 11);  // the preview button, in the tool bar
        if (!expectBox) {
            bool changed = false;
            for (int i = 0; i < (silent ? 5 : 20) && !changed; ++i) {
                PointerAway(d);
                changed = Panel2(d, w) != before;
            }
            if (WaitForBox(d, w, 15)) return Fail("the preview showed a message box", child);
            if (changed == silent) return Fail(silent ? "the preview wrote into panel 2" : "panel 2 stayed as it was", child);
            std::printf("preview: no message box, panel 2 %s\n", silent ? "as it was" : "written");
        }
    }

    if (expectBox) {
        const Window box = WaitForBox(d, w, 100);
        if (!box) return Fail("no message box appeared over the window", child);
        std::string title = "(none)";
        const std::string expected = errorReport ? "morlix" : "";
        if (!Property(d, box, "_NET_WM_NAME", &title) || title != expected)
            return Fail("the message box's title is not \"" + expected + "\": " + title, child);
        std::printf("message box 0x%lx titled \"%s\"\n", box, title.c_str());
        AskToClose(d, box);
        for (int i = 0; i < 50 && FindTransientFor(d, DefaultRootWindow(d), w); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    AskToClose(d, w);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            XCloseDisplay(d);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the editor did not exit with 0", 0);
            std::printf("closed, exit status 0\n");
            std::error_code ec;
            const bool copyLeft = std::filesystem::exists(state + "/morlix", ec) &&
                                  !std::filesystem::is_empty(state + "/morlix", ec);
            std::filesystem::remove_all(state, ec);
            if (copyLeft) return Fail("a recovery copy is left after a normal end", 0);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return Fail("the editor did not end after the close request", child);
}
