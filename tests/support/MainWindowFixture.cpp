#include "tests/support/MainWindowFixture.h"

#include "platform/AppServices.h"

#include <QTest>
#include <QWidget>

namespace km5::test {

MainWindowFixture::MainWindowFixture(const QDate &today) {
    AppServices::setExeName(filePath(QStringLiteral("km5")));
    AppServices::setToday(today);
}

MainWindowFixture::~MainWindowFixture() {
    AppServices::setExeName(QString());
    AppServices::setToday(QDate());
}

bool MainWindowFixture::show(QWidget &window, Shown until) {
    window.show();
    return until == Shown::Active ? QTest::qWaitForWindowActive(&window)
                                  : QTest::qWaitForWindowExposed(&window);
}

} // namespace km5::test
