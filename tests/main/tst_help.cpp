#include "main/HelpCommand.h"
#include "main/MainForm.h"
#include "platform/AppServices.h"
#include "tests/support/ModalAnswer.h"

#include <memory>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolButton>
#include <QtTest>

using namespace km5;

namespace {

void writeText(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every picture the shown document names, with whether it was loaded.
QList<QPair<QString, bool>> pictures(QTextBrowser *viewer) {
    QList<QPair<QString, bool>> found;
    QTextDocument *doc = viewer->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QVariant image = doc->resource(QTextDocument::ImageResource, QUrl(name));
            found.append({name, image.isValid() && !image.value<QImage>().isNull()});
        }
    return found;
}

QTextBrowser *openViewer(QWidget *form) {
    return form->findChild<QTextBrowser *>(QStringLiteral("HelpViewer"));
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        AppServices::setExeName(m_dir->filePath(QStringLiteral("km5")));
        m_form = std::make_unique<TMainForm>();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }
    void cleanup() {
        m_form.reset();
        m_dir.reset();
        HelpCommand::setGuideFile({});
    }

    // F1 and the tool bar's help button open the guide in the program's own
    // window, pictures included; asked again, the one window comes back.
    void f1AndTheButtonOpenTheGuide_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("F1") << true;
        QTest::newRow("help button") << false;
    }
    void f1AndTheButtonOpenTheGuide() {
        QFETCH(bool, byKey);
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("help/docs")));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(m_dir->filePath(QStringLiteral("help/docs/window.png"))));
        const QString guide = m_dir->filePath(QStringLiteral("help/README.md"));
        writeText(guide, "# Руководство\n\nПервый абзац.\n\n![Окно](docs/window.png)\n");
        HelpCommand::setGuideFile(guide);

        auto ask = [&] {
            if (byKey) {
                QTest::keyClick(m_form.get(), Qt::Key_F1);
            } else {
                auto *button = m_form->findChild<QToolButton *>(QStringLiteral("HelpSpeedButton"));
                QVERIFY(button);
                QTest::mouseClick(button, Qt::LeftButton);
            }
        };
        ask();
        QTextBrowser *viewer = openViewer(m_form.get());
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->isVisible());
        QVERIFY(viewer->isWindow());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Руководство пользователя km5"));
        QVERIFY(viewer->toPlainText().contains(QStringLiteral("Первый абзац.")));
        const auto shown = pictures(viewer);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().second, qPrintable(shown.first().first));

        viewer->close();
        QTRY_VERIFY(!openViewer(m_form.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        ask();
        QTRY_VERIFY(openViewer(m_form.get()) && openViewer(m_form.get())->isVisible());
        ask();
        QCOMPARE(m_form->findChildren<QTextBrowser *>(QStringLiteral("HelpViewer")).size(), 1);
    }

    // A guide that is not there is an error naming the file, not an empty
    // window.
    void missingGuideIsAnError() {
        const QString guide = m_dir->filePath(QStringLiteral("нет/README.md"));
        HelpCommand::setGuideFile(guide);
        test::SeenBox seen;
        test::answerMessageBox(QMessageBox::Ok, &seen);
        QTest::keyClick(m_form.get(), Qt::Key_F1);
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Ошибка"));
        QVERIFY2(seen.text.contains(guide), qPrintable(seen.text));
        QVERIFY(!openViewer(m_form.get()));
    }

    // The guide as the build lays it out for the program: it reads as the
    // user's Russian guide, every picture it names is there, and its link to
    // the administrator's guide leads to a page that opens.
    void builtGuideShowsWhole() {
        HelpCommand::setGuideFile(QStringLiteral(KM5_BUILT_GUIDE));
        QTest::keyClick(m_form.get(), Qt::Key_F1);
        QTextBrowser *viewer = openViewer(m_form.get());
        QVERIFY(viewer);
        QVERIFY(viewer->toPlainText().contains(QStringLiteral("Первый день")));
        const auto shown = pictures(viewer);
        QVERIFY(shown.size() >= 5);
        for (const auto &picture : shown)
            QVERIFY2(picture.second, qPrintable(picture.first));
        const QUrl admin = viewer->source().resolved(QUrl(QStringLiteral("docs/admin.md")));
        QVERIFY2(QFile::exists(admin.toLocalFile()), qPrintable(admin.toLocalFile()));
        viewer->setSource(admin);
        QVERIFY(viewer->toPlainText().contains(QStringLiteral("Руководство администратора")));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainForm> m_form;
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
