#pragma once

#include <QDate>
#include <QTemporaryDir>

class QWidget;

namespace km5::test {

// What each test of the main window starts from: a folder of its own, which
// the program takes for the one it was started from (so its settings file
// km5.ini lies there), and today's date fixed where the test asks for one.
// Both go back to the real ones with the fixture.
class MainWindowFixture : public QTemporaryDir {
public:
    enum class Shown { Exposed, Active };

    explicit MainWindowFixture(const QDate &today = {}); // invalid: the clock's
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    // Shows window and waits until the window system has it exposed or
    // active; false when it never is.
    [[nodiscard]] static bool show(QWidget &window, Shown until);
};

} // namespace km5::test
