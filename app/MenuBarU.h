// A menu bar that shows only on demand, so that the window at start is the
// designed one. Ctrl+M shows and hides it (and pins it while shown), as in
// KDE's programs; F10, or Alt pressed and released alone, shows it with its
// first menu open, as on Windows; Escape, or a command chosen from it, hides
// it again unless it is pinned. While it shows, the window grows by its
// height and the designed area moves down whole, keeping its size and pixels.
#pragma once

#include <QMenuBar>
#include <QObject>
#include <QWidget>

#include <vector>

class TMenuBarOnDemand : public QObject {
public:
    // `designed`: the window's designed controls, `designedHeight` the
    // designed client height.
    TMenuBarOnDemand(QWidget* window, std::vector<QWidget*> designed, int designedHeight);

    QMenuBar* Bar() const { return FBar; }
    bool Shown() const { return FShown; }
    bool Pinned() const { return FPinned; }

    void TogglePinned();
    void ShowWithFirstMenu();
    void HideUnlessPinned();

protected:
    // Alt pressed and released with nothing between, in the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetShown(bool shown);
    // After a menu closed: hides the bar unless another menu opened.
    void MenuClosed();

    QWidget* FWindow;
    QMenuBar* FBar;
    std::vector<QWidget*> FDesigned;
    int FDesignedHeight;
    bool FShown = false;
    bool FPinned = false;
    bool FAltAlone = false;
};
