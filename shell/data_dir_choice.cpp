/*
 * Decides which directory holds Corvell's data, and readies a new one when none is found.
 * chooseDataDir tries, in order, a directory given on the command line, then the working
 * directory, then the directory remembered in an INI file. The working and remembered directories
 * count only when holdsData finds a database or a server setting there. Otherwise DataDirDialog
 * asks the user. Its Start button runs a callback that prepares the directory with
 * prepareNewDataDir and only then records it with remember, so a directory that failed preparation
 * is never remembered.
 */
#include "shell/data_dir_choice.h"

#include "platform/data_permissions.h"
#include "platform/sqlite_connection.h"
#include "platform/storage_open.h"
#include "tools/install/data_preparation.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <sys/stat.h>

namespace corvell {

namespace {

constexpr auto kDataDirKey = "DataDirectory";

// Creates the config file's folder first, then stores dir under kDataDirKey. sync() writes at
// once, so status() reports a write failure here instead of later. On failure, why names the
// config file.
bool remember(const QString& configFile, const QString& dir, QString* why)
{
    if (!QDir().mkpath(QFileInfo(configFile).absolutePath())) {
        *why = QStringLiteral("Cannot create the folder of %1").arg(configFile);
        return false;
    }
    QSettings settings(configFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(kDataDirKey), dir);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        *why = QStringLiteral("Cannot write %1").arg(configFile);
        return false;
    }
    return true;
}

// Copies a template file the directory lacks, with the data's own permissions.
bool copyTemplateFile(const QString& from, const QString& to, const QString& dir, QString* why)
{
    // createPrivateFile reports through created whether this call made the file, so an existing
    // file is never overwritten.
    bool created = false;
    if (Status s = createPrivateFile(to, dir, &created); !s.ok()) {
        *why = QStringLiteral("Cannot create %1: %2").arg(to, s.driverText());
        return false;
    }
    if (!created)
        return true;  // made meanwhile by someone else: theirs stands
    QFile source(from);
    QFile target(to);
    // Failing to open either file, a short write or a failed flush all count as failure. For
    // example, a 4096-byte template of which only 1024 bytes are written fails the size check.
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || target.write(source.readAll()) != source.size() || !target.flush()) {
        target.close();
        QFile::remove(to);  // a half-written copy would pass for data
        *why = QStringLiteral("Cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

}  // namespace

// Every place comes from this process's environment. For example, a program in /opt/c/bin gets the
// template folder /opt/c/bin/../share/corvell/data, which resolves to /opt/c/share/corvell/data.
DataDirPlaces standardDataDirPlaces(const QString& commandLine)
{
    DataDirPlaces places;
    places.commandLine = commandLine;
    places.workingDir = QDir::currentPath();
    places.configFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                            .filePath(QStringLiteral("Corvell/Corvell.conf"));
    places.proposed = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                          .filePath(QStringLiteral("Corvell"));
    places.templateDir =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/corvell/data"));
    return places;
}

bool holdsData(const QString& dir)
{
    // An empty path is rejected first, so an unset remembered directory never counts as holding
    // data.
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    return QFileInfo::exists(QDir(dir).filePath(QString::fromLatin1(SqliteConnection::kDatabaseName)))
           || !serverSetting(dir).isEmpty();
}

QString rememberedDataDir(const QString& configFile)
{
    if (!QFileInfo::exists(configFile))
        return {};
    return QSettings(configFile, QSettings::IniFormat).value(QLatin1String(kDataDirKey)).toString();
}

bool prepareNewDataDir(const QString& dirPath, const QString& templateDir, QString* why)
{
    const QString dir = QDir(dirPath).absolutePath();
    // A folder made here is the user's own: private, whatever mask an earlier folder's data left
    // (a shared folder is made shared by whoever shares it).
    const mode_t mask = ::umask(077);
    // mkpath also creates any missing parent folders, each under the 077 mask. The previous mask
    // is restored straight after, so later files of the process are not affected.
    const bool made = QDir().mkpath(dir);
    ::umask(mask);
    if (!made) {
        *why = QStringLiteral("Cannot create the data directory %1").arg(dir);
        return false;
    }
    // Template files are copied only into a directory without data, and only those it lacks. An
    // existing data set is never overwritten, and a partly filled new one is completed on the next
    // try.
    if (!templateDir.isEmpty() && QFileInfo(templateDir).isDir() && !holdsData(dir)) {
        const QDir from(templateDir);
        for (const QString& name : from.entryList(QDir::Files)) {
            if (!QFileInfo::exists(QDir(dir).filePath(name))
                && !copyTemplateFile(from.filePath(name), QDir(dir).filePath(name), dir, why))
                return false;
        }
    }
    // Reached only after every missing template file was copied; its result and reason are passed
    // on unchanged.
    return prepareDataDirectory(dir, why);
}

// prepare alone decides whether Start succeeds. When a note is given, it is placed above the
// general explanation.
DataDirDialog::DataDirDialog(const QString& proposed, const QString& note,
                             std::function<bool(const QString&, QString*)> prepare, QWidget* parent)
    : QDialog(parent), prepare_(std::move(prepare))
{
    setObjectName(QStringLiteral("dataDirDialog"));
    setWindowTitle(QStringLiteral("Corvell: where to keep the data"));
    auto* layout = new QVBoxLayout(this);
    QString text = QStringLiteral(
        "Corvell keeps the business's records in a data folder. Keep them in your own folder, or choose a shared "
        "folder that everyone who works with these records can write.");
    if (!note.isEmpty())
        text = note + QStringLiteral("\n\n") + text;
    auto* intro = new QLabel(text, this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(QDir::toNativeSeparators(proposed), this);
    edit_->setObjectName(QStringLiteral("dataDir"));
    edit_->setMinimumWidth(360);
    row->addWidget(edit_);
    auto* browse = new QPushButton(QStringLiteral("Choose Folder..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    connect(browse, &QPushButton::clicked, this, &DataDirDialog::browse);
    row->addWidget(browse);
    layout->addLayout(row);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setWordWrap(true);
    problem_->hide();
    layout->addWidget(problem_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Start"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DataDirDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DataDirDialog::reject);
    layout->addWidget(buttons);
}

void DataDirDialog::browse()
{
    // Browsing starts from the typed path. A cancelled folder dialog returns empty and leaves the
    // field as it was.
    const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("Data folder"), edit_->text());
    if (!dir.isEmpty())
        edit_->setText(QDir::toNativeSeparators(dir));
}

// Start closes the dialog only when prepare succeeds; otherwise the reason is shown and the window
// stays open. For example, " /srv/data/../books/ " is trimmed and cleaned to /srv/books before
// preparation, while "books" alone is refused as relative.
void DataDirDialog::accept()
{
    const QString typed = QDir::fromNativeSeparators(edit_->text().trimmed());
    QString why;
    if (typed.isEmpty()) {
        why = QStringLiteral("Type or choose a folder.");
    } else if (QDir::isRelativePath(typed)) {
        why = QStringLiteral("Give the folder's whole path, from /.");
    } else if (prepare_(QDir::cleanPath(typed), &why)) {
        chosen_ = QDir::cleanPath(typed);
        QDialog::accept();
        return;
    }
    problem_->setText(why);
    problem_->show();
}

QString chooseDataDir(const DataDirPlaces& places, QString* why)
{
    // Cleared first, so any return without a failure, including a cancelled dialog, leaves why
    // empty.
    why->clear();
    if (!places.commandLine.isEmpty()) {
        // A command-line directory is used even when it holds no data yet, after being prepared.
        // It is never written to the config file.
        const QString dir = QDir(places.commandLine).absolutePath();
        if (!holdsData(dir) && !prepareNewDataDir(dir, places.templateDir, why))
            return {};
        return dir;
    }
    if (holdsData(places.workingDir))
        return QDir(places.workingDir).absolutePath();
    const QString remembered = rememberedDataDir(places.configFile);
    if (holdsData(remembered))
        return remembered;
    // A remembered folder without the data may be a shared folder that is not reachable now:
    // never make a new, empty data set there unasked.
    const QString note = remembered.isEmpty()
                             ? QString()
                             : QStringLiteral("The data folder %1 holds no Corvell data now (a shared folder that is "
                                              "not reachable?). Choose it again to start a new data set there, or "
                                              "choose another.")
                                   .arg(QDir::toNativeSeparators(remembered));
    // Proposes the remembered folder when there is one, so choosing it again starts a new data set
    // there. The lambda captures places by reference, which holds because the dialog runs and ends
    // within this call.
    DataDirDialog dialog(remembered.isEmpty() ? places.proposed : remembered, note,
                         [&places](const QString& dir, QString* problem) {
                             return prepareNewDataDir(dir, places.templateDir, problem)
                                    && remember(places.configFile, dir, problem);
                         });
    // A cancel returns empty with why still empty: failures inside the dialog are shown there, not
    // returned.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.chosen();
}

}  // namespace corvell
