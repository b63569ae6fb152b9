#pragma once

#include "document/PassportFields.h"

#include <functional>
#include <QHash>

namespace km5::test {

// The passport's texts at start, any of which a test may replace, and a hook
// that sees every read (the printer reads the live texts one element at a time).
class TestFields : public PassportFields {
public:
    QString elementText(const ElementSpec &element) const override {
        ++reads;
        if (onRead)
            onRead(element);
        const QString name = element.qname();
        if (allEmpty)
            return {};
        return overrides.contains(name) ? overrides.value(name) : m_start.elementText(element);
    }
    void setElementText(const ElementSpec &element, const QString &text) override {
        overrides.insert(element.qname(), text);
    }
    void set(std::string_view name, const QString &text) { setElementText(element(name), text); }

    QHash<QString, QString> overrides;
    bool allEmpty = false;
    std::function<void(const ElementSpec &)> onRead;
    mutable int reads = 0;

private:
    PlainPassport m_start;
};

} // namespace km5::test
