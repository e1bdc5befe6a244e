// A scroll bar as the designed controls behave: a tab stop that a click or a
// key focuses, arrows that move the way they point, and no menu of its own.
#pragma once

#include <QScrollBar>

class TScrollBar : public QScrollBar {
public:
    TScrollBar(QWidget* parent, int left, int top, int width, int height, int min, int max, int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
