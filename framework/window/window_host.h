// WindowHost: where the windows of every context appear. The frame installs one
// that puts them in its MDI area; without a frame (tests, tools) they are
// top-level windows. GUI thread only.
#pragma once

class QWidget;

namespace corvell {

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Takes a new window (not yet shown) and returns the widget that carries its
    // frame: the one that is moved, resized, maximized and shown.
    virtual QWidget* adopt(QWidget* window) = 0;
    // The window has ended: its frame goes (the window is deleted with it).
    virtual void release(QWidget* window) = 0;
};

// Every window is a top-level window of its own.
class TopLevelHost final : public WindowHost {
public:
    QWidget* adopt(QWidget* window) override;
    void release(QWidget* window) override;
};

}  // namespace corvell
