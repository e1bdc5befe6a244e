/*
 * A fixed-size top-level window that sends close requests through OnCloseQuery and takes exactly
 * one dropped local file. DroppableFile repeats the same check at drag enter, move and drop. The
 * accepted name reaches OnDropFile only after the drop event has returned.
 */
#include "Form.h"

#include "Application.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QUrl>

// CustomizeWindowHint drops the default decorations, so only the listed ones appear and there is
// no maximise button.
TForm::TForm(int clientWidth, int clientHeight)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint)
{
    setFixedSize(clientWidth, clientHeight);
    setAcceptDrops(true);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    // canClose starts true, so without a handler every close is allowed.
    if (OnCloseQuery) Application->Guard([&] { OnCloseQuery(canClose); });
    return canClose;
}

void TForm::closeEvent(QCloseEvent* event) { event->setAccepted(CloseQuery()); }

void TForm::CenterOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect desk = screen->geometry();
    const QRect frame = frameGeometry();
    // The desk centre minus half the frame gives the frame's corner, and adding the offset between
    // pos() and that corner turns it into a widget position.
    move(desk.center() - QPoint(frame.width() / 2, frame.height() / 2) +
         (pos() - frame.topLeft()));
}

QString TForm::DroppableFile(const QMimeData* data) const
{
    // Without both handlers no drag is accepted, since no one would take the file.
    if (!OnAcceptFile || !OnDropFile || !data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString name = urls.front().toLocalFile();
    if (QFileInfo(name).isDir() || !OnAcceptFile(name)) return {};
    return name;
}

void TForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppableFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppableFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm::dropEvent(QDropEvent* event)
{
    const QString name = DroppableFile(event->mimeData());
    if (name.isEmpty()) return;
    event->acceptProposedAction();
    // The drag source waits for the drop to end; questions come after.
    QTimer::singleShot(0, this, [this, name] {
        if (OnDropFile) OnDropFile(name);
    });
}
