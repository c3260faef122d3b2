// Which data directory Corvell opens: the one named by --data-dir (prepared
// when it holds no data yet), else the working directory when it holds the
// data, else the one chosen at the first start and remembered in the user's
// configuration. When none applies (the first start from the desktop's menu,
// or a remembered directory that holds no data any more, such as a shared
// folder not reachable) a window asks where, proposing the user's own data
// folder, and prepares the directory with what an installation ships.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace corvell {

struct DataDirPlaces {
    QString commandLine;  // --data-dir, or empty
    QString workingDir;
    QString configFile;   // where the choice is remembered
    QString proposed;     // what the first start proposes
    QString templateDir;  // an installation's data for a new directory; empty or missing: none
};

// The places for this process: $XDG_CONFIG_HOME/Corvell/Corvell.conf, $XDG_DATA_HOME/Corvell
// and the installation's share/corvell/data beside the program's bin folder.
DataDirPlaces standardDataDirPlaces(const QString& commandLine);

// True when `dir` holds Corvell's data (its database, or settings naming a server).
bool holdsData(const QString& dir);
// The directory remembered in `configFile`; empty when none.
QString rememberedDataDir(const QString& configFile);

// Prepares `dir` (created when missing) as an installation ships it: the
// files of `templateDir` that it lacks, private to the data's owner, then
// whatever else a new data directory needs. False with the reason in `why`.
bool prepareNewDataDir(const QString& dir, const QString& templateDir, QString* why);

// The window that asks where to keep the data. Start prepares the directory
// typed or chosen; a failure is shown in the window, which stays open.
class DataDirDialog final : public QDialog {
    Q_OBJECT

public:
    DataDirDialog(const QString& proposed, const QString& note, std::function<bool(const QString&, QString*)> prepare,
                  QWidget* parent = nullptr);
    QString chosen() const { return chosen_; }
    void accept() override;

private:
    void browse();

    std::function<bool(const QString&, QString*)> prepare_;
    QLineEdit* edit_;
    QLabel* problem_;
    QString chosen_;
};

// The data directory to open, asking when it must; empty when the user
// cancelled or the directory could not be prepared (the reason in `why`,
// empty after a cancel).
QString chooseDataDir(const DataDirPlaces& places, QString* why);

}  // namespace corvell
