// InPlaceUpdates: a list whose rows are typed into instead of running a form.
// Insert reserves a new record through the file manager (linked to the parent
// in a child list) and opens its row; Change opens the highlighted row (at the
// column double-clicked); Delete removes the highlighted record with the
// standard confirmation (an open new row is only a reservation: it is given
// back). The RowEditor does the typing and the "Save Record" question.
#pragma once

#include "framework/browse/list_updates.h"
#include "framework/browse/row_editor.h"

#include <memory>
#include <vector>

namespace corvell {

class InPlaceUpdates final : public ListUpdates, private RowHost {
public:
    // `columns`: the list columns typed into. requires: `view` shows `model`; both outlive this.
    InPlaceUpdates(UpdatedList& list, BrowseView& view, BrowseModel& model, std::vector<int> columns);
    ~InPlaceUpdates() override;

    void insert() override;
    void change(int column) override;
    void remove() override;
    bool editing() const override;
    bool leave() override;
    int openRow() const override;

private:
    BrowseView* view() const override { return &view_; }
    BrowseModel* model() const override { return &model_; }
    FileManager& file() override { return list_.file(); }
    WindowManager& window() override { return list_.window(); }
    void rowLeft(const RecordBuffer* written, long long id, bool changed) override
    {
        list_.rowLeft(written, id, changed);
    }

    UpdatedList& list_;
    BrowseView& view_;
    BrowseModel& model_;
    std::unique_ptr<RowEditor> rows_;
};

}  // namespace corvell
