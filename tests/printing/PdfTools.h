#pragma once

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace km5::test {

// What poppler's command-line tools read from a PDF file. Each returns an
// empty result when the tool is missing or fails.
struct PdfTools {
    static bool available() {
        for (const char *tool : {"pdftotext", "pdffonts", "pdfimages", "pdfinfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return false;
        return true;
    }

    static QByteArray output(const QString &tool, const QStringList &args) {
        QProcess p;
        p.start(tool, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return {};
        return p.readAllStandardOutput();
    }
    static QString run(const QString &tool, const QStringList &args) {
        return QString::fromUtf8(output(tool, args));
    }

    // The first page rendered by poppler in grey, stretched to size, as a
    // PDF viewer shows it at that size; a null image when it cannot be.
    static QImage grayPage(const QString &file, QSize size) {
        return QImage::fromData(
            output(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-gray"), QStringLiteral("-scale-to-x"),
                    QString::number(size.width()), QStringLiteral("-scale-to-y"),
                    QString::number(size.height()), file}),
            "PGM");
    }

    // The page's text with every blank and line break taken out, so a text
    // is found however the tool splits it into words and lines.
    static QString text(const QString &file) {
        return compact(run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
    }
    static QString compact(QString s) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        return s.remove(blanks);
    }

    // One entry per font: its name and whether it is embedded.
    struct Font {
        QString name;
        bool embedded = false;
    };
    static QList<Font> fonts(const QString &file) {
        QList<Font> list;
        const QStringList lines =
            run(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two heading lines, then "name type encoding emb sub uni object ID";
        // the type may hold blanks ("CID TrueType"), the last five columns not.
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList cols = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (cols.size() >= 7)
                list.append(Font{cols.first(), cols[cols.size() - 5] == QLatin1String("yes")});
        }
        return list;
    }

    static int pageCount(const QString &file) {
        static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"),
                                              QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = pages.match(run(QStringLiteral("pdfinfo"), {file}));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // The images drawn on the pages, as "pdfimages -list" counts them.
    static int imageCount(const QString &file) {
        const QStringList lines = imageList(file);
        return lines.size() < 2 ? -1 : int(lines.size() - 2);
    }

    // The encoding of every image ("image" for Flate, "jpeg", ...), the
    // column "enc" of "pdfimages -list".
    static QStringList imageEncodings(const QString &file) {
        const QStringList lines = imageList(file);
        QStringList encodings;
        for (qsizetype i = 2; i < lines.size(); ++i)
            encodings << lines[i].simplified().section(QLatin1Char(' '), 8, 8);
        return encodings;
    }

    static QStringList imageList(const QString &file) {
        return run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace km5::test
