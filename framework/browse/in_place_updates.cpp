#include "framework/browse/in_place_updates.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_view.h"
#include "framework/browse/row_editor.h"
#include "framework/core/message_table.h"
#include "framework/window/window_manager.h"

namespace corvell {

InPlaceUpdates::InPlaceUpdates(UpdatedList& list, BrowseView& view, BrowseModel& model, std::vector<int> columns)
    : list_(list), view_(view), model_(model), rows_(std::make_unique<RowEditor>(static_cast<RowHost&>(*this), std::move(columns)))
{
}

InPlaceUpdates::~InPlaceUpdates() = default;

bool InPlaceUpdates::editing() const { return rows_->isOpen(); }

bool InPlaceUpdates::leave() { return rows_->leave(RowEditor::Leave::Ask); }

int InPlaceUpdates::openRow() const { return rows_->row(); }

void InPlaceUpdates::insert()
{
    if (!leave())
        return;
    list_.window().takeValues();
    FileManager& file = list_.file();
    // Linked to the parent before numbering, which may number within the link.
    list_.startNewRecord();
    if (file.primeRecord(true) != Level::Benign)
        return;
    const long long id = file.current().id;
    if (!list_.showWritten(id, file.buffer())) {
        // Not among the rows read (a read failed): the reservation is given back.
        (void)file.cancelAutoInc();
        list_.reload();
        return;
    }
    // The row read for the list carries only its columns: it is typed into as the whole new record.
    list_.setCurrentRecord(file.buffer());
    rows_->open(list_.currentIndex(), true, 0);
}

void InPlaceUpdates::change(int column)
{
    if (editing() && list_.currentIndex() == rows_->row()) {
        rows_->focusColumn(column);
        return;
    }
    if (!leave())
        return;
    list_.window().takeValues();
    if (!list_.takeCurrent())
        return;
    // The row is edited as the file holds the record now.
    FileManager& file = list_.file();
    if (file.reget() != Level::Benign) {
        list_.reload();
        return;
    }
    list_.setCurrentRecord(file.buffer());
    rows_->open(list_.currentIndex(), false, column);
}

void InPlaceUpdates::remove()
{
    WindowManager& window = list_.window();
    window.takeValues();
    if (editing() && rows_->isNew()) {
        // The new row's record is only a reservation: deleting it gives the reservation back.
        if (window.context().reporter().raise(msg::ConfirmDelete) == Reply::Yes)
            (void)rows_->drop();
        else
            rows_->refocus();
        return;
    }
    FileManager& file = list_.file();
    if (editing()) {
        // The open row's record as it was read is the one deleted; what was typed goes with it.
        file.buffer() = rows_->original();
        file.setCurrent(rows_->ref());
        file.markSaved();
    } else if (!list_.takeCurrent()) {
        return;
    }
    const RecordBuffer where = file.buffer();
    const long long id = file.current().id;
    if (window.context().data().relation(file.label()).deleteRecord(true) != Level::Benign) {
        if (editing())
            rows_->refocus();
        else
            list_.reload();
        return;
    }
    if (editing())
        rows_->close();
    list_.showDeleted(id, where, -1);
}

}  // namespace corvell
