/*
 * Lists the backups in the backup folder with their record counts and hands the chosen one to the
 * Restore callback after checks and a confirmation. fill reads the backups into listed_ in the
 * same order as the list's rows, and restoreChosen maps the current row back into listed_. A
 * restore is refused while the database or user list is open elsewhere, or when the backup fails
 * its check. Otherwise a Yes or No question comes first, and the callback does the closing and
 * restoring.
 */
#include "shell/backup/restore_window.h"

#include "backup/daily_backup.h"
#include "framework/core/error_reporter.h"
#include "framework/window/controls.h"
#include "platform/login_store.h"
#include "platform/sqlite_connection.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>

namespace corvell {

using namespace controls;

namespace {

// The files whose counts the list shows, by label, and their column titles.
constexpr std::pair<const char*, const char*> kCounted[] = {
    {"Invoice", "Invoices"}, {"Customer", "Customers"}, {"PurHead", "Purchase orders"}, {"Vendor", "Vendors"}};

}  // namespace

const WindowDef& RestoreWindow::definition()
{
    static const WindowDef def{
        QStringLiteral("Restore a Backup"),
        false,
        false,
        {
            // The list of backups stands above the buttons; it is placed in code.
            button("?RESTORE", "&Restore").withTip("Put the chosen backup back in place of the data"),
            button("?CANCEL", "Cancel").withTip("Close this window; nothing is restored"),
        },
    };
    return def;
}

RestoreWindow::RestoreWindow(ExecutionContext& context, ErrorReporter& reporter, Restore restore)
    : WindowManager(context, QString::fromLatin1(kProcedure), definition()), reporter_(reporter),
      restore_(std::move(restore))
{
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("BACKUPS"));
    list_->setAccessibleName(tr("Backups"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    // Columns: Taken, one per kCounted entry, All records and User list. fill writes its cells in
    // this same order.
    QStringList titles{tr("Taken")};
    for (const auto& [label, title] : kCounted)
        titles << tr(title);
    titles << tr("All records") << tr("User list");
    list_->setHeaderLabels(titles);
    list_->setMinimumWidth(list_->fontMetrics().averageCharWidth() * 90);
    // Inserted first in the box layout with stretch 1, so the list takes the spare height above
    // the buttons.
    if (auto* box = qobject_cast<QBoxLayout*>(layout()))
        box->insertWidget(0, list_, 1);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &RestoreWindow::restoreChosen);
    connect(control<QAbstractButton>(QStringLiteral("RESTORE")), &QAbstractButton::clicked, this,
            &RestoreWindow::restoreChosen);
    addCloseControl(QStringLiteral("CANCEL"), Response::Cancelled);
    fill();
}

void RestoreWindow::fill()
{
    // Read once, when the window is built; listed_ and the rows stay in step until the window
    // closes.
    listed_ = listBackups(backupFolder(context().data().dataDir()));
    const Catalog& catalog = context().data().catalog();
    const QLocale locale;
    for (const BackupListing& b : std::as_const(listed_)) {
        QStringList cells{locale.toString(b.taken, QLocale::ShortFormat)};
        // The all-records total adds every table the backup counts, not only the four shown
        // columns.
        long long all = 0;
        for (long long n : b.records)
            all += n;
        for (const auto& [label, title] : kCounted) {
            // The label is looked up in the catalog for its table name. A label the catalog lacks
            // leaves its cell blank, and a table missing from the backup shows 0.
            const LayoutPtr layout = catalog.find(QString::fromLatin1(label));
            cells << (layout ? QString::number(b.records.value(layout->tableName())) : QString());
        }
        // A backup with a recorded problem shows "cannot be read" instead of a total.
        cells << (b.problem.isEmpty() ? QString::number(all) : tr("cannot be read")) << (b.withUsers ? tr("Yes") : tr("No"));
        auto* item = new QTreeWidgetItem(list_, cells);
        // Every column except the first (the time) and the last (Yes or No) holds a number and is
        // right-aligned.
        for (int c = 1; c < cells.size() - 1; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (int c = 0; c < list_->columnCount(); ++c)
        list_->resizeColumnToContents(c);
    // The first row is selected, so Restore works without a click; with no rows the button is
    // disabled.
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    control(QStringLiteral("RESTORE"))->setEnabled(list_->topLevelItemCount() > 0);
    if (listed_.isEmpty())
        list_->setToolTip(tr("No backups in %1").arg(QDir::toNativeSeparators(backupFolder(context().data().dataDir()))));
}

void RestoreWindow::restoreChosen()
{
    // The row indexes listed_ only because fill adds one item per listing, in order. No selection,
    // or a row out of range, returns quietly.
    const int row = list_->currentItem() ? list_->indexOfTopLevelItem(list_->currentItem()) : -1;
    if (row < 0 || row >= listed_.size())
        return;
    const BackupListing chosen = listed_[row];
    const QString dataDir = context().data().dataDir();
    const QString when = QLocale().toString(chosen.taken, QLocale::LongFormat);
    // Another workstation working on the data would go on with data that is no longer there.
    const QDir dir(dataDir);
    // Both the database and the user-list file are checked; either one open elsewhere refuses the
    // restore.
    if (databaseOpenElsewhere(dir.filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)))
        || databaseOpenElsewhere(dir.filePath(QString::fromLatin1(LoginStore::kFileName)))) {
        tell(tr("Another workstation (or another Corvell on this one) has the data open. Close Corvell everywhere "
                "else first; nothing was restored."),
             true);
        return;
    }
    // The file is checked now, when it is about to be restored, apart from any problem fill
    // recorded earlier.
    if (const QString problem = backupProblem(chosen.file); !problem.isEmpty()) {
        tell(tr("The backup taken %1 fails its check (%2); nothing was restored.").arg(when, problem), true);
        return;
    }
    // The question's default button is No, so pressing Enter alone does not restore.
    const Reply go = tell(tr("Put the backup taken %1 back in place of the data?\n\n"
                             "The data as it is now is backed up first, into %2.%3\n\n"
                             "Corvell closes all of its windows for the restore and then ends: start it again to "
                             "work with the restored data.")
                              .arg(when, QDir::toNativeSeparators(backupFolder(dataDir)),
                                   chosen.withUsers ? tr(" The user list of the backup comes back with it.")
                                                    : tr(" The backup has no user list: the users stay as they are.")),
                          true, Buttons(Button::Yes) | Button::No, Button::No);
    // Only an explicit Yes goes on; any other reply leaves everything as it was.
    if (go != Reply::Yes)
        return;
    // An empty callback is reported like one that returned false: as a window that stayed open.
    if (!restore_ || !restore_(chosen.file))
        tell(tr("A window stayed open, so nothing was restored."), true);
}

// Every message of this window goes through here under the title Restore. The reporter's reply is
// returned, and only the Yes or No question looks at it.
Reply RestoreWindow::tell(const QString& text, bool exclamation, Buttons buttons, Button defaultButton)
{
    ShownMessage m;
    m.title = tr("Restore");
    m.text = text;
    m.icon = exclamation ? MessageIcon::Exclamation : MessageIcon::Information;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return reporter_.present(m);
}

std::unique_ptr<WindowManager> makeRestoreWindow(ExecutionContext& context, ErrorReporter& reporter,
                                                 RestoreWindow::Restore restore)
{
    return std::make_unique<RestoreWindow>(context, reporter, std::move(restore));
}

}  // namespace corvell
