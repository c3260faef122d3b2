// CalendarWindow: the date picker a "..." button beside a date entry opens. It
// shows the month and year, the weekday headings, 42 day cells (six weeks from
// the Sunday on or before the first), six navigation buttons, Today and Close.
// Arrow keys move the current date by a day or a week. A click on a day
// completes with that date; Close cancels. Runs in its caller's context.
#pragma once

#include "framework/window/window_manager.h"

#include <QDate>

#include <array>

class QLabel;
class QToolButton;

namespace corvell {

class CalendarWindow final : public WindowManager {
    Q_OBJECT
public:
    // `start`: a day number; zero or outside 1 January 1801 to 31 December 2099 means today.
    CalendarWindow(ExecutionContext& context, const QString& title, long long start);

    QDate current() const { return current_; }
    // The day number picked; meaningful once the window completed.
    long long selected() const { return selected_; }
    // The date a day cell shows (cells 0 to 41).
    QDate cellDate(int cell) const;

protected:
    void setupParts() override;
    void display() override;
    QString titleFor(Request request) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveTo(QDate date);
    void pick(int cell);

    QString title_;
    QDate current_;
    long long selected_ = 0;
    QLabel* monthYear_ = nullptr;
    std::array<QToolButton*, 42> cells_{};
};

// Opens the calendar in `context`; `then` receives the response and the picked day number.
void openCalendar(ExecutionContext& context, const QString& title, long long start,
                  std::function<void(Response, long long)> then);

}  // namespace corvell
