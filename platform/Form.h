// A top-level window of fixed client size whose close requests go through
// OnCloseQuery first: the window closes only if CanClose is still true.
#pragma once

#include <QMimeData>
#include <QString>
#include <QWidget>

#include <functional>

class TForm : public QWidget {
public:
    TForm(int clientWidth, int clientHeight);

    std::function<void(bool& CanClose)> OnCloseQuery;

    // Drops: the window takes one local file whose name OnAcceptFile accepts
    // (no folders, never several at once) and hands it to OnDropFile once
    // the drag has ended, so that the handler may ask questions.
    std::function<bool(const QString& FileName)> OnAcceptFile;
    std::function<void(const QString& FileName)> OnDropFile;

    // Asks OnCloseQuery as a close request would; true when it allows it.
    bool CloseQuery();

    // Centres the window's frame on the desktop.
    void CenterOnDesktop();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString DroppableFile(const QMimeData* data) const;
};
