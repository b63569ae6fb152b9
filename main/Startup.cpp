#include "main/Startup.h"

#include "assets/Assets.h"
#include "platform/AccessibleMenuItem.h"
#include "platform/AccessLetterStyle.h"
#include "platform/ListNames.h"

#include <clocale>
#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>

#include <csignal>

namespace km5 {

QString programTitle() {
    return QStringLiteral("ПАСПОРТ ВТК");
}

bool prepareCoreApplication(QCoreApplication &app, QTranslator &qtTranslator) {
    // A file-size limit (quotas, some shares) would end the program in the
    // middle of a save, the passport cut and the edits lost; ignored, the
    // write fails with EFBIG and the save reports it like any other failure.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setApplicationVersion(QStringLiteral(KM5_VERSION));
    app.setProperty("Title", programTitle());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const bool translated = qtTranslator.load(QStringLiteral("qtbase_ru"),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translated)
        app.installTranslator(&qtTranslator);
    auto *ownTexts = new QTranslator(&app);
    if (ownTexts->load(QStringLiteral(":/km5/km5_ru.qm")))
        app.installTranslator(ownTexts);
    return translated;
}

bool prepareApplication(QApplication &app, QTranslator &qtTranslator) {
    // The desktop entry that the window system matches the windows with.
    QGuiApplication::setDesktopFileName(QStringLiteral("km5"));
    // The dialogs and message boxes show the program's icon too.
    QApplication::setWindowIcon(windowIcon());
    QApplication::setStyle(new AccessLetterStyle);
    // Menu items tell their access letters and respect modal windows.
    QAccessible::installFactory(menuItemAccessible);
    nameListsAsShown(&app);
    const bool translated = prepareCoreApplication(app, qtTranslator);
    // Every element asks for "Arial Cyr"; Liberation Sans has Arial's metrics
    // and Cyrillic letters, so texts keep the widths the layout was made for.
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));
    return translated;
}

namespace {
const char LocaleVariable[] = "LC_ALL";
} // namespace

RussianSystemLocale::RussianSystemLocale()
    : m_wasSet(qEnvironmentVariableIsSet(LocaleVariable)), m_saved(qgetenv(LocaleVariable)) {
    qputenv(LocaleVariable, "ru_RU.UTF-8");
}

RussianSystemLocale::~RussianSystemLocale() {
    if (m_wasSet)
        qputenv(LocaleVariable, m_saved);
    else
        qunsetenv(LocaleVariable);
    std::setlocale(LC_ALL, ""); // the account's own again
}

Km_5::Km_5()
    : m_serchFileForm(&m_mainForm, &m_mainForm), m_pasportNumberForm(&m_mainForm),
      m_filePathForm(&m_mainForm) {
    m_mainForm.setCompanions(&m_serchFileForm, &m_pasportNumberForm, &m_filePathForm);
}

void Km_5::openAtStart(const QString &file) {
    m_mainForm.openFile(file);
}

} // namespace km5
