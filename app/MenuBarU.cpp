/*
 * Shows a menu bar inside the window only on demand, through window shortcuts and an
 * application-wide event filter. SetShown is the only place that changes the window: it grows or
 * shrinks the fixed size by the bar's height and moves every designed control by the same amount.
 * FPinned decides whether Escape and a closing menu hide the bar again. FAltAlone tracks a lone
 * Alt press across events.
 */
#include "MenuBarU.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

TMenuBarOnDemand::TMenuBarOnDemand(QWidget* window, std::vector<QWidget*> designed, int designedHeight)
    : QObject(window), FWindow(window), FBar(new QMenuBar(window)), FDesigned(std::move(designed)),
      FDesignedHeight(designedHeight)
{
    FBar->setNativeMenuBar(false);  // inside the window, on every desktop
    FBar->hide();
    auto key = [this](QKeySequence keys, auto action) {
        auto* shortcut = new QShortcut(keys, FWindow);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_M), [this] { TogglePinned(); });
    key(QKeySequence(Qt::Key_F10), [this] { ShowWithFirstMenu(); });
    key(QKeySequence(Qt::Key_Escape), [this] { HideUnlessPinned(); });
    qApp->installEventFilter(this);
}

void TMenuBarOnDemand::SetShown(bool shown)
{
    if (shown == FShown) return;
    FShown = shown;
    const int height = shown ? FBar->sizeHint().height() : 0;
    // Hiding moves the controls back by the bar's current height, the same amount that showing
    // moved them down.
    const int offset = shown ? height : -FBar->height();
    // One repaint for the whole change: the designed area never shows half-moved.
    FWindow->setUpdatesEnabled(false);
    FWindow->setFixedSize(FWindow->width(), FDesignedHeight + height);
    FBar->setGeometry(0, 0, FWindow->width(), height);
    FBar->setVisible(shown);
    // Connected on every show, so menus added after construction are covered; UniqueConnection
    // keeps one connection per menu.
    for (QAction* a : FBar->actions())
        if (QMenu* m = a->menu())
            connect(m, &QMenu::aboutToHide, this, &TMenuBarOnDemand::MenuClosed, Qt::UniqueConnection);
    for (QWidget* w : FDesigned) w->move(w->x(), w->y() + offset);
    FWindow->setUpdatesEnabled(true);
}

void TMenuBarOnDemand::TogglePinned()
{
    // The bar is pinned exactly when the toggle shows it; hiding it unpins it.
    FPinned = !FShown;
    SetShown(!FShown);
}

void TMenuBarOnDemand::ShowWithFirstMenu()
{
    // Nothing opens over a modal dialog or an open popup.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
    SetShown(true);
    if (!FBar->actions().isEmpty()) FBar->setActiveAction(FBar->actions().first());
}

void TMenuBarOnDemand::HideUnlessPinned()
{
    if (!FPinned) SetShown(false);
}

void TMenuBarOnDemand::MenuClosed()
{
    // A command runs after its menu has closed; the next menu may open at once.
    QTimer::singleShot(0, this, [this] {
        if (!QApplication::activePopupWidget()) HideUnlessPinned();
    });
}

bool TMenuBarOnDemand::eventFilter(QObject* watched, QEvent* event)
{
    // Each key event reaches the window's QWindow first, then the widget:
    // only the widgets' share counts.
    if (!watched->isWidgetType()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            FAltAlone = key->key() == Qt::Key_Alt && (key->modifiers() & ~Qt::AltModifier) == Qt::NoModifier;
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat() || key->key() != Qt::Key_Alt) break;
        const bool alone = FAltAlone;
        FAltAlone = false;
        // The filter sees every window of the application, so only a release in this window, while
        // it is active, counts.
        if (alone && static_cast<QWidget*>(watched)->window() == FWindow && FWindow->isActiveWindow() && !FShown)
            ShowWithFirstMenu();
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        FAltAlone = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
