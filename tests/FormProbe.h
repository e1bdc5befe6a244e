// Reaches into the window's document for tests.
#pragma once

#include "app/MenuBarU.h"
#include "app/morlix_main.h"

#include <QAction>
#include <QMenu>

#include <QString>

#include <algorithm>
#include <functional>
#include <ostream>

// The quotes make empty strings and leading or trailing spaces visible when a value is printed.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Static accessors into TForm1's private members. The bool references let a test set the modified
// and drawing flags directly. Set overwrites all 256 samples by a bare copy, with no other step.
class TForm1Probe {
public:
    static std::int16_t* Wave(TForm1& f) { return f.FWave; }
    static bool& Modified(TForm1& f) { return f.FModified; }
    static bool& Drawing(TForm1& f) { return f.FDrawing; }
    static std::int32_t Volume(const TForm1& f) { return f.FVolume; }
    static const std::int32_t* Sound(const TForm1& f) { return f.FSound; }
    static const TSpline* Spline(const TForm1& f) { return f.FSpline.get(); }
    static const TFFT* FFT(const TForm1& f) { return f.FFFT.get(); }
    static const std::vector<std::uint8_t>* SoundBuf(const TForm1& f) { return f.FSoundBuf.get(); }
    static const TWaveHistory& History(const TForm1& f) { return f.FSession->History(); }
    static void Set(TForm1& f, const std::int16_t* wave) { std::copy(wave, wave + 256, f.FWave); }
};

// The menu item whose text starts with `text`, anywhere in the bar.
inline QAction* MenuItem(TForm1& form, const QString& text)
{
    // The search is depth-first over the bar and its submenus, so the first match in menu order
    // wins, and a submenu is searched before the actions after its parent. It is declared as a
    // std::function so the lambda can call itself.
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) -> QAction* {
        for (QAction* a : actions) {
            if (a->text().startsWith(text)) return a;
            if (a->menu())
                if (QAction* inner = find(a->menu()->actions())) return inner;
        }
        return nullptr;
    };
    return find(form.Commands().MenuBar()->Bar()->actions());
}
