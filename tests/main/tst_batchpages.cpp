// The page of a passport file is the same whichever route makes it: opened in
// the editor and saved as PDF, or saved with others from the search window's
// selection. Both are read back as a reader would: poppler's text of the page
// and the page rendered at 150 dpi, pixel for pixel.

#include "document/SettingsFile.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "platform/IniFile.h"
#include "platform/ShortString.h"
#include "tests/printing/ArchivalChecks.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace km5;
using km5::test::answerFileDialog;
using km5::test::answerMessageBoxes;
using km5::test::FileDialogSeen;
using km5::test::SeenBox;
using km5::test::whenModal;

namespace {

// Passport files as another workstation or an old version left them, in
// Windows-1251: the name and the file's text.
struct Fixture {
    const char *name;
    const char *text;
};
const Fixture Fixtures[] = {
    {"dated", "[Header]\r\nFirmName=Квадрион\r\nDate=25 июля 2020г.\r\nNumber=№ 0042\r\n"
              "OwnerFirm=ООО «Центр метрологии»\r\nKM_5Number=№ 51592\r\nDateProduct= 2015г.\r\n"
              "[CommonData]\r\nDiametr= 110 мм\r\nRz= Rz 7  \r\nCl=_5910_\r\n"
              "[Sign]\r\nPoveritel=Петров П.П.\r\nSertificatNumber=Н-555\r\n"},
    // No date: both dates keep the form's texts at start, as in a fresh window.
    {"undated", "[Header]\r\nNumber=№ 0043\r\nKM_5Number=№ 7\r\n"},
    // The date the form starts with: no change, so the footer keeps its own.
    {"startdate", "[Header]\r\nDate=  6 мая 2000г.\r\nKM_5Number=№ 12\r\n"},
    // An empty block number empties the label under the drawing.
    {"nonumber", "[Header]\r\nDate=1 января 2021г.\r\nKM_5Number=\r\n"},
    // Control characters a stored value keeps print as blanks either way.
    {"controls", "[Header]\r\nDate=3\tмарта\x01"
                 "2022г.\r\nOwnerFirm=Лаб\x07"
                 "оратория\x0b№1\x1f\r\nKM_5Number=№\t99\r\n"},
    // Only the signature: the header of the form at start.
    {"signonly", "[Sign]\r\nPoveritel=Сидоров С.С.\r\n"},
};

bool writeFixture(const QString &path, const char *utf8) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(toCp1251(QString::fromUtf8(utf8))) >= 0;
}

QByteArray run(const QString &tool, const QStringList &args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QString layoutText(const QString &pdf) {
    return QString::fromUtf8(
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

QImage pageAt150(const QString &pdf) {
    return QImage::fromData(
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-gray"), pdf}),
        "PGM");
}

// The first row of differing pixels, or -1.
int firstDifferentRow(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return 0;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0)
            return y;
    return -1;
}

} // namespace

class TestBatchPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        for (const char *tool : {"pdftotext", "pdftoppm"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils are not installed");
        const QString files = m_dir.filePath(QStringLiteral("passports"));
        QVERIFY(QDir().mkpath(files));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("batch"))));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("single"))));
        IniFile(m_dir.filePath(QStringLiteral("km5.ini")))
            .WriteString(QStringLiteral("Setting"), QStringLiteral("FilePath"), files);
        QStringList paths;
        for (const Fixture &f : Fixtures) {
            paths << QDir(files).filePath(QString::fromLatin1(f.name) + QStringLiteral(".km5"));
            QVERIFY(writeFixture(paths.last(), f.text));
        }

        // "Сохранить выбранные в PDF..." over all of them, from a window
        // that shows a passport of its own.
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setElementText(element("HeaderDataEdit"), QStringLiteral("9 сентября 1999г."));
        form.setElementText(element("KM_5NumberEdit"), QStringLiteral("№ 1"));
        QList<SeenBox> summary(1);
        bool asked = false;
        whenModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            asked = true;
            answerMessageBoxes({QMessageBox::Ok}, &summary, 60000);
            dialog->setDirectory(m_dir.filePath(QStringLiteral("batch")));
            static_cast<QDialog *>(dialog)->accept();
        });
        form.savePassportsPdf(paths, &form);
        QVERIFY(asked);
        QVERIFY2(summary[0].text.startsWith(QStringLiteral("Сохранено файлов PDF в папке ")),
                 qPrintable(summary[0].text));
        QVERIFY2(summary[0].text.endsWith(QStringLiteral(": %1.").arg(paths.size())),
                 qPrintable(summary[0].text));
    }

    // Each passport opened alone in a fresh window, as the search window
    // opens it, and saved with "Сохранить в PDF...": the same text and the
    // same page as the file the selection's command wrote for it.
    void batchPageIsTheEditorsPage_data() {
        QTest::addColumn<QString>("name");
        for (const Fixture &f : Fixtures)
            QTest::newRow(f.name) << QString::fromLatin1(f.name);
    }
    void batchPageIsTheEditorsPage() {
        QFETCH(QString, name);
        const QString passport = m_dir.filePath(QStringLiteral("passports/") + name + ".km5");
        const QString single = m_dir.filePath(QStringLiteral("single/") + name + ".pdf");
        const QString batch = m_dir.filePath(QStringLiteral("batch/") + name + ".pdf");
        QVERIFY(QFileInfo::exists(batch));
        {
            TMainForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            // As the search window opens a passport.
            form.setCurrentCaption(passport);
            form.loadPassport(passport);
            FileDialogSeen seen;
            QList<SeenBox> created(1);
            answerFileDialog(single, &seen,
                             [&] { answerMessageBoxes({QMessageBox::Ok}, &created); });
            form.SavePdfClick();
            QVERIFY(seen.shown);
            QCOMPARE(created[0].text, QStringLiteral("Создан файл ") + single);
        }
        const QString text = layoutText(single);
        QVERIFY(!text.trimmed().isEmpty());
        QCOMPARE(layoutText(batch), text);
        const QImage one = pageAt150(single), many = pageAt150(batch);
        QVERIFY(!one.isNull());
        QCOMPARE(many.size(), one.size());
        QCOMPARE(firstDifferentRow(one, many), -1);
        // Both archival, whatever the stored values hold.
        for (const QString &pdf : {single, batch}) {
            const QString faults = km5::test::preflightFaults(pdf);
            QVERIFY2(faults.isEmpty(), qPrintable(faults));
        }
    }

    // What the editor shows of the dated passport is on both pages: its
    // date under the signature and its number under the drawing.
    void mirrorsReachThePage() {
        const QString text = layoutText(m_dir.filePath(QStringLiteral("batch/dated.pdf")));
        static const QRegularExpression signDate(QStringLiteral("Дата:\\s+25 июля 2020г\\."));
        QVERIFY2(text.contains(signDate), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("№ 51592")), qPrintable(text));
        QCOMPARE(text.count(QStringLiteral("25 июля 2020г.")), 2);
        QCOMPARE(text.count(QStringLiteral("№ 51592")), 2);
        QVERIFY(!text.contains(QStringLiteral("24 августа 1999г.")));
        QVERIFY(!text.contains(QStringLiteral("№ _______")));
    }

private:
    km5::test::MainWindowFixture m_dir{QDate(2000, 5, 6)};
};

int main(int argc, char **argv) {
    // No spooler of the machine's own: pages go to PDF files.
    qputenv("CUPS_SERVER", "/nonexistent/km5-test-cups.sock");
    QApplication app(argc, argv);
    TestBatchPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batchpages.moc"
