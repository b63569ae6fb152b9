#pragma once

#include "document/PassportHost.h"

#include <QString>
#include <utility>

namespace km5::test {

// The main window as printing sees it: only the caption naming the current
// passport file, which a test sets as the window would.
class CaptionHost : public PassportHost {
public:
    explicit CaptionHost(QString initial = {}) : caption(std::move(initial)) {}
    QString currentCaption() const override { return caption; }
    void setCurrentCaption(const QString &text) override { caption = text; }
    void loadPassport(const QString &) override {}

    QString caption;
};

} // namespace km5::test
