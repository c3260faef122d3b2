// FileList: the maintenance window's list of files in its list control. The
// control shows one screenful; this object keeps the whole list, which rows
// are shown (scrolled by the keys, the wheel and the thumb) and which row is
// highlighted, and tells when a row is accepted (double-click or Enter).
// Owned by its window; GUI thread only.
#pragma once

#include "shell/maintenance/file_row.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QObject>

namespace corvell {

class BrowseView;

// The shown rows of the list, one column per list-format column: the tick
// (an icon, no text), the label, the record count and the disk name.
class FileListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TagColumn, FileColumn, RecordsColumn, DiskNameColumn, ColumnCount };
    enum Role { TaggedRole = Qt::UserRole + 1 };

    FileListModel(const QList<FileRow>& rows, const QStringList& headers, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Shows `count` rows from row `top` of the whole list.
    void show(int top, int count);
    int top() const { return top_; }
    // The whole list's row `row` changed.
    void rowChanged(int row);

private:
    const QList<FileRow>& rows_;
    QStringList headers_;
    QIcon tick_;
    int top_ = 0;
    int count_ = 0;
};

class FileList final : public QObject {
    Q_OBJECT
public:
    // requires: `rows` outlives this object; its size stays the same.
    FileList(BrowseView* view, const QList<FileRow>& rows, QObject* parent);

    // The highlighted row of the whole list (0 when the list is empty).
    int current() const { return current_; }
    void setCurrent(int row);
    // The whole list's row `row` changed.
    void rowChanged(int row) { model_->rowChanged(row); }
    // Every row may have changed.
    void refreshAll();
    FileListModel* model() const { return model_; }

signals:
    // Row `row` of the whole list was double-clicked or Enter was pressed on it.
    void accepted(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int visible() const;
    void scrollTo(int top);
    void showRows();

    BrowseView* view_;
    const QList<FileRow>& rows_;
    FileListModel* model_;
    int top_ = 0;
    int current_ = 0;
    bool syncing_ = false;
};

}  // namespace corvell
