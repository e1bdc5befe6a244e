// The window on a real X server, driven through XTest: the pointer and the
// keys go through the server and Qt's xcb plugin exactly as a user's do, so
// what Qt makes of quick clicks (double clicks) is what the handlers see.
#include "FormProbe.h"
#include "PrivateState.h"
#include "RecoveryFixtures.h"
#include "app/MenuBarU.h"
#include "wave/BankFileU.h"
#include "wave/BankMorphU.h"
#include "platform/Application.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Before X11/X.h, which takes the name KeyPress for a macro.
constexpr QEvent::Type kQtKeyPress = QEvent::KeyPress;

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

Display* gDisplay = nullptr;

// Runs Qt's loop until done() holds or the time is up; then a little longer,
// so that anything the server still had for us arrives too.
bool Settle(const std::function<bool()>& done, int ms = 3000)
{
    XSync(gDisplay, False);
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(150);
    return done();
}

struct Pointer {
    void MoveTo(QWidget* w, QPoint at)
    {
        const QPoint g = w->mapToGlobal(at);
        XTestFakeMotionEvent(gDisplay, -1, g.x(), g.y(), CurrentTime);
    }
    void Press(int button) { XTestFakeButtonEvent(gDisplay, static_cast<unsigned>(button), True, CurrentTime); }
    void Release(int button) { XTestFakeButtonEvent(gDisplay, static_cast<unsigned>(button), False, CurrentTime); }
    void Click(QWidget* w, QPoint at, int button, int times = 1)
    {
        MoveTo(w, at);
        for (int i = 0; i < times; ++i) {
            Press(button);
            Release(button);
        }
    }
    void Key(KeySym sym, KeySym modifier = NoSymbol)
    {
        const KeyCode code = XKeysymToKeycode(gDisplay, sym);
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(gDisplay, modifier);
        if (mod) XTestFakeKeyEvent(gDisplay, mod, True, CurrentTime);
        XTestFakeKeyEvent(gDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(gDisplay, code, False, CurrentTime);
        if (mod) XTestFakeKeyEvent(gDisplay, mod, False, CurrentTime);
    }
};
constexpr int kLeft = 1, kRight = 3;

struct RealX : ::testing::Test {
    std::unique_ptr<TForm1> form;
    Pointer pointer;
    int presses = 0;

    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        form->CenterOnDesktop();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        auto down = form->Image1->OnMouseDown;
        form->Image1->OnMouseDown = [this, down](TMouseButton b, TShiftState s, int x, int y) {
            ++presses;
            down(b, s, x, y);
        };
        // Far from everything, so that the first click is not a double one.
        pointer.MoveTo(form.get(), QPoint(-200, -200));
        Settle([] { return false; }, 500);
    }
    void TearDown() override
    {
        TForm1Probe::Modified(*form) = false;
        form.reset();
    }
    std::int16_t* wave() { return TForm1Probe::Wave(*form); }
};

// Next-door samples are 4 pixels apart, well inside the double-click
// distance: pressed one after the other without a pause, every press must
// still set its own sample.
TEST_F(RealX, QuickNextDoorPressesEachSetTheirSample)
{
    constexpr int kCount = 24;
    for (int k = 0; k < kCount; ++k) pointer.Click(form->Image1, QPoint(4 * k + 2, 10 + 5 * k), kLeft);
    ASSERT_TRUE(Settle([&] { return presses >= kCount; })) << "presses seen: " << presses;
    EXPECT_EQ(presses, kCount);
    for (int k = 0; k < kCount; ++k) EXPECT_EQ(wave()[k], 127 - (10 + 5 * k)) << "sample " << k;
    EXPECT_FALSE(TForm1Probe::Drawing(*form));

    for (int k = 39; k <= 40 + kCount; ++k) wave()[k] = 50;
    presses = 0;
    for (int k = 40; k < 40 + kCount; ++k) pointer.Click(form->Image1, QPoint(4 * k + 2, 60), kRight);
    ASSERT_TRUE(Settle([&] { return presses >= kCount; })) << "presses seen: " << presses;
    EXPECT_EQ(presses, kCount);
    for (int k = 40; k < 40 + kCount; ++k) EXPECT_EQ(wave()[k], 0) << "sample " << k;
    EXPECT_EQ(wave()[39], 50);
    EXPECT_EQ(wave()[40 + kCount], 50);
}

TEST_F(RealX, DoubleAndTripleClicksAreTwoAndThreePresses)
{
    pointer.Click(form->Image1, QPoint(42, 100), kLeft, 2);
    ASSERT_TRUE(Settle([&] { return presses >= 2; }));
    EXPECT_EQ(presses, 2);
    presses = 0;
    pointer.Click(form->Image1, QPoint(82, 100), kRight, 3);
    ASSERT_TRUE(Settle([&] { return presses >= 3; }));
    EXPECT_EQ(presses, 3);
    EXPECT_FALSE(TForm1Probe::Drawing(*form));

    // The second press of a left double click holds the pointer as any left
    // press does: a drag past the left edge writes the first visible sample.
    presses = 0;
    pointer.Click(form->Image1, QPoint(120, 100), kLeft);
    pointer.Press(kLeft);
    pointer.MoveTo(form->Image1, QPoint(-40, 7));
    ASSERT_TRUE(Settle([&] { return wave()[0] == 120; }));
    pointer.Release(kLeft);
    ASSERT_TRUE(Settle([&] { return !TForm1Probe::Drawing(*form); }));
    EXPECT_EQ(presses, 2);
}

TEST_F(RealX, QuickClicksOnButtonsAndArrowsAllCount)
{
    for (int i = 0; i < 256; ++i) wave()[i] = static_cast<std::int16_t>(i - 128);
    pointer.Click(form->ToolButton5, QPoint(11, 11), kLeft, 2);
    ASSERT_TRUE(Settle([&] { return wave()[0] == -126; })) << "shift left twice; sample 0 is " << wave()[0];
    pointer.Click(form->ToolButton8, QPoint(11, 11), kLeft, 3);
    ASSERT_TRUE(Settle([&] { return wave()[0] == 127; })) << "shift right three times; sample 0 is " << wave()[0];
    EXPECT_EQ(wave()[1], -128);

    QScrollBar* view = form->ScrollBar1;
    pointer.Click(view, QPoint(view->width() - 4, view->height() / 2), kLeft, 2);
    ASSERT_TRUE(Settle([&] { return view->value() == 2; })) << "scroll position " << view->value();
    QScrollBar* volume = form->ScrollBar2;
    pointer.Click(volume, QPoint(4, volume->height() / 2), kLeft, 3);
    ASSERT_TRUE(Settle([&] { return volume->value() == 77; })) << "volume " << volume->value();
    EXPECT_EQ(TForm1Probe::Volume(*form), 77);
}

// No menu of Qt's pops up on a scroll bar: a right drag that starts there
// goes on erasing over the view.
TEST_F(RealX, RightDragFromTheScrollBarErasesOverTheView)
{
    for (int i = 0; i < 256; ++i) wave()[i] = 30;
    pointer.MoveTo(form->ScrollBar1, QPoint(200, 8));
    pointer.Press(kRight);
    pointer.MoveTo(form->Image1, QPoint(202, 200));
    ASSERT_TRUE(Settle([&] { return wave()[50] == 0; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    pointer.MoveTo(form->Image1, QPoint(242, 200));
    ASSERT_TRUE(Settle([&] { return wave()[60] == 0; }));
    pointer.Release(kRight);
    Settle([] { return false; }, 200);
    EXPECT_EQ(wave()[55], 30);
}

// A press owns the pointer until its release: the other image takes none of
// the drag, wherever the pointer goes, and the click after it acts where it lands.
struct Heard {
    int presses = 0, moves = 0, releases = 0;
    void Listen(TImage* image)
    {
        auto down = image->OnMouseDown;
        auto move = image->OnMouseMove;
        auto up = image->OnMouseUp;
        image->OnMouseDown = [this, down](TMouseButton b, TShiftState s, int x, int y) { ++presses, down(b, s, x, y); };
        image->OnMouseMove = [this, move](TShiftState s, int x, int y) { ++moves, move(s, x, y); };
        image->OnMouseUp = [this, up](TMouseButton b, TShiftState s, int x, int y) { ++releases, up(b, s, x, y); };
    }
};

TEST_F(RealX, ADragEndsAtItsReleaseWhereverThePointerIs)
{
    Heard view, strip;
    view.Listen(form->Image1);
    strip.Listen(form->Image2);
    const QPoint outside = form->Image1->mapFromGlobal(form->mapToGlobal(QPoint(-60, 200)));
    struct Case {
        const char* name;
        TImage* from;
        QPoint press;
        TImage* over;
        QPoint release;
    };
    const Case cases[] = {
        {"view to strip", form->Image1, {42, 100}, form->Image2, {82, 50}},
        {"strip to view", form->Image2, {20, 36}, form->Image1, {20, 60}},
        {"view to outside the window", form->Image1, {42, 100}, form->Image1, outside},
        {"strip to outside the window", form->Image2, {20, 36}, form->Image1, outside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Heard& owner = c.from == form->Image1 ? view : strip;
        Heard& other = c.from == form->Image1 ? strip : view;
        owner = other = Heard {};
        pointer.MoveTo(c.from, c.press);
        pointer.Press(kLeft);
        pointer.MoveTo(c.from, c.press + QPoint(40, 20));
        pointer.MoveTo(c.over, c.release);
        pointer.Release(kLeft);
        ASSERT_TRUE(Settle([&] { return owner.releases == 1; })) << "releases heard: " << owner.releases;
        EXPECT_EQ(owner.presses, 1);
        EXPECT_GE(owner.moves, 2);
        EXPECT_EQ(other.presses + other.moves + other.releases, 0) << "the other image took part of the drag";
        EXPECT_FALSE(TForm1Probe::Drawing(*form));

        // Moves without a button draw nothing; the shift button shifts.
        std::vector<std::int16_t> drawn(wave(), wave() + 256);
        pointer.MoveTo(form->Image1, QPoint(300, 250));
        pointer.MoveTo(form->Image1, QPoint(340, 20));
        Settle([] { return false; }, 200);
        EXPECT_EQ(std::vector<std::int16_t>(wave(), wave() + 256), drawn);
        pointer.Click(form->ToolButton5, QPoint(11, 11), kLeft);
        std::rotate(drawn.begin(), drawn.begin() + 1, drawn.end());
        EXPECT_TRUE(Settle([&] { return std::vector<std::int16_t>(wave(), wave() + 256) == drawn; }))
            << "the shift button did not act";
        pointer.MoveTo(form.get(), QPoint(-200, -200));
        Settle([] { return false; }, 400);  // no double click with the next press
    }
}

// The volume bar has the focus first, the view's bar next; arrows move
// whichever has it.
TEST_F(RealX, ScrollBarsTakeTheKeysInTheDesignedTabOrder)
{
    ASSERT_TRUE(Settle([&] { return QApplication::focusWidget() == form->ScrollBar2; }))
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    pointer.Key(XK_Left);
    ASSERT_TRUE(Settle([&] { return form->ScrollBar2->value() == 79; })) << "volume " << form->ScrollBar2->value();
    pointer.Key(XK_Right);
    pointer.Key(XK_Right);
    ASSERT_TRUE(Settle([&] { return form->ScrollBar2->value() == 81; }));
    pointer.Key(XK_Tab);
    pointer.Key(XK_End);
    ASSERT_TRUE(Settle([&] { return form->ScrollBar1->value() == 128; }));
    EXPECT_EQ(form->StatusBar1->PanelText(0), "X += 128");
    EXPECT_EQ(form->ScrollBar2->value(), 81);
}

TEST_F(RealX, KeysAndUndoThroughTheServer)
{
    pointer.Click(form->Image1, QPoint(9, 27), kLeft);
    ASSERT_TRUE(Settle([&] { return wave()[2] == 100; }));
    pointer.Key(XK_Left, XK_Control_L);  // shift left
    ASSERT_TRUE(Settle([&] { return wave()[1] == 100; }));
    pointer.Key(XK_z, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return wave()[2] == 100 && wave()[1] == 0; }));
    pointer.Key(XK_z, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return wave()[2] == 0; }));
    EXPECT_FALSE(TForm1Probe::Modified(*form));
    EXPECT_EQ(form->ScrollBar2->value(), 80) << "Ctrl+Left went to the focused volume bar";
}

// ---- the captions of the boxes, as the X server holds them ----

std::string Property(Window w, const char* name, bool* present)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string value;
    *present = false;
    if (XGetWindowProperty(gDisplay, w, XInternAtom(gDisplay, name, False), 0, 1024, False, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success &&
        type != None) {
        *present = true;
        if (data) value.assign(reinterpret_cast<char*>(data), n);
    }
    if (data) XFree(data);
    return value;
}

struct Caption {
    std::string netWmName, wmName;
    bool netPresent = false, wmPresent = false;
};

// Shows a box through the real interface, reads its caption once it is on
// the screen, then closes it.
Caption CaptionOf(const std::function<void()>& show)
{
    Caption caption;
    bool read = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || read) return;
        XWindowAttributes attr {};
        const auto w = static_cast<Window>(box->winId());
        XSync(gDisplay, False);
        if (!XGetWindowAttributes(gDisplay, w, &attr) || attr.map_state != IsViewable) return;
        caption.netWmName = Property(w, "_NET_WM_NAME", &caption.netPresent);
        caption.wmName = Property(w, "WM_NAME", &caption.wmPresent);
        read = true;
        box->done(0);
    });
    poll.start();
    show();
    EXPECT_TRUE(read) << "the box was never seen on the screen";
    return caption;
}

TEST_F(RealX, BoxesShowTheirDesignedCaptions)
{
    TQtUserInterface ui;
    for (const char* text : {"不正なVRFファイルです", "異常なデータです.", "サポート外のフォーマットです."}) {
        const Caption c = CaptionOf([&] { ui.MessageBox(QString::fromUtf8(text), ""); });
        EXPECT_EQ(c.netWmName, "") << text;
        EXPECT_EQ(c.wmName, "") << text;
    }
    const Caption question = CaptionOf([&] { ui.AskYesNoCancel("現在の波形データを保存しますか?", TMsgDlgType::mtConfirmation); });
    EXPECT_EQ(question.netWmName, "確認");
    const Caption report = CaptionOf([&] { ui.ShowException("ファイル /x/y.vrf は開けません"); });
    EXPECT_EQ(report.netWmName, QCoreApplication::applicationName().toStdString());
}

// The menu bar on demand as X delivers the keys: F10 and Alt alone open the
// first menu, Escape closes it and the bar, a mnemonic runs its command.
TEST_F(RealX, MenuBarOnDemand)
{
    TMenuBarOnDemand* menu = form->Commands().MenuBar();
    QMenu* first = menu->Bar()->actions().first()->menu();
    ASSERT_FALSE(menu->Shown());
    // The designed area as the X server shows it, before, during and after.
    auto screen = [&](int top) {
        return form->screen()->grabWindow(form->winId(), 0, top, 536, 452).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage designed = screen(0);
    ASSERT_EQ(designed.size(), QSize(536, 452));
    for (KeySym opener : {XK_F10, XK_Alt_L}) {
        pointer.Key(opener);
        ASSERT_TRUE(Settle([&] { return QApplication::activePopupWidget() == first; })) << "opened by " << opener;
        EXPECT_TRUE(menu->Shown());
        EXPECT_EQ(form->height(), 452 + menu->Bar()->height());
        // The open menu covers part of the area: compare beside it.
        const QRect beside(first->geometry().right() - form->geometry().left() + 4, 0, 100, 452);
        EXPECT_EQ(screen(menu->Bar()->height()).copy(beside), designed.copy(beside));
        pointer.Key(XK_Escape);
        // Escape closes the menu, then the bar.
        if (Settle([&] { return !QApplication::activePopupWidget(); }) && menu->Shown()) pointer.Key(XK_Escape);
        ASSERT_TRUE(Settle([&] { return !menu->Shown(); }));
        EXPECT_EQ(form->height(), 452);
        EXPECT_EQ(screen(0), designed);
    }
    // Alt with another key is no call for the menu.
    pointer.Key(XK_Left, XK_Alt_L);
    Settle([] { return false; }, 300);
    EXPECT_FALSE(menu->Shown());

    // Wave > Effects > Invert by mnemonics: one undo step, and the bar goes.
    wave()[3] = 20;
    pointer.Key(XK_F10);
    ASSERT_TRUE(Settle([&] { return QApplication::activePopupWidget() == first; }));
    pointer.Key(XK_Right);
    pointer.Key(XK_Right);  // View
    pointer.Key(XK_Right);  // Wave
    pointer.Key(XK_e);      // Effects
    pointer.Key(XK_i);      // Invert
    ASSERT_TRUE(Settle([&] { return wave()[3] == -20 && !menu->Shown(); }));
    pointer.Key(XK_z, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return wave()[3] == 20; }));

    // Ctrl+M pins it: a command leaves it shown.
    pointer.Key(XK_m, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return menu->Shown(); }));
    pointer.Key(XK_F10);
    ASSERT_TRUE(Settle([&] { return QApplication::activePopupWidget() == first; }));
    pointer.Key(XK_Escape);
    Settle([] { return false; }, 300);
    EXPECT_TRUE(menu->Shown());
    if (QApplication::activePopupWidget()) pointer.Key(XK_Escape);
    pointer.Key(XK_m, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return !menu->Shown(); }));
}

// Shift + click through X: a straight line from the last point the pen set.
TEST_F(RealX, ShiftClickDrawsALine)
{
    pointer.Click(form->Image1, QPoint(4 * 10 + 2, 127 - 40), kLeft);
    ASSERT_TRUE(Settle([&] { return wave()[10] == 40; }));
    const KeyCode shift = XKeysymToKeycode(gDisplay, XK_Shift_L);
    XTestFakeKeyEvent(gDisplay, shift, True, CurrentTime);
    pointer.Click(form->Image1, QPoint(4 * 14 + 2, 127 - 20), kLeft);
    XTestFakeKeyEvent(gDisplay, shift, False, CurrentTime);
    ASSERT_TRUE(Settle([&] { return wave()[14] == 20; }));
    EXPECT_EQ(std::vector<int>(wave() + 10, wave() + 15), std::vector<int>({40, 35, 30, 25, 20}));
}

// A piano key held through the X server: its auto-repeat does not restart
// the note, the release stops it, and a key while a menu is open plays nothing.
TEST_F(RealX, PianoKeysHeldThroughTheServer)
{
    struct TRepeats : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == kQtKeyPress && static_cast<QKeyEvent*>(e)->isAutoRepeat()) ++count;
            return false;
        }
    } repeats;
    qApp->installEventFilter(&repeats);
    const KeyCode z = XKeysymToKeycode(gDisplay, XK_z);
    XTestFakeKeyEvent(gDisplay, z, True, CurrentTime);
    ASSERT_TRUE(Settle([&] { return form->Playing().Instrument() && form->Playing().Instrument()->Sounding() == 1; }));
    // Held past the server's auto-repeat delay: still one voice, never two.
    int most = 0;
    Settle([&] {
        most = std::max(most, form->Playing().Instrument()->Sounding());
        return false;
    }, 1200);
    EXPECT_EQ(most, 1);
    EXPECT_GT(repeats.count, 0) << "the server repeated the key";
    qApp->removeEventFilter(&repeats);
    EXPECT_EQ(form->StatusBar1->PanelText(2), "C4 261.6 Hz");
    XTestFakeKeyEvent(gDisplay, z, False, CurrentTime);
    ASSERT_TRUE(Settle([&] { return form->Playing().Instrument()->Sounding() == 0; }));

    pointer.Key(XK_F10);
    ASSERT_TRUE(Settle([&] { return QApplication::activePopupWidget() != nullptr; }));
    pointer.Key(XK_x);
    Settle([] { return false; }, 300);
    EXPECT_EQ(form->Playing().Instrument()->Sounding(), 0) << "no note while a menu is open";
    pointer.Key(XK_Escape);
    Settle([&] { return !QApplication::activePopupWidget(); });
    if (form->Commands().MenuBar()->Shown()) pointer.Key(XK_Escape);
}

// ---- the piano keys on other layouts ----

// Switches the server's layout, as the user's desktop does.
bool SetLayout(const std::string& layout)
{
    const std::string command = std::string(MORLIX_SETXKBMAP) + " -display \"" + std::getenv("DISPLAY") + "\" " + layout;
    const bool done = std::system(command.c_str()) == 0;
    XSync(gDisplay, False);
    return done;
}

// The text of the box an action brings, read once the box is on the screen.
QString TextOfBox(QAction* action)
{
    QString text;
    bool read = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || read || !box->isVisible()) return;
        text = box->text();
        read = true;
        box->done(0);
    });
    poll.start();
    action->trigger();
    EXPECT_TRUE(read) << "the box was never seen";
    return text;
}

// The keys lie where they lie on QWERTY, whatever the layout: the key at
// QWERTY's Z plays C4 and the one at Q plays C5, a release stops its note
// whatever Shift makes of the key by then, and the Play menu and the help
// name the keys as the layout labels them (on QWERTY, exactly as ever).
TEST_F(RealX, PianoKeysByPositionOnEveryLayout)
{
    struct Layout {
        const char* layout;
        const char *z, *q, *i, *lowerRow, *upperRows;
    };
    const Layout layouts[] = {
        {"us", "Z", "Q", "I", "Z S X D C V G B H N J M", "Q 2 W 3 E R 5 T 6 Y 7 U, I 9 O 0 P"},
        {"fr", "W", "A", "I", "W S X D C V G B H N J ,", "A É Z \" E R ( T - Y È U, I Ç O À P"},
        {"de", "Y", "Q", "I", "Y S X D C V G B H N J M", "Q 2 W 3 E R 5 T 6 Z 7 U, I 9 O 0 P"},
        {"us -variant dvorak", ";", "'", "C", "; O Q E J K I X D B H M", "' 2 , 3 . P 5 Y 6 F 7 G, C 9 R 0 L"},
    };
    struct TBackToUs {
        ~TBackToUs() { SetLayout("us"); }
    } backToUs;
    const KeyCode shift = XKeysymToKeycode(gDisplay, XK_Shift_L);
    auto sounding = [&] { return form->Playing().Instrument() ? form->Playing().Instrument()->Sounding() : 0; };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.layout);
        ASSERT_TRUE(SetLayout(l.layout));
        form->activateWindow();  // the keys go to the window again once the help's box is gone
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        Settle([] { return false; }, 300);  // Qt hears of the new keymap
        // QWERTY P's position is labelled L on Dvorak: a note there, not the loop.
        const std::pair<unsigned, const char*> notes[] = {
            {KEY_Z, "C4 261.6 Hz"}, {KEY_Q, "C5 523.3 Hz"}, {KEY_P, "E6 1318.5 Hz"}};
        for (auto [key, note] : notes) {
            const auto code = static_cast<KeyCode>(key + 8);
            XTestFakeKeyEvent(gDisplay, code, True, CurrentTime);
            EXPECT_TRUE(Settle([&] { return sounding() == 1 && form->StatusBar1->PanelText(2) == note; }))
                << "key code " << int {code} << " plays " << form->StatusBar1->PanelText(2).toStdString();
            XTestFakeKeyEvent(gDisplay, code, False, CurrentTime);
            ASSERT_TRUE(Settle([&] { return sounding() == 0; }));
            EXPECT_FALSE(form->Playing().Looping()) << "key code " << int {code};
        }
        const auto two = static_cast<KeyCode>(KEY_2 + 8);
        XTestFakeKeyEvent(gDisplay, two, True, CurrentTime);
        EXPECT_TRUE(Settle([&] { return sounding() == 1; }));
        XTestFakeKeyEvent(gDisplay, shift, True, CurrentTime);
        XTestFakeKeyEvent(gDisplay, two, False, CurrentTime);
        XTestFakeKeyEvent(gDisplay, shift, False, CurrentTime);
        EXPECT_TRUE(Settle([&] { return sounding() == 0; })) << "the note outlived its key, released with Shift";

        form->Playing().OctaveUp();  // an octave change writes the Play menu's item anew
        form->Playing().OctaveDown();
        QAction* octave = MenuItem(*form, "鍵盤");
        ASSERT_NE(octave, nullptr);
        EXPECT_EQ(octave->text(), QString("鍵盤: %1 = C4、%2 = C5、%3 = C6").arg(l.z, l.q, l.i));
        const QString help = TextOfBox(MenuItem(*form, "キーとマウス"));
        EXPECT_TRUE(help.contains(QString("\n  %1\t鍵盤（%2 = C4 から）\n").arg(l.lowerRow, l.z))) << help.toStdString();
        EXPECT_TRUE(help.contains(QString("\n  %1\t１オクターブ上の鍵盤\n").arg(l.upperRows))) << help.toStdString();
    }
}

// The question about a copy left behind, answered with Return as the X server
// delivers it: Yes is the default, and restores.
TEST_F(RealX, ReturnAnswersTheRecoveryQuestionWithYes)
{
    const TLeftCopy left = LeaveCopy(std::string(std::getenv("XDG_STATE_HOME")) + "/morlix", {WaveOf(33, -7)});
    bool pressed = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        XWindowAttributes attr {};
        if (!box || pressed || !box->isActiveWindow() ||
            !XGetWindowAttributes(gDisplay, static_cast<Window>(box->winId()), &attr) || attr.map_state != IsViewable)
            return;
        pressed = true;
        pointer.Key(XK_Return);
        XFlush(gDisplay);
    });
    poll.start();
    EXPECT_TRUE(form->Session().RecoverCopies());
    EXPECT_TRUE(pressed);
    EXPECT_EQ(wave()[0], 33);
    EXPECT_EQ(wave()[255], -7);
    EXPECT_FALSE(std::filesystem::exists(left.path));
}

// The pen through the server with snapping at each depth: the nearest level,
// the lower one on a tie.
TEST_F(RealX, ThePenSnapsAtEachDepth)
{
    struct Case {
        int bits, asked, snapped;
    } cases[] = {{4, 8, 0}, {4, 9, 16}, {5, 4, 0}, {5, 123, 120}, {6, 2, 0}, {6, -125, -124}};
    for (const Case& c : cases) {
        form->Precise().SetSnapBits(c.bits);
        wave()[2] = 99;
        pointer.Click(form->Image1, QPoint(9, 127 - c.asked), kLeft);
        ASSERT_TRUE(Settle([&] { return wave()[2] != 99; })) << c.bits << " bits, " << c.asked;
        EXPECT_EQ(wave()[2], c.snapped) << c.bits << " bits, " << c.asked;
    }
    form->Precise().SetSnapBits(0);
}

// The bank window as the X server delivers to it: clicks on frames, Store,
// an effect on a range through its menu's mnemonics, a morph, its undo, and
// its question when it closes with unsaved changes.
TEST_F(RealX, TheBankWindowThroughTheServer)
{
    const std::string path = std::string(std::getenv("XDG_STATE_HOME")) + "/three.vrb";
    bank::TFrames frames(3);
    for (int i = 0; i < 256; ++i) {
        frames[0][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i / 2 - 64);
        frames[1][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(10);
        frames[2][static_cast<std::size_t>(i)] = static_cast<std::int16_t>(64 - i / 2);
    }
    bank::Save(path, frames);
    form->TakeFile(QString::fromStdString(path));
    TBankWindow& bank = form->Bank();
    bank.move(form->geometry().right() + 10, form->geometry().top());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bank));
    bank.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bank));
    const TBankDocument& doc = bank.Document();
    auto editorIs = [&](const bank::TFrame& f) { return std::equal(f.begin(), f.end(), wave()); };
    auto clickFrame = [&](int k) { pointer.Click(bank.Frames(), bank.Frames()->CellOf(k).center(), kLeft); };

    clickFrame(2);
    ASSERT_TRUE(Settle([&] { return editorIs(frames[2]) && doc.Selected() == 2; }));
    clickFrame(0);
    ASSERT_TRUE(Settle([&] { return editorIs(frames[0]); }));
    form->RunCommand([&] { wave()[5] = 99; });
    pointer.Key(XK_Return);  // Store
    ASSERT_TRUE(Settle([&] { return doc.Frame(0)[5] == 99; }));

    // Frames 1 and 2, inverted by Wave > Effects > Invert: one step.
    clickFrame(1);
    const KeyCode shift = XKeysymToKeycode(gDisplay, XK_Shift_L);
    XTestFakeKeyEvent(gDisplay, shift, True, CurrentTime);
    clickFrame(2);
    XTestFakeKeyEvent(gDisplay, shift, False, CurrentTime);
    ASSERT_TRUE(Settle([&] { return doc.First() == 1 && doc.Last() == 2; }));
    pointer.Key(XK_w, XK_Alt_L);
    ASSERT_TRUE(Settle([&] { return QApplication::activePopupWidget() != nullptr; }));
    pointer.Key(XK_e);
    pointer.Key(XK_i);
    ASSERT_TRUE(Settle([&] { return doc.Frame(1)[0] == -10 && doc.Frame(2)[0] == -64; }));
    EXPECT_EQ(doc.Frame(0)[5], 99) << "outside the range";
    pointer.Key(XK_z, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return doc.Frame(1)[0] == 10 && doc.Frame(2)[0] == 64; }));

    // Keys at 0 and 2, a crossfade between.
    clickFrame(0);
    pointer.Key(XK_k);
    clickFrame(2);
    pointer.Key(XK_k);
    pointer.Key(XK_f, XK_Control_L);
    const bank::TFrame between = bank::Crossfade(doc.Frame(0), doc.Frame(2), 0, 2, 1);
    ASSERT_TRUE(Settle([&] { return doc.Frame(1) == between; }));

    // Closing with unsaved changes: Escape cancels, Return (Yes) saves.
    bool answered = false;
    auto answer = [&](KeySym key) {
        answered = false;
        auto* poll = new QTimer(&bank);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [this, poll, key, &answered] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            XWindowAttributes attr {};
            if (!box || !box->isActiveWindow() ||
                !XGetWindowAttributes(gDisplay, static_cast<Window>(box->winId()), &attr) || attr.map_state != IsViewable)
                return;
            poll->stop();  // once: the next box is the next answer's
            EXPECT_EQ(box->text(), "現在のバンクを保存しますか?");
            pointer.Key(key);
            XFlush(gDisplay);
            answered = true;
            poll->deleteLater();
        });
        poll->start();
    };
    answer(XK_Escape);
    pointer.Key(XK_w, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return answered && !QApplication::activeModalWidget(); })) << "the question was asked";
    EXPECT_TRUE(bank.isVisible()) << "cancelled";
    bank.activateWindow();  // no window manager here gives the focus back
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bank));
    answer(XK_Return);
    pointer.Key(XK_w, XK_Control_L);
    ASSERT_TRUE(Settle([&] { return !bank.isVisible(); }));
    const bank::TFrames saved = bank::Load(path);
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[1], between);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    UsePrivateStateHome();
    ::testing::InitGoogleTest(&argc, argv);
    gDisplay = XOpenDisplay(nullptr);
    if (!gDisplay) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int event, error, major, minor;
    if (!XTestQueryExtension(gDisplay, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 1;
    }
    QApplication qt(argc, argv);
    TApplication application;
    const int status = RUN_ALL_TESTS();
    XCloseDisplay(gDisplay);
    return status;
}
