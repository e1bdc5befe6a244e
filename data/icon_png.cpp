// Build step: the application icon as PNG at every size the desktop's icon
// theme asks for. The icon is pixel art, so it is scaled by repeating pixels,
// never by blending them: every size stays as crisp as the 32-pixel original.
#include <QImage>
#include <QString>

#include "app/glyphs/mainicon.xpm"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const QImage icon(mainicon_xpm);
    for (int size : {32, 48, 64, 128, 256}) {
        const QImage scaled = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!scaled.save(QString("%1/morlix-%2.png").arg(argv[1]).arg(size), "PNG")) return 1;
    }
    return 0;
}
