// SPDX-License-Identifier: MIT
// Writes the window icon as the PNGs of an icon theme: SOURCE scaled to each SIZE by
// nearest neighbor, so the two-color pixel picture stays sharp instead of blurring.
//   iconpng SOURCE DIRECTORY NAME SIZE...  writes DIRECTORY/SIZExSIZE/apps/NAME.png

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: iconpng SOURCE DIRECTORY NAME SIZE...\n", stderr);
        return 2;
    }
    const QString sourcePath = QString::fromLocal8Bit(argv[1]);
    const QImage source(sourcePath);
    if (source.isNull()) {
        std::fprintf(stderr, "iconpng: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString directory = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "iconpng: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(directory).arg(size);
        const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
        const QImage scaled =
            source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!QDir().mkpath(folder) || !scaled.save(path, "PNG")) {
            std::fprintf(stderr, "iconpng: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
