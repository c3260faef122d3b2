// BrowsePart: one list of a window. It pages through its file in the chosen
// order a screenful at a time (never the whole file), keeps the thumb on an
// estimate, runs the locators, the key and mouse table, the "Browse Actions"
// popup, column-header sorting (sorted off the GUI thread), the update buttons
// and select mode, and reloads and highlights after an update. A list whose
// design names fields to edit in place updates through its RowEditor instead
// of a form. Owned by its window.
#pragma once

#include "framework/browse/background_sort.h"
#include "framework/browse/browse_spec.h"
#include "framework/browse/header_sort.h"
#include "framework/window/request.h"
#include "framework/browse/row_source.h"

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
class FileManager;
class RowEditor;
class WindowManager;

class BrowsePart final : public QObject {
    Q_OBJECT
public:
    BrowsePart(WindowManager& window, BrowseSpec design);
    ~BrowsePart() override;

    const BrowseSpec& design() const { return spec_; }
    BrowseView* view() const { return view_; }
    BrowseModel* model() const { return model_; }
    FileManager& file() { return file_; }
    WindowManager& window() { return window_; }

    // Opening step 5: orders, columns, update controls.
    void setup();
    // The refresh step: reloads when forced, or when the range or the rows that fit changed.
    void refresh(bool force);
    // The window ends: a sort under way is dropped.
    void stop();

    // The highlighted row; nullptr when the list is empty.
    const ListRow* current() const;
    int currentIndex() const;
    bool selecting() const { return selecting_; }
    // True while a column-header sort is being computed.
    bool sorting() const { return sorter_.running(); }
    int order() const { return order_; }
    const QString& locatorText() const { return locatorText_; }

    // Copies the highlighted record into the file's buffer; false when the list is empty.
    bool takeCurrent();
    // Positions on the first record at or after `text` in the current order.
    void locate(const QString& text);
    // Chooses sort order `index` (a tab).
    void setOrder(int index);

    // A row is open for editing in place.
    bool editing() const;
    // Leaves a row open for editing in place (asking "Save Record" when it is new
    // or changed); true when none is open any more. Lists without one: true.
    bool leaveRow();

signals:
    // The rows shown changed (after every load or scroll).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class RowEditor;

    // Loading.
    void reload();
    void loadFirst();
    void loadLast();
    void show(std::vector<ListRow> rows, int current);
    // Shows a screenful starting with `forward` (filled from before it when short)
    // and highlights its first row.
    void fill(std::vector<ListRow> forward);
    // Shows a screenful from `where` (record `id`, or the one after it when it is gone).
    void afterUpdate(long long id, const RecordBuffer& where);
    bool report(const Status& status);
    // Highlights the shown row of record `id`; false when it is not shown.
    bool highlight(long long id);
    // The row editor closed its row: `written` (identity `id`) is highlighted after
    // a write; otherwise the list reloads when `changed`, or when a refresh waited.
    void rowLeft(const RecordBuffer* written, long long id = 0, bool changed = false);

    // Moving.
    void moveCurrent(int delta);
    // Scrolls by `delta` rows; `follow`: the highlight moves with the edge (arrow keys).
    void scrollRows(int delta, bool follow);
    void page(int direction);
    void thumbTo(double fraction);
    void updateThumb();
    void onThumbAction(int action);

    // Locators.
    void typed(const QString& text);
    void backspace();
    int locatorField() const;

    // Header sort.
    void headerClicked(int column, Qt::KeyboardModifiers modifiers);
    void applyHeaderSort(long long keepId);

    // Update controls.
    void updateButtons();
    bool press(QAbstractButton* button);
    void pressInsert();
    // After an insert or change form: reload, or show the saved record in its place.
    void afterForm(Response response);
    void pressChange();
    void pressDelete();
    void pressSelect();
    void insertInPlace();
    void changeInPlace();
    void deleteInPlace();
    // Sets a new child record's linking fields from the parent record.
    void linkToParent();
    void popup(const QPoint& globalPos);
    std::vector<QVariant> rangeCells() const;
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
    RowEditor* rows_ = nullptr;        // lists edited in place only
    int startColumn_ = 0;              // the column a double-click opens the row at
    bool refreshWaiting_ = false;      // a refresh came while a row was open
    std::unique_ptr<RowSource> source_;
    HeaderSort headerSort_;
    BackgroundSort sorter_;
    std::vector<int> keys_;            // key index per order (-1: storage order)
    int order_ = 0;
    QString locatorText_;
    std::vector<QVariant> range_;      // the range the rows were read with
    bool selecting_ = false;
    bool loaded_ = false;
    int shownRows_ = 0;                // rows that fit when last loaded
};

}  // namespace corvell
