/*
 * Builds the maintenance batch's progress window from a fixed definition, then places the
 * thermometer and its prompt by hand in the entry grid, in the row under the action. The setters
 * write into the read-only entries, cutting text to the entries' 20-character width and pinning
 * numbers to their range. setProgress moves the thermometer and the hidden percent entry together.
 * Cancel and every close request go to the one cancel callback the batch supplies.
 */
#include "shell/maintenance/maintenance_progress.h"

#include "framework/window/controls.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace corvell {

using namespace controls;

namespace {

// The grid the builder laid the entries out in.
QGridLayout* entryGrid(QWidget* window)
{
    // Takes the first grid among the window's top-level layout items. Returns null when there is
    // no layout or no grid, and the constructor then leaves the thermometer out of the grid.
    QLayout* main = window->layout();
    for (int i = 0; main && i < main->count(); ++i)
        if (auto* grid = qobject_cast<QGridLayout*>(main->itemAt(i)->layout()))
            return grid;
    return nullptr;
}

// Moves every item of `grid` at row `row` or below one row down, freeing `row`.
void openRow(QGridLayout* grid, int row)
{
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> moved;
    // Walks from the last index down because takeAt shifts every later index. All items are taken
    // out before any is put back, so a moved item never lands on a cell that a not-yet-moved item
    // still holds.
    for (int i = grid->count() - 1; i >= 0; --i) {
        int r, c, rs, cs;
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        if (r >= row)
            moved.append({grid->takeAt(i), r, c, rs, cs});
    }
    for (const Placed& p : std::as_const(moved))
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

}  // namespace

const WindowDef& MaintenanceProgress::definition()
{
    // Built once on first use and shared by every progress window.
    static const WindowDef def{
        QStringLiteral("Progress..."),
        false,
        false,
        {
            freeEntry("?CURRENTFILE", "Current File :", "s20").readOnly(),
            freeEntry("?CURRENTACTION", "Action :", "s20").readOnly(),
            // "Progress :" and the thermometer (?PROGRESS) are placed in code: the builder has no progress bar.
            freeEntry("?FILESLEFT", "Files Left     :", "n3").readOnly(),
            freeEntry("?PROGRESS:2", "", "n4").readOnly().hidden(),
            button("?CANCEL", "&Cancel"),
        },
    };
    return def;
}

MaintenanceProgress::MaintenanceProgress(ExecutionContext& context, std::function<void()> cancel)
    : WindowManager(context, QString::fromLatin1(kProcedure), definition()), cancel_(std::move(cancel))
{
    thermometer_ = new QProgressBar(this);
    thermometer_->setObjectName(QStringLiteral("PROGRESS"));
    thermometer_->setRange(0, 100);
    thermometer_->setValue(0);
    thermometer_->setTextVisible(false);
    thermometer_->setMinimumWidth(220);
    thermometer_->setAccessibleName(tr("Progress"));
    auto* prompt = new QLabel(tr("Progress :"), this);
    prompt->setObjectName(QStringLiteral("PROGRESS:Prompt"));
    prompt->setBuddy(thermometer_);
    // The thermometer stands under the action.
    QGridLayout* grid = entryGrid(this);
    // This is -1 when there is no grid or the action's prompt is not in it; the thermometer then
    // stays a plain child of the window.
    const int actionAt = grid ? grid->indexOf(control(QStringLiteral("CURRENTACTION:Prompt"))) : -1;
    if (actionAt >= 0) {
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(actionAt, &row, &column, &rowSpan, &columnSpan);
        // With the action at row 2, rows 3 and below move down one, and the prompt and thermometer
        // take row 3 in columns 0 and 1.
        openRow(grid, row + 1);
        grid->addWidget(prompt, row + 1, 0);
        grid->addWidget(thermometer_, row + 1, 1);
    }
    // Tab order: the thermometer after the action, as defined.
    QWidget::setTabOrder(control(QStringLiteral("CURRENTACTION")), thermometer_);
    QWidget::setTabOrder(thermometer_, control(QStringLiteral("FILESLEFT")));
    for (const auto& [name, accessible] : {std::pair{"CURRENTFILE", "Current file"}, {"CURRENTACTION", "Action"},
                                           {"FILESLEFT", "Files left"}, {"PROGRESS:2", "Percent done"},
                                           {"CANCEL", "Cancel"}})
        if (QWidget* w = control(QString::fromLatin1(name)))
            w->setAccessibleName(tr(accessible));
    if (auto* cancelButton = control<QAbstractButton>(QStringLiteral("CANCEL")))
        connect(cancelButton, &QAbstractButton::clicked, this, [this] {
            if (cancel_)
                cancel_();
        });
    // Both entries show 0 until the batch fills them.
    setFilesLeft(0);
    setProgress(0);
}

void MaintenanceProgress::setCurrentFile(const QString& label)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("CURRENTFILE")))
        e->setText(label.left(20));
}

void MaintenanceProgress::setAction(const QString& text)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("CURRENTACTION")))
        e->setText(text.left(20));
}

void MaintenanceProgress::setProgress(int percent)
{
    // Out-of-range values are pinned: 130 shows as 100 and -5 as 0, in the bar and in the percent
    // entry alike.
    percent = std::clamp(percent, 0, 100);
    thermometer_->setValue(percent);
    if (auto* e = control<QLineEdit>(QStringLiteral("PROGRESS:2")))
        e->setText(QString::number(percent));
}

void MaintenanceProgress::setFilesLeft(int files)
{
    if (auto* e = control<QLineEdit>(QStringLiteral("FILESLEFT")))
        e->setText(QString::number(std::max(0, files)));
}

bool MaintenanceProgress::mayClose(Response response)
{
    Q_UNUSED(response);
    // Only the batch closes this window; the user's close is a Cancel.
    if (cancel_)
        cancel_();
    // Refuses every close that comes through here, whatever the response.
    return false;
}

}  // namespace corvell
