#include "document/FieldCatalogue.h"
#include "printing/FieldMarks.h"
#include "printing/PageComposer.h"
#include "tests/printing/TestFields.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QTest>

using namespace km5;
using namespace km5::test;

namespace {

// The scale of an A4 page at 600 dpi as the program's printer has it.
double a4Scale() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setResolution(600);
    printer.setFullPage(false);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QSize area = printer.pageLayout().paintRectPixels(600).size();
    return PageComposer::pageValues(area.width(), area.height()).M;
}

// The title or the signature panel, where the long texts of the table stand.
QImage printedPanel(const PassportFields &fields, PanelId id, double S) {
    const PageComposer composer(&fields, QImage());
    QImage map;
    if (id == PanelId::Title)
        composer.PrintProtocol(map, S);
    else
        composer.PrintFooter(map, S);
    return map;
}

} // namespace

class TestFieldMarks : public QObject {
    Q_OBJECT

private slots:
    void overflow_data();
    void overflow();
    void marksCombine();
    void noPageNoOverflowMark();

private:
    const double m_S = a4Scale();
};

void TestFieldMarks::overflow_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    struct Row {
        const char *tag, *field, *text;
        int length;
        bool fits;
    };
    const Row rows[] = {
        // What the passport holds at start fits everywhere.
        {"laboratory at start", "PoveritelFirmEdit", "Квадрион", 8, true},
        {"owner at start", "OwnerFirmEdit", "Квадрион", 8, true},
        {"inspector at start", "PoveritelEdit", "Иванов И.И.", 11, true},
        {"number at start", "KM_5NumberEdit", "№ _______", 9, true},
        {"rz at start", "RzMaskEdit", " Rz 5  ", 7, true},
        {"empty", "OwnerFirmEdit", "", 0, true},
        // The laboratory's name up to the passport date on its line.
        {"laboratory 61 covers the date", "PoveritelFirmEdit",
         "Испытательная лаборатория неразрушающего контроля АО \"Кварцы\"", 61, false},
        {"laboratory 30 fits", "PoveritelFirmEdit", "Лаборатория ООО \"Квадрион-НК\".", 30, true},
        // The inspector's name up to "Дата:".
        {"inspector 42 hides the date label", "PoveritelEdit",
         "Константинопольский Александр Вениаминович", 42, false},
        {"inspector 20 fits", "PoveritelEdit", "Петров Петр Петрович", 20, true},
        // The owner's name has its line to itself, up to the frame.
        {"owner 83 cut at the frame", "OwnerFirmEdit",
         "Федеральное государственное унитарное предприятие \"Уральский завод "
         "трубопроводов\" Н",
         83, false},
        {"owner 56 fits", "OwnerFirmEdit",
         "Федеральное государственное унитарное предприятие \"Урал\"", 56, true},
        // A number runs into ", дата изготовления:".
        {"number 20 covers the label", "KM_5NumberEdit", "№ ЖМШ-1234567/2000ГШ", 20, false},
        // A date runs into the "<<" mark at the panel's corner.
        {"date 50 covers the mark", "HeaderDataEdit",
         "  6 мая 2000г., переиздан 24 августа 1999 года в г", 50, false},
        {"certificate 50 hides the signature", "SertificatNumberEdit",
         "Удостоверение № 0123456789 выдано 12.12.2012 в г.Н", 50, false},
    };
    for (const Row &r : rows) {
        QTest::newRow(r.tag) << QString::fromUtf8(r.field) << QString::fromUtf8(r.text) << r.length
                             << r.fits;
    }
}

void TestFieldMarks::overflow() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(bool, fits);
    QCOMPARE(text.size(), length);
    const ElementSpec &e = element(field.toStdString());
    QVERIFY(fits || e.panel == PanelId::Title || e.panel == PanelId::Sign);
    const QImage device(1, 1, QImage::Format_RGB32);
    const int visible = PageComposer::visibleCharacters(e, text, m_S, &device);
    const int end = PageComposer::roomEnd(e, m_S);
    const QStringList marks = fieldMarks(e, text, m_S, &device);
    // The window measures with no device of its own: it counts as a PDF page
    // at the printer's resolution does.
    QBuffer file;
    QPdfWriter pdf(&file);
    pdf.setResolution(600);
    QCOMPARE(PageComposer::visibleCharacters(e, text, m_S, nullptr), visible);
    QCOMPARE(PageComposer::visibleCharacters(e, text, m_S, &pdf), visible);
    if (fits) {
        QCOMPARE(visible, length);
        QVERIFY2(marks.isEmpty(), qPrintable(marks.join(';')));
        return;
    }
    QVERIFY(visible < length);
    QCOMPARE(marks, QStringList{QStringLiteral("Не помещается на бланке: %1 из %2 знаков видны")
                                    .arg(visible)
                                    .arg(length)});
    // One character more reaches what follows on the line or the frame.
    const QRect more = PageComposer::textCell(e, text.left(visible + 1), m_S, &device);
    QVERIFY(more.right() >= end);

    // On the printed panel the visible part leaves everything from the end of
    // its room onwards as it is without the field's text (a glyph may reach a
    // pixel or two past its cell).
    TestFields without, withVisible;
    without.set(e.name, QString());
    withVisible.set(e.name, text.left(visible));
    const QImage a = printedPanel(without, e.panel, m_S);
    const QImage b = printedPanel(withVisible, e.panel, m_S);
    const QRect cell = PageComposer::textCell(e, text.left(visible), m_S, &a);
    const QRect beyond(QPoint(end + 2, cell.top()), QPoint(a.width() - 1, cell.bottom()));
    QVERIFY(beyond.isValid());
    QCOMPARE(b.copy(beyond), a.copy(beyond));
    // And the whole text covers some of it.
    TestFields withAll;
    withAll.set(e.name, text);
    const QRect covered(QPoint(end, cell.top()), beyond.bottomRight());
    QVERIFY(printedPanel(withAll, e.panel, m_S).copy(covered) != a.copy(covered));
}

void TestFieldMarks::marksCombine() {
    // The tolerance mark first, then the overflow mark, each once.
    const ElementSpec &rz = element("RzMaskEdit");
    const QString text = QStringLiteral(" Rz 12345678901234567890");
    const QStringList marks = fieldMarks(rz, text, m_S, nullptr);
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0], QStringLiteral("Вне допуска: (не более Rz 10)"));
    QVERIFY(marks[1].startsWith(QStringLiteral("Не помещается на бланке: ")));
    QVERIFY(marks[1].endsWith(QStringLiteral(" из 24 знаков видны")));
    QCOMPARE(fieldMarks(rz, QStringLiteral(" Rz 11 "), m_S, nullptr),
             QStringList{QStringLiteral("Вне допуска: (не более Rz 10)")});
}

void TestFieldMarks::noPageNoOverflowMark() {
    // Where no page can be composed there is no room to judge.
    const ElementSpec &owner = element("OwnerFirmEdit");
    QVERIFY(fieldMarks(owner, QString(200, QLatin1Char('W')), 0, nullptr).isEmpty());
    // Nor at a scale past the page arithmetic's 16-bit range.
    QVERIFY(fieldMarks(owner, QString(200, QLatin1Char('W')), 1000, nullptr).isEmpty());
    QVERIFY(!fieldMarks(owner, QString(200, QLatin1Char('W')), m_S, nullptr).isEmpty());
}

int main(int argc, char **argv) {
    qputenv("CUPS_SERVER", "/nonexistent/km5-test-cups.sock");
    QApplication app(argc, argv);
    TestFieldMarks test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_fieldmarks.moc"
