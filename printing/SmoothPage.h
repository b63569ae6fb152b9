#pragma once

#include <memory>
#include <QPaintDevice>

class QPainter;

namespace km5 {

class SmoothPageEngine;

// A page for the screen: everything drawn on it goes on to the painter it is
// made on, with the same size and resolution, but always antialiased and with
// pictures smoothed, whatever the drawing asks. A page shown at any zoom then
// looks as a PDF viewer shows the printed one, while the drawing itself stays
// that of paper (a stretched bitmap or paths, aliased or not). As a viewer
// does, a picture is averaged down to the pixels it is shown on and a filled
// strip (a frame's line) is never thinner than one of them; displayScale is
// the screen pixels per page pixel (0: not known, nothing is averaged or
// widened).
class SmoothPage : public QPaintDevice {
public:
    explicit SmoothPage(QPainter &target, double displayScale = 0);
    ~SmoothPage() override;

    QPaintEngine *paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPainter &m_target;
    std::unique_ptr<SmoothPageEngine> m_engine;
};

} // namespace km5
