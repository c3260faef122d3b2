/*
 * Runs the list's update form for each request and brings the list back in step from the form's
 * callback. A completed form shows the record written through showWritten; any other response
 * reloads the list. Each action first takes the window's values. Change and delete return early
 * when there is no current record, and change also rereads that record before the form opens.
 */
#include "framework/browse/form_updates.h"

#include "dictionary/file_manager.h"
#include "framework/browse/browse_spec.h"
#include "framework/window/window_manager.h"

namespace corvell {

void FormUpdates::insert()
{
    WindowManager& window = list_.window();
    window.takeValues();
    if (!list_.design().range.isEmpty()) {
        // A child record starts linked to its parent; numbering then sees the link.
        list_.startNewRecord();
        // Only a child list, one whose design has a range, presets the insert.
        window.context().presetInsert(list_.file().label());
    }
    window.run(list_.design().form, Request::Insert, [this](Response r) { formEnded(r); });
}

void FormUpdates::change(int column)
{
    Q_UNUSED(column);
    WindowManager& window = list_.window();
    window.takeValues();
    if (!list_.takeCurrent())
        return;
    // The form edits the record as the file holds it now.
    if (list_.file().reget() != Level::Benign) {
        list_.reload();
        return;
    }
    window.run(list_.design().form, Request::Change, [this](Response r) { formEnded(r); });
}

void FormUpdates::formEnded(Response response)
{
    if (response != Response::Completed) {
        list_.reload();
        return;
    }
    FileManager& file = list_.file();
    (void)list_.showWritten(file.current().id, file.buffer());
}

void FormUpdates::remove()
{
    WindowManager& window = list_.window();
    window.takeValues();
    if (!list_.takeCurrent())
        return;
    FileManager& file = list_.file();
    // The record, id and place are copied before the form runs, so the callback uses them as they
    // were when delete was chosen, whatever the form leaves in the file.
    const RecordBuffer where = file.buffer();
    const long long id = file.current().id;
    const long long place = list_.currentPlace();
    window.run(list_.design().form, Request::Delete, [this, where, id, place](Response r) {
        if (r == Response::Completed)
            list_.showDeleted(id, where, place);
        else
            list_.reload();
    });
}

}  // namespace corvell
