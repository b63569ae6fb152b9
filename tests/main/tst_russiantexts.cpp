/*
 * Opens the file, print and preview dialogs, gathers the texts they show and fails on any Latin
 * word that is not expected there. It has its own main, because the Russian system locale must be
 * in place while QApplication is constructed. The account's LC_ALL is saved before that and handed
 * to the test object, which checks that the environment came back unchanged. The texts go from
 * shownTexts through latinWords, whose result must be an empty list.
 */
#include "main/Startup.h"

#include <clocale>
#include <memory>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace km5;

namespace {

// Every text a user can read in a dialog: captions, labels, buttons and
// their hints, list entries, the cells and headers of its views.
QStringList shownTexts(QWidget *dialog) {
    QStringList out;
    // Blank texts are dropped here, so callers can pass captions and headers without checking
    // them.
    auto add = [&out](const QString &text) {
        if (!text.trimmed().isEmpty())
            out << text;
    };
    // findChildren leaves out the dialog itself, so its title is added separately.
    add(dialog->windowTitle());
    // The search goes down through all levels, and a widget is tested against each type in turn,
    // since the checks are not exclusive.
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (auto *label = qobject_cast<QLabel *>(w))
            add(label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            add(button->text());
            add(button->toolTip());
        }
        if (auto *group = qobject_cast<QGroupBox *>(w))
            add(group->title());
        if (auto *combo = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                add(tabs->tabText(i));
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
            const QAbstractItemModel *model = view->model();
            // Rows are counted below the view's root, which in a file dialog is the folder on
            // show; the model's own root would lead to other parts of the file system.
            const QModelIndex root = view->rootIndex();
            for (int col = 0; col < model->columnCount(root); ++col) {
                add(model->headerData(col, Qt::Horizontal).toString());
                for (int row = 0; row < model->rowCount(root); ++row)
                    add(model->index(row, col, root).data().toString());
            }
        }
        // Qt derives an action's tooltip from its text when none is set, so a text may be listed
        // twice; that does no harm to the search.
        for (QAction *action : w->actions()) {
            add(action->text());
            add(action->toolTip());
        }
    }
    return out;
}

// Latin words left once names that read the same in Russian (PDF, the units
// of size, file names the test made) are taken out.
QStringList latinWords(const QStringList &texts, const QStringList &names) {
    // Two letters in a row make a word, so "A4" passes while "Open" is caught.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    // The match must equal an entry exactly, case included: "1.95 KiB" passes, but "PDFs" would be
    // reported.
    static const QStringList kept{QStringLiteral("PDF"), QStringLiteral("KiB"),
                                  QStringLiteral("MiB"), QStringLiteral("km")};
    QStringList found;
    // The text is copied, because the names are cut out of it before the search; the report
    // therefore quotes it without them.
    for (QString text : texts) {
        for (const QString &name : names)
            text.remove(name);
        for (const QRegularExpressionMatch &m : word.globalMatch(text))
            if (!kept.contains(m.captured()))
                found << m.captured() + QStringLiteral(" in \"") + text + u'"';
    }
    return found;
}

} // namespace

// The program is Russian whatever the account's language: the file, print
// and preview dialogs show no English word, dates and sizes included.
class TestRussianTexts : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other tests, and QtTest skips them if it fails. The translator is a member
    // because it has to outlive every dialog.
    void initTestCase() { QVERIFY(prepareApplication(*qApp, m_translator)); }

    // Qt's system locale is Russian; the C library and the environment keep
    // the account's own.
    void localeIsRussian() {
        QCOMPARE(QLocale::system().language(), QLocale::Russian);
        QCOMPARE(QLocale().language(), QLocale::Russian);
        QCOMPARE(qgetenv("LC_ALL"), m_accountLocale);
        // A null second argument only asks for the current locale. Without LC_ALL the C library is
        // expected to be in its initial "C" locale.
        QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)),
                 m_accountLocale.isEmpty() ? QByteArray("C") : m_accountLocale);
    }

    void dialogsShowOnlyRussian_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("file dialog, list") << "list";
        QTest::newRow("file dialog, details") << "details";
        QTest::newRow("print dialog") << "print";
        QTest::newRow("preview") << "preview";
    }
    void dialogsShowOnlyRussian() {
        QFETCH(QString, dialog);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("passports")));
        QFile file(dir.filePath(QStringLiteral("a.km5")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The folder and the 2000-byte file give the details view a type, a size and a date to put
        // into words.
        file.write(QByteArray(2000, 'x'));
        file.close();
        // The printer is declared before the dialog and so outlives it; the print dialogs keep a
        // pointer to it.
        QPrinter printer;
        std::unique_ptr<QDialog> shown;
        if (dialog == QLatin1String("print")) {
            shown = std::make_unique<QPrintDialog>(&printer);
        } else if (dialog == QLatin1String("preview")) {
            shown = std::make_unique<QPrintPreviewDialog>(&printer);
        } else {
            auto files = std::make_unique<QFileDialog>(nullptr, QString(), dir.path());
            // A native dialog would have no Qt child widgets for shownTexts to read.
            files->setOption(QFileDialog::DontUseNativeDialog);
            files->setNameFilter(QStringLiteral("*.km5"));
            files->setViewMode(dialog == QLatin1String("details") ? QFileDialog::Detail
                                                                  : QFileDialog::List);
            shown = std::move(files);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        // The folder is read in the background: wait for its two entries.
        if (auto *files = qobject_cast<QFileDialog *>(shown.get())) {
            auto *list = files->findChild<QAbstractItemView *>(dialog == QLatin1String("details")
                                                                   ? QStringLiteral("treeView")
                                                                   : QStringLiteral("listView"));
            QVERIFY(list);
            // The check is repeated until both the folder and the file are listed; the name filter
            // does not hide the folder.
            QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 2);
        }
        // Names are removed in this order, so full paths precede their parts: with "user" cut
        // first, "/home/user" would no longer match and "home" would be reported.
        const QStringList names{dir.path(),
                                QStringLiteral("passports"),
                                QStringLiteral("a.km5"),
                                QStringLiteral("*.km5"),
                                QDir::homePath(),
                                QDir::home().dirName()};
        QCOMPARE(latinWords(shownTexts(shown.get()), names), QStringList());
    }

public:
    // Public so that main can fill it before the tests run.
    QByteArray m_accountLocale;

private:
    QTranslator m_translator;
};

int main(int argc, char *argv[]) {
    // Read first, so that the comparison has the value from before the locale object existed.
    const QByteArray accountLocale = qgetenv("LC_ALL");
    auto russian = std::make_unique<RussianSystemLocale>();
    QApplication app(argc, argv);
    // The locale object is needed just while the application is constructed; the tests then check
    // that its effect on Qt remains and the environment is the account's again.
    russian.reset();
    TestRussianTexts test;
    test.m_accountLocale = accountLocale;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_russiantexts.moc"
