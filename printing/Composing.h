#pragma once

namespace km5 {

// Marks a page being composed for the screen or a file, however it ends.
class Composing {
public:
    explicit Composing(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Composing() { m_flag = false; }
    Composing(const Composing &) = delete;
    Composing &operator=(const Composing &) = delete;

private:
    bool &m_flag;
};

} // namespace km5
