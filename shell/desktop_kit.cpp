/*
 * Implements DesktopKit over Qt's session signals. Each end-of-session handler is called from a
 * single connection to the application, made when the first handler is set. keepVisible clamps a
 * window onto the available area of its screen.
 */
#include "desktop_kit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSessionManager>
#include <QWidget>

namespace corvell {

void DesktopKit::setDragFullWindows(bool on)
{
    // This desktop has no such setting to tell; the kit keeps the program's view of it.
    dragFullWindows_ = on;
}

void DesktopKit::setOkToEndSessionHandler(std::function<bool()> handler)
{
    // Connects only while no handler is set yet. The lambda reads okToEnd_ when the signal
    // arrives, so a later replacement takes effect without a second connection. A false answer
    // cancels the logout.
    if (!okToEnd_)
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, qGuiApp, [this](QSessionManager& manager) {
            if (okToEnd_ && !okToEnd_())
                manager.cancel();
        });
    okToEnd_ = std::move(handler);
}

void DesktopKit::setEndSessionHandler(std::function<void()> handler)
{
    if (!ending_)
        QObject::connect(qGuiApp, &QGuiApplication::saveStateRequest, qGuiApp, [this](QSessionManager&) {
            if (ending_)
                ending_();
        });
    ending_ = std::move(handler);
}

void DesktopKit::keepVisible(QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (frame.width() > area.width() || frame.height() > area.height())
        window->resize(std::min(window->width(), area.width()), std::min(window->height(), area.height()));
    frame = window->frameGeometry();
    QPoint at = frame.topLeft();
    // Clamps the frame inside the area. For example, with the area at x 0..1919, an 800-wide frame
    // at x 1500 moves to 1120 (1919 - 800 + 1). max() pins a frame wider than the area to the left
    // edge.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    window->move(at);
}

}  // namespace corvell
