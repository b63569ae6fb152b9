// Scales the window icon to the sizes a desktop's icon theme asks for:
//   km5_icon_sizes <icon.png> <output folder> <size>...
// writes <output folder>/<size>.png for each size. The icon is pixel art, so
// whole multiples of its size keep hard pixel edges; other sizes are taken
// smoothly from the next whole multiple above them.
#include <cstdio>
#include <QDir>
#include <QImage>
#include <QString>

int main(int argc, char *argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <icon.png> <output folder> <size>...\n", argv[0]);
        return 2;
    }
    const QImage icon(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull() || icon.width() != icon.height()) {
        std::fprintf(stderr, "%s: not a square picture\n", argv[1]);
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path()))
        return 1;
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "bad size %s\n", argv[i]);
            return 2;
        }
        const int multiple = (size + icon.width() - 1) / icon.width();
        QImage image = icon.scaled(icon.width() * multiple, icon.height() * multiple,
                                   Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (image.width() != size)
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString name = out.filePath(QString::number(size) + QStringLiteral(".png"));
        if (!image.save(name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
