// BrowsePart: one list of a window, put together from three parts: a
// ListViewport (the screenful of rows, read a few at a time from the list's
// order, with the highlight and the thumb estimate), the key and mouse table
// (list_input.h) and an update strategy (the list's form, or typing into its
// rows in place). The part itself keeps the sort orders and their tabs, the
// locators, column-header sorting (sorted off the GUI thread), the update and
// Select buttons and the "Browse Actions" popup (with the list's export to a
// CSV file), and shows the viewport's rows
// in the list control. A child list in a form is limited to the records linked
// to the form's record. Owned by its window; GUI thread only.
#pragma once

#include "framework/browse/background_sort.h"
#include "framework/browse/browse_spec.h"
#include "framework/browse/header_sort.h"
#include "framework/browse/list_input.h"
#include "framework/browse/list_updates.h"
#include "framework/browse/list_viewport.h"
#include "framework/window/request.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractButton;
class QLineEdit;
class QMenu;
class QTabBar;

namespace corvell {

class BrowseModel;
class BrowseView;
class SortedSource;
class FileManager;
class WindowManager;

class BrowsePart final : public QObject, private UpdatedList {
    Q_OBJECT
public:
    BrowsePart(WindowManager& window, BrowseSpec design);
    ~BrowsePart() override;

    const BrowseSpec& design() const override { return spec_; }
    BrowseView* view() const { return view_; }
    BrowseModel* model() const { return model_; }
    FileManager& file() override { return file_; }
    WindowManager& window() override { return window_; }

    // Opening step 5: orders, columns, update controls.
    void setup();
    // The refresh step: reloads when forced, or when the range or the rows that fit changed.
    void refresh(bool force);
    // The window ends: a sort under way is dropped.
    void stop();

    // The highlighted row; nullptr when the list is empty.
    const ListRow* current() const;
    int currentIndex() const override;
    bool selecting() const { return selecting_; }
    // True while a column-header sort's whole order is being computed (its
    // first screen is shown meanwhile).
    bool sorting() const { return sorter_.running(); }
    int order() const { return order_; }
    // The layout columns a row of its key orders carries (shown, read by its code, keys and range).
    const std::vector<int>& rowColumns() const { return rowColumns_; }
    const QString& locatorText() const { return locatorText_; }

    // Copies the highlighted record into the file's buffer; false when the list is empty.
    bool takeCurrent() override;
    // Positions on the first record at or after `text` in the current order.
    void locate(const QString& text);
    // Chooses sort order `index` (a tab).
    void setOrder(int index);

    // Writes the list's records, in its current order and range, to a CSV file
    // the user chooses: at once when the list is short, else in slices under
    // the export window, which offers Cancel. Popup "Export to CSV..." and Ctrl+E.
    void exportCsv();

    // A row is open for editing in place.
    bool editing() const;
    // Leaves a row open for editing in place (asking "Save Record" when it is new
    // or changed); true when none is open any more. Lists without one: true.
    bool leaveRow();

signals:
    // The rows shown changed (after every load or scroll).
    void changed();
    // The rows were read again after an update or a refresh (a form sums its child list here).
    void reloaded();
    // A column-header sort's whole order is in: every row of the file is in reach.
    void sorted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- what the update strategy asks of the list ---
    long long currentPlace() const override;
    void setCurrentRecord(const RecordBuffer& record) override;
    void startNewRecord() override;
    void reload() override;
    bool showWritten(long long id, const RecordBuffer& where) override;
    void showDeleted(long long id, const RecordBuffer& where, long long place) override;
    void rowLeft(const RecordBuffer* written, long long id, bool changed) override;

    // The viewport, told first how many rows fit the list now.
    ListViewport& viewport();
    // After a step of the viewport: its failure reported, its rows and highlight shown.
    void show(const Status& status);
    bool report(const Status& status);
    // Highlights the shown row of record `id`; false when it is not shown.
    bool highlight(long long id);

    // Moving.
    void moveCurrent(int delta);
    void page(int direction);
    void toEnd(bool last);
    void updateThumb();
    void onThumbAction(int action);

    // Locators.
    void typed(const QString& text);
    void backspace();
    int locatorField() const;

    // Header sort.
    void headerClicked(int column, Qt::KeyboardModifiers modifiers);
    // Shows the first screen of the header sort at once and sorts the whole file
    // off the GUI thread. `keepId` stays highlighted when it is on that screen;
    // with `reveal` (a record just written) it is shown in its place once the
    // whole order is in, unless a step waited for that order first.
    void applyHeaderSort(long long keepId, bool reveal);
    // The whole order is in (or failed): the list goes on with it where it stands.
    void sortArrived(const Status& status, BackgroundSort::Ids ids);
    // A step needs the whole order before it is in: waits for it (busy cursor).
    void waitForSort();

    // Input.
    void perform(ListAction action, const QString& text = {});
    bool mouseOnRows(QEvent* event);

    // Update controls.
    void updateButtons();
    bool press(QAbstractButton* button);
    // The Delete key: refused with "Access Restricted" without the list's delete right.
    void pressDelete();
    void pressSelect();
    // Sets a new child record's linking fields from the parent record.
    void linkToParent();
    void popup(const QPoint& globalPos);
    std::vector<QVariant> rangeCells() const;
    // Export: the file name offered, a source of its own over the rows shown
    // (nullptr with the reason in `status`), and the writing itself.
    QString exportName() const;
    std::unique_ptr<RowSource> exportSource(Status* status);
    void writeCsv(const QString& path);
    std::unique_ptr<RowSource> keyedSource() const;

    WindowManager& window_;
    BrowseSpec spec_;
    FileManager& file_;
    BrowseView* view_ = nullptr;
    BrowseModel* model_ = nullptr;
    QTabBar* sheet_ = nullptr;
    QLineEdit* locatorEntry_ = nullptr;
    QPointer<QAbstractButton> insert_, change_, remove_, select_;
    QMenu* menu_ = nullptr;
    ListViewport viewport_;
    std::unique_ptr<ListUpdates> updates_;
    int startColumn_ = 0;              // the column a double-click opens the row at
    bool refreshWaiting_ = false;      // a refresh came while a row was open
    HeaderSort headerSort_;
    BackgroundSort sorter_;
    SortedSource* sorting_ = nullptr;  // the viewport's source while it awaits its whole order
    bool waitingForSort_ = false;      // a step waits for the whole order
    long long revealId_ = 0;           // a written record to show once the whole order is in
    std::vector<int> keys_;            // key index per order (-1: storage order)
    std::vector<int> rowColumns_;      // the layout columns a row of a key order carries
    int order_ = 0;
    QString locatorText_;
    std::vector<QVariant> range_;      // the range the rows were read with
    bool selecting_ = false;
    bool mayDelete_ = true;  // the user has the list's delete right, read as the window opened
    bool loaded_ = false;
    int shownRows_ = 0;                // rows that fit when last loaded
    unsigned long long shownGeneration_ = 0;  // the viewport's rows the model holds
    bool syncing_ = false;             // the view's highlight is being set from the viewport
};

}  // namespace corvell
