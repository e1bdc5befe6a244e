#include "ScrollBar.h"

#include <QKeyEvent>

TScrollBar::TScrollBar(QWidget* parent, int left, int top, int width, int height, int min, int max, int position)
    : QScrollBar(Qt::Horizontal, parent)
{
    setGeometry(left, top, width, height);
    setRange(min, max);
    setSingleStep(1);
    setPageStep(1);
    setValue(position);
    // Qt's scroll bars never take the focus; ours are tab stops.
    setFocusPolicy(Qt::StrongFocus);
    // Qt's menu would pop up at the right press, in English, and swallow a
    // right drag that goes on into the wave view.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Qt turns the controls of a scroll bar round so that Up lowers the value,
// and Left and Right turn round with them; Left must lower it too.
void TScrollBar::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Left: triggerAction(SliderSingleStepSub); return;
        case Qt::Key_Right: triggerAction(SliderSingleStepAdd); return;
        default: break;
        }
    }
    QScrollBar::keyPressEvent(event);
}
