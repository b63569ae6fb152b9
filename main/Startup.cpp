#include "main/Startup.h"

#include "assets/Assets.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>

namespace km5 {

bool prepareApplication(QApplication &app, QTranslator &qtTranslator) {
    QApplication::setApplicationDisplayName(QStringLiteral("ПАСПОРТ ВТК"));
    // The dialogs and message boxes show the program's icon too.
    QApplication::setWindowIcon(windowIcon());
    const bool translated = qtTranslator.load(QStringLiteral("qtbase_ru"),
                                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (translated)
        app.installTranslator(&qtTranslator);
    // Every element asks for "Arial Cyr"; Liberation Sans has Arial's metrics
    // and Cyrillic letters, so texts keep the widths the layout was made for.
    QFont::insertSubstitution(QStringLiteral("Arial Cyr"), QStringLiteral("Liberation Sans"));
    return translated;
}

Km_5::Km_5()
    : m_serchFileForm(&m_mainForm, &m_mainForm), m_pasportNumberForm(&m_mainForm),
      m_filePathForm(&m_mainForm) {
    m_mainForm.setCompanions(&m_serchFileForm, &m_pasportNumberForm, &m_filePathForm);
}

} // namespace km5
