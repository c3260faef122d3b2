/*
 * Edits the backup folder setting. The constructor shows the folder now in use, and Browse picks a
 * directory starting from the typed one. OK resolves the text against the data directory, makes
 * sure the folder can be made and written, and stores it under the backup section of the settings.
 * It stores the text as typed, or an empty value when that names the default folder. Any failure
 * shows a message and leaves the window open with nothing stored.
 */
#include "shell/backup/backup_settings.h"

#include "backup/daily_backup.h"
#include "backup/database_backup.h"
#include "framework/core/error_reporter.h"
#include "framework/window/controls.h"
#include "platform/settings_store.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

namespace corvell {

using namespace controls;

namespace {

// The default is "backups" inside the data directory: /srv/data gives /srv/data/backups.
QString defaultFolder(const QString& dataDir) { return QDir(dataDir).absoluteFilePath(QStringLiteral("backups")); }

}  // namespace

const WindowDef& BackupSettingsWindow::definition()
{
    static const WindowDef def{
        QStringLiteral("Backup"),
        false,
        false,
        {
            freeEntry("?FOLDER", "Backup folder :", "s4096")
                .withTip("The folder backups are written to; a relative folder lies in the data directory"),
            button("?BROWSE", "&Browse...").withTip("Choose the backup folder"),
            button("?OK", "&OK").withTip("Keep this backup folder"),
            button("?CANCEL", "Cancel").withTip("Leave the backup folder as it was"),
        },
    };
    return def;
}

BackupSettingsWindow::BackupSettingsWindow(ExecutionContext& context, ErrorReporter& reporter)
    : WindowManager(context, QString::fromLatin1(kProcedure), definition()), reporter_(reporter)
{
    // FOLDER, BROWSE and OK come from definition(), so they are used here without a null check.
    auto* folder = control<QLineEdit>(QStringLiteral("FOLDER"));
    folder->setAccessibleName(tr("Backup folder"));
    // About 50 average characters wide, though the entry takes up to 4096.
    folder->setMinimumWidth(folder->fontMetrics().averageCharWidth() * 50);
    folder->setText(QDir::toNativeSeparators(backupFolder(context.data().dataDir())));
    connect(control<QAbstractButton>(QStringLiteral("BROWSE")), &QAbstractButton::clicked, this,
            &BackupSettingsWindow::browse);
    connect(control<QAbstractButton>(QStringLiteral("OK")), &QAbstractButton::clicked, this,
            &BackupSettingsWindow::accept);
    addCloseControl(QStringLiteral("CANCEL"), Response::Cancelled);
}

void BackupSettingsWindow::browse()
{
    auto* folder = control<QLineEdit>(QStringLiteral("FOLDER"));
    // A relative entry opens the dialog inside the data directory; an absolute one opens where it
    // points.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Backup folder"), QDir(context().data().dataDir()).absoluteFilePath(folder->text().trimmed()));
    // Cancelling the dialog returns an empty string, which leaves the entry as it was.
    if (!chosen.isEmpty())
        folder->setText(QDir::toNativeSeparators(chosen));
}

void BackupSettingsWindow::accept()
{
    const QString dataDir = context().data().dataDir();
    // Separators are normalised first, so a typed backslash path resolves like a slash one.
    const QString typed = QDir::fromNativeSeparators(control<QLineEdit>(QStringLiteral("FOLDER"))->text().trimmed());
    // An empty entry means the default folder. A relative one lies in the data directory:
    // "nightly" with /srv/data gives /srv/data/nightly.
    const QString folder = typed.isEmpty() ? defaultFolder(dataDir) : QDir(dataDir).absoluteFilePath(typed);
    const auto refuse = [this](const QString& text) {
        ShownMessage m;
        m.title = tr("Backup");
        m.text = text;
        m.icon = MessageIcon::Exclamation;
        reporter_.present(m);
    };
    // Checked before anything is stored, so a folder that cannot be made or written is never kept.
    if (!makeBackupFolder(dataDir, folder)) {
        refuse(tr("The folder %1 cannot be made or written to; the backup folder was left as it was.")
                   .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // The default folder is kept as no entry, so it moves with the data directory.
    const QString kept = QDir::cleanPath(folder) == QDir::cleanPath(defaultFolder(dataDir)) ? QString() : typed;
    // A failed settings write is refused as well, naming the settings file, and the window stays
    // open.
    if (!context().settings().setValue(QString::fromLatin1(kBackupSection), QString::fromLatin1(kBackupFolderKey),
                                       kept)) {
        refuse(tr("The backup folder could not be kept in %1; it was left as it was.")
                   .arg(QString::fromLatin1(SettingsStore::kDefaultPath)));
        return;
    }
    finish(Response::Completed);
}

std::unique_ptr<WindowManager> makeBackupSettings(ExecutionContext& context, ErrorReporter& reporter)
{
    return std::make_unique<BackupSettingsWindow>(context, reporter);
}

}  // namespace corvell
