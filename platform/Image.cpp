#include "Image.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
TShiftState Shift(const QMouseEvent* e)
{
    TShiftState s = 0;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

TMouseButton ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return TMouseButton::mbLeft;
    case Qt::RightButton: return TMouseButton::mbRight;
    default: return TMouseButton::mbMiddle;
    }
}

TMouseButton Button(const QMouseEvent* e) { return ButtonOf(e->button()); }

// The picture pixel a position falls in.
QPoint Pixel(QPointF p) { return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))}; }

QPoint PixelAt(const QMouseEvent* e) { return Pixel(e->position()); }

}  // namespace

TImage::TImage(QWidget* parent, int left, int top, int width, int height) : QWidget(parent)
{
    setGeometry(left, top, width, height);
    setMouseTracking(true);  // moves without a button feed the readout
    qApp->installEventFilter(this);
}

TCanvas& TImage::Canvas()
{
    if (!FCanvas) {
        FPicture = QImage(width(), height(), QImage::Format_RGB32);
        FPicture.fill(Qt::white);
        FCanvas = std::make_unique<TCanvas>(FPicture);
        FCanvas->OnChange = [this] { update(); };
    }
    return *FCanvas;
}

void TImage::PutBack(const std::optional<QImage>& saved)
{
    if (!saved) {
        FCanvas.reset();
        FPicture = QImage();
    } else {
        Canvas();
        FPicture = *saved;  // the canvas draws on this same image
    }
    update();
}

void TImage::paintEvent(QPaintEvent*)
{
    if (!FCanvas) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}


bool TImage::Reported(const QMouseEvent* e) const
{
    return FHeld != Qt::NoButton || rect().contains(PixelAt(e));
}

bool TImage::Holds(Qt::MouseButton b) const
{
    switch (b) {
    case Qt::LeftButton: return HoldingButtons & ssLeft;
    case Qt::RightButton: return HoldingButtons & ssRight;
    case Qt::MiddleButton: return HoldingButtons & ssMiddle;
    default: return false;
    }
}

// The holding button went up where we never heard of it (a grab taken by the
// window system, a box opened mid-stroke): the drag ends here, as a release.
void TImage::EndMissedHold(const QMouseEvent* e, QPoint at)
{
    if (FHeld == Qt::NoButton) return;
    const QEvent::Type type = e->type();
    const bool pressedAgain =
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && e->button() == FHeld;
    const bool ownRelease = type == QEvent::MouseButtonRelease && e->button() == FHeld;
    if (!pressedAgain && (ownRelease || (e->buttons() & FHeld))) return;
    const TMouseButton button = ButtonOf(FHeld);
    FHeld = Qt::NoButton;
    if (OnMouseUp) OnMouseUp(button, Shift(e), at.x(), at.y());
}

void TImage::Press(const QMouseEvent* e, QPoint at)
{
    if (FHeld == Qt::NoButton && Holds(e->button())) FHeld = e->button();
    if (OnMouseDown) OnMouseDown(Button(e), Shift(e), at.x(), at.y());
}

void TImage::Move(const QMouseEvent* e, QPoint at)
{
    if (OnMouseMove) OnMouseMove(Shift(e), at.x(), at.y());
}

void TImage::Release(const QMouseEvent* e, QPoint at)
{
    if (e->button() == FHeld) FHeld = Qt::NoButton;
    if (OnMouseUp) OnMouseUp(Button(e), Shift(e), at.x(), at.y());
}

void TImage::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    EndMissedHold(e, PixelAt(e));
    if (Reported(e)) Press(e, PixelAt(e));
}

void TImage::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    EndMissedHold(e, PixelAt(e));
    if (Reported(e)) Move(e, PixelAt(e));
}

void TImage::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    EndMissedHold(e, PixelAt(e));
    if (Reported(e)) Release(e, PixelAt(e));
}

// Qt hands a widget the second quick press only as a double click, with no
// press before it; every physical press is a press to us.
void TImage::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

bool TImage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
    if (watched == this || !watched->isWidgetType() || !(OnMouseDown || OnMouseMove || OnMouseUp))
        return false;
    const auto* e = static_cast<const QMouseEvent*>(event);
    const QPoint at = Pixel(mapFromGlobal(e->globalPosition()));
    EndMissedHold(e, at);
    // What Qt gives another image is that image's: its own press, or one
    // holding the pointer, never ours.
    if (dynamic_cast<TImage*>(watched)) return false;
    auto* other = static_cast<QWidget*>(watched);
    if (other->window() != window() || !isVisible()) return false;
    // A left button held for another control keeps the pointer there.
    Qt::MouseButtons others = e->buttons();
    if (press) others &= ~e->button();
    const bool forUs = FHeld != Qt::NoButton || (rect().contains(at) && !(others & Qt::LeftButton));
    if (!forUs) return false;
    if (press)
        Press(e, at);
    else if (type == QEvent::MouseMove)
        Move(e, at);
    else
        Release(e, at);
    return true;
}
