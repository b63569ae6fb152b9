#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <string>
#include <unistd.h>

namespace km5::bench {

// What a program started by bench_startup reports on the descriptor named by
// KM5_BENCH_REPORT_FD: "painted <libs>" once its main window has been painted
// the first time (<libs> tells whether a CUPS library was loaded by then),
// then, after it has stood idle for a while, "rss <kB>". Qt's CUPS print
// plugin is the one looked for; libcups itself km5 links and loads at exec.
inline std::string loadedCupsPlugin() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("libcupsprintersupport.so") != std::string::npos)
            return "libcupsprintersupport.so";
    }
    return "none";
}

inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

class FirstPaintReport : public QObject {
public:
    static constexpr int IdleMs = 500;

    explicit FirstPaintReport(QWidget *window) : QObject(window) {
        const char *fd = std::getenv("KM5_BENCH_REPORT_FD");
        m_fd = fd ? std::atoi(fd) : -1;
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // After this paint event the rest of the first frame is painted
            // and flushed; the report goes once the loop is back.
            QTimer::singleShot(0, this, [this] {
                say("painted " + loadedCupsPlugin() + "\n");
                QTimer::singleShot(IdleMs, this, [this] {
                    say("rss " + std::to_string(residentKilobytes()) + "\n");
                    QCoreApplication::quit();
                });
            });
        }
        return false;
    }

private:
    void say(const std::string &text) {
        if (m_fd >= 0)
            (void)!::write(m_fd, text.data(), text.size());
        else
            std::fputs(text.c_str(), stdout);
    }

    int m_fd = -1;
    bool m_painted = false;
};

} // namespace km5::bench
