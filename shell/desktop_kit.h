// DesktopKit: what the program asks of the desktop. End-of-session callbacks
// are tied to the session manager's request to the application. The setting
// that shows window contents while dragging does not exist on this desktop:
// the kit reports it off and changes nothing.
#pragma once

#include <functional>

class QWidget;

namespace corvell {

class DesktopKit {
public:
    // Whether window contents are shown while a window is dragged.
    bool dragFullWindows() const { return dragFullWindows_; }
    // Sets it (and would tell the desktop); a no-op where the desktop has no such setting.
    void setDragFullWindows(bool on);

    // May the session end? Asked when the desktop wants to log out.
    void setOkToEndSessionHandler(std::function<bool()> handler);
    // The session ends.
    void setEndSessionHandler(std::function<void()> handler);

    // Moves `window` so that it lies on the available desktop.
    static void keepVisible(QWidget* window);

private:
    bool dragFullWindows_ = false;
    std::function<bool()> okToEnd_;
    std::function<void()> ending_;
};

}  // namespace corvell
