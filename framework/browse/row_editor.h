// RowEditor: the rows of one list typed into in place. It opens a row (the
// highlighted one, or a new one its file has just reserved) with a PictureEdit
// over each editable cell; Tab and Shift+Tab go round the open cells, Enter
// writes the row, Escape leaves it. Leaving a new or changed row asks "Save
// Record" (Yes, No, Cancel; Yes the default) and writes the row through the
// file's managers or gives it up. It reaches its list only through RowHost.
// Owned by its list's update strategy; GUI thread only.
#pragma once

#include "platform/record_buffer.h"
#include "platform/storage_connection.h"

#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace corvell {

class BrowseModel;
class BrowseView;
class FileManager;
class PictureEdit;
class WindowManager;

// What a RowEditor needs of its list.
class RowHost {
public:
    virtual ~RowHost() = default;
    virtual BrowseView* view() const = 0;
    virtual BrowseModel* model() const = 0;
    virtual FileManager& file() = 0;
    virtual WindowManager& window() = 0;
    // The open row was left: `written` (identity `id`) when it was written; otherwise
    // nothing was written and `changed` says whether the list must read its rows again.
    virtual void rowLeft(const RecordBuffer* written, long long id = 0, bool changed = false) = 0;
};

class RowEditor final : public QObject {
    Q_OBJECT
public:
    enum class Leave {
        Ask,    // a new or changed row asks "Save Record" first
        Write,  // a new or changed row is written without asking (Enter)
    };

    // `columns`: the list columns typed into, each with its column's picture.
    // requires: `part` outlives the editor.
    RowEditor(RowHost& part, std::vector<int> columns);
    ~RowEditor() override;

    bool isOpen() const { return row_ >= 0; }
    // The open row of the list's model; -1 when none.
    int row() const { return row_; }
    // The open row's record is a reservation made for it, not yet written.
    bool isNew() const { return new_; }
    // requires: isOpen(). The open row's record as it was when opened (as primed for a new row).
    const RecordBuffer& original() const { return *original_; }
    const RowRef& ref() const { return ref_; }

    // Opens model row `row` with its record as the file holds it now (or as just
    // primed and reserved, when `isNew`); the cell of `column`, or the first
    // open cell after it, takes the focus.
    void open(int row, bool isNew, int column);
    // Leaves the open row. True when it is closed (written, given up or left
    // unchanged); false when it stays open: a cell's text was refused, the user
    // answered Cancel, or writing or giving up the row failed.
    bool leave(Leave how);
    // Gives up the open row: its record as it was, a new row's reservation
    // removed again. False (the row stays open) when the reservation could not be removed.
    bool drop();
    // Closes the open row without writing anything (its record was deleted).
    void close();
    // The open cell of `column`, or the first after it (the first cell when none), takes the focus.
    void focusColumn(int column);
    // The open cell that last had the focus takes it again.
    void refocus() { focusColumn(lastColumn_); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PictureEdit* edit(int column) const;
    int columnOf(const QObject* edit) const;
    // Reads every cell's text into the row; false when one was refused (it has the focus).
    bool takeCells();
    // Stores a cell's committed value into the row's record.
    void store(PictureEdit* edit, int column);
    // A cell's text did not fit its picture, or its value the field: beep, keep the cell.
    void refuse(PictureEdit* edit);
    bool write();
    void closeEditors();
    void moveCell(int step);
    void focusChanged(QWidget* now);
    void focusLeft();
    bool inList(const QWidget* w) const;

    RowHost& part_;
    std::vector<int> columns_;          // sorted
    int row_ = -1;
    bool new_ = false;
    std::optional<RecordBuffer> original_;
    RowRef ref_;
    int lastColumn_ = -1;               // the cell that last had the focus
    QPointer<PictureEdit> rejected_;    // a cell refused on losing the focus, until taken again
    bool leaving_ = false;              // a leave is asking or writing
    QMetaObject::Connection focusWatch_;
};

}  // namespace corvell
