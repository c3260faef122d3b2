/*
 * Builds the date picker from a shared window definition and adds a seven-column grid of weekday
 * headings and 42 day buttons below the month caption. current_ is the single piece of state:
 * every button and arrow key goes through moveTo, which clamps it to 1801 to 2099 and redraws
 * through display(). A day click or Enter goes through pick, which stores the day number and
 * finishes Completed. openCalendar hands the window to the context and passes the picked day to
 * its callback.
 */
#include "framework/form/calendar_window.h"

#include "framework/window/controls.h"
#include "platform/day_date.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

namespace corvell {

namespace {

const WindowDef& calendarDefinition()
{
    // Built once on first use and shared by every calendar window.
    static const WindowDef def = [] {
        WindowDef d;
        d.title = QStringLiteral("Select a Date");
        using namespace controls;
        d.controls = {
            button("?PrevYear", "<<").withTip("Previous Year"),
            button("?PrevMonth", "<").withTip("Previous Month"),
            button("?PrevWeek", "-7").withTip("Previous Week"),
            button("?NextWeek", "+7").withTip("Next Week"),
            button("?NextMonth", ">").withTip("Next Month"),
            button("?NextYear", ">>").withTip("Next Year"),
            fixedText("?MonthYear", {}),
            button("?Today", "&Today"),
            button("?Close", "&Close"),
        };
        return d;
    }();
    return def;
}

QDate startDate(long long day)
{
    const long long first = daydate::fromYmd(1801, 1, 1);
    const long long last = daydate::fromYmd(2099, 12, 31);
    // Any day before 1 January 1801 or after 31 December 2099 opens on today instead.
    return day < first || day > last ? QDate::currentDate() : daydate::toDate(day);
}

}  // namespace

CalendarWindow::CalendarWindow(ExecutionContext& context, const QString& title, long long start)
    : WindowManager(context, QStringLiteral("Calendar"), calendarDefinition()), title_(title),
      current_(startDate(start))
{
    monthYear_ = control<QLabel>(QStringLiteral("MonthYear"));
    monthYear_->setAlignment(Qt::AlignCenter);
    QFont bold = monthYear_->font();
    bold.setBold(true);
    monthYear_->setFont(bold);
    // The day grid sits between the month caption and Today/Close.
    auto* grid = new QGridLayout;
    const QStringList days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int d = 0; d < 7; ++d) {
        auto* heading = new QLabel(days[d], this);
        heading->setAlignment(Qt::AlignCenter);
        grid->addWidget(heading, 0, d);
    }
    // 42 cells are six weeks, enough for any month: a 31-day month starting on a Saturday fills 6
    // + 31 = 37 cells.
    for (int i = 0; i < 42; ++i) {
        auto* cell = new QToolButton(this);
        cell->setObjectName(QStringLiteral("Day%1").arg(i + 1));
        cell->setCheckable(true);
        cell->setAutoRaise(true);
        // The day buttons never take the focus, so arrow keys and Enter reach the window's
        // keyPressEvent.
        cell->setFocusPolicy(Qt::NoFocus);
        cell->setMinimumSize(cell->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 10,
                             cell->fontMetrics().height() + 8);
        connect(cell, &QToolButton::clicked, this, [this, i] { pick(i); });
        // Row 0 holds the headings, so cell 9 lands in row 2, column 2.
        grid->addWidget(cell, 1 + i / 7, i % 7);
        cells_[size_t(i)] = cell;
    }
    // The window's layout must be a box layout holding the caption; the grid goes in right after
    // it.
    auto* main = qobject_cast<QBoxLayout*>(layout());
    main->insertLayout(main->indexOf(monthYear_) + 1, grid);
    setFocusPolicy(Qt::StrongFocus);
}

QString CalendarWindow::titleFor(Request) const { return title_; }

void CalendarWindow::setupParts()
{
    // Buttons not found are skipped; each found one applies its step to the current date at the
    // time of the click.
    auto on = [this](const char* name, auto step) {
        if (auto* b = control<QAbstractButton>(QString::fromLatin1(name)))
            connect(b, &QAbstractButton::clicked, this, [this, step] { moveTo(step(current_)); });
    };
    on("PrevYear", [](QDate d) { return d.addYears(-1); });
    on("PrevMonth", [](QDate d) { return d.addMonths(-1); });
    on("PrevWeek", [](QDate d) { return d.addDays(-7); });
    on("NextWeek", [](QDate d) { return d.addDays(7); });
    on("NextMonth", [](QDate d) { return d.addMonths(1); });
    on("NextYear", [](QDate d) { return d.addYears(1); });
    // Today also passes through moveTo's clamp.
    on("Today", [](QDate) { return QDate::currentDate(); });
    addCloseControl(QStringLiteral("Close"), Response::Cancelled);
}

QDate CalendarWindow::cellDate(int cell) const
{
    const QDate first(current_.year(), current_.month(), 1);
    // % 7 turns Sunday's 7 into 0: a month starting on Wednesday (3) backs up 3 days, and one
    // starting on Sunday starts cell 0 on the first itself.
    const QDate sunday = first.addDays(-(first.dayOfWeek() % 7));  // dayOfWeek: Monday 1 ... Sunday 7
    return sunday.addDays(cell);
}

void CalendarWindow::display()
{
    monthYear_->setText(QLocale::c().monthName(current_.month()) + u' ' + QString::number(current_.year()));
    for (int i = 0; i < 42; ++i) {
        const QDate d = cellDate(i);
        QToolButton* cell = cells_[size_t(i)];
        cell->setText(QString::number(d.day()));
        cell->setChecked(d == current_);
        // Days of the neighbouring months are shown dimmed.
        QFont f = cell->font();
        f.setItalic(d.month() != current_.month());
        cell->setFont(f);
        // The tooltip gives the full date, which tells apart days of the neighbouring months.
        cell->setToolTip(d.toString(QStringLiteral("MM/dd/yyyy")));
    }
}

void CalendarWindow::moveTo(QDate date)
{
    const QDate first(1801, 1, 1), last(2099, 12, 31);
    // Example: 15 June 2099 plus a year becomes 31 December 2099; 1801 minus a month becomes 1
    // January 1801.
    current_ = std::clamp(date, first, last);
    display();
}

void CalendarWindow::pick(int cell)
{
    // A cell of a neighbouring month picks that month's date.
    selected_ = daydate::fromDate(cellDate(cell));
    finish(Response::Completed);
}

void CalendarWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left: moveTo(current_.addDays(-1)); return;
    case Qt::Key_Right: moveTo(current_.addDays(1)); return;
    case Qt::Key_Up: moveTo(current_.addDays(-7)); return;
    case Qt::Key_Down: moveTo(current_.addDays(7)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter takes the current date, as a click on its cell would.
        for (int i = 0; i < 42; ++i)
            if (cellDate(i) == current_) {
                pick(i);
                return;
            }
        return;
    // Keys not handled here, Escape among them, go to the window manager.
    default: WindowManager::keyPressEvent(event);
    }
}

void openCalendar(ExecutionContext& context, const QString& title, long long start,
                  std::function<void(Response, long long)> then)
{
    // The context takes ownership; the raw pointer serves only the callback.
    auto window = std::make_unique<CalendarWindow>(context, title, start);
    CalendarWindow* calendar = window.get();
    // A response other than Completed passes 0 as the day; an empty `then` is simply not called.
    context.open(std::move(window), Request::None, [calendar, then = std::move(then)](Response r) {
        // The window is deleted later, so its picked date can still be read here.
        if (then)
            then(r, r == Response::Completed ? calendar->selected() : 0);
    });
}

}  // namespace corvell
