/*
 * Moves a frame to the place and size stored in its settings section, kept inside the MDI area or
 * screen it is shown on, and writes that place back when the window closes. Restore and save read
 * and write the same keys, and the resizable flag decides whether Width and Height are read and
 * written. visibleArea() supplies the bounds for both restore and fit.
 */
#include "framework/window/window_position.h"

#include "platform/settings_store.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvell {

namespace {

// The area a frame may occupy: its MDI area, or the screen's available desktop.
QRect visibleArea(const QWidget* frame)
{
    // A frame with a parent is bounded by the parent's rect, in the parent's coordinates.
    // Otherwise it is bounded by the screen under its centre, or the primary screen if none is
    // there. With no screen the result is an invalid rect, which callers take as no bounds.
    if (frame->parentWidget())
        return frame->parentWidget()->rect();
    const QScreen* screen = QGuiApplication::screenAt(frame->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

}  // namespace

bool restoreWindowPosition(QWidget* frame, SettingsStore& settings, const QString& section, bool resizable)
{
    // The Maximize key stands for the whole section: without it nothing is read and the frame
    // keeps its geometry.
    if (!settings.contains(section, QStringLiteral("Maximize")))
        return false;
    QRect r = frame->geometry();
    r.moveTo(settings.intValue(section, QStringLiteral("XPos"), r.x()),
             settings.intValue(section, QStringLiteral("YPos"), r.y()));
    if (resizable) {
        const QSize minimum = frame->minimumSize();
        // A stored size never goes below the frame's minimum size.
        r.setWidth(std::max(minimum.width(), settings.intValue(section, QStringLiteral("Width"), r.width())));
        r.setHeight(std::max(minimum.height(), settings.intValue(section, QStringLiteral("Height"), r.height())));
    }
    // A place stored on a screen that is gone, or outside the frame's area, comes back into view.
    const QRect area = visibleArea(frame);
    if (area.isValid()) {
        r.setWidth(std::min(r.width(), area.width()));
        r.setHeight(std::min(r.height(), area.height()));
        // The size is shrunk before the move, so the clamp's upper bound is never below its lower
        // one. For example, with an area 800 wide and a stored width of 900 at x 50, the width
        // becomes 800 and the left edge is clamped to 0.
        r.moveLeft(std::clamp(r.left(), area.left(), area.right() - r.width() + 1));
        r.moveTop(std::clamp(r.top(), area.top(), area.bottom() - r.height() + 1));
    }
    frame->move(r.topLeft());
    if (resizable)
        frame->resize(r.size());
    // Only the flag is returned; showing the frame maximized is left to the caller.
    return settings.boolValue(section, QStringLiteral("Maximize"), false);
}

void fitIntoVisibleArea(QWidget* frame)
{
    const QRect area = visibleArea(frame);
    if (!area.isValid())
        return;
    // The least size also honours minimumSizeHint, so the frame may stay wider than the area. The
    // max/min order then puts its left edge at the area's left, where std::clamp would get
    // inverted bounds.
    const QSize least = frame->minimumSizeHint().expandedTo(frame->minimumSize());
    QRect r = frame->geometry();
    r.setWidth(std::max(std::min(r.width(), area.width()), least.width()));
    r.setHeight(std::max(std::min(r.height(), area.height()), least.height()));
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.right() - r.width() + 1)));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.bottom() - r.height() + 1)));
    frame->setGeometry(r);
}

void saveWindowPosition(const QWidget* frame, SettingsStore& settings, const QString& section, bool resizable)
{
    const bool maximized = frame->isMaximized();
    const bool minimized = frame->isMinimized();
    SettingsStore::Entries entries;
    entries << std::pair(QStringLiteral("Maximize"), QString::fromLatin1(maximized ? "Yes" : "No"))
            << std::pair(QStringLiteral("Minimize"), QString::fromLatin1(minimized ? "Yes" : "No"));
    // While maximized or minimized only the two flags are written, so the normal place from an
    // earlier close stays in the section.
    if (!maximized && !minimized) {
        entries << std::pair(QStringLiteral("XPos"), QString::number(frame->x()))
                << std::pair(QStringLiteral("YPos"), QString::number(frame->y()));
        if (resizable)
            entries << std::pair(QStringLiteral("Width"), QString::number(frame->width()))
                    << std::pair(QStringLiteral("Height"), QString::number(frame->height()));
    }
    // A position that cannot be written is no reason to keep a window open.
    (void)settings.setValues(section, entries);
}

}  // namespace corvell
