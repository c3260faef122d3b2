// FormUpdates: a list whose Insert, Change and Delete run its update form
// (the child the list names) with that request, then show the record saved
// in its place, or the one in place of the record deleted.
#pragma once

#include "framework/browse/list_updates.h"
#include "framework/window/request.h"

namespace corvell {

class FormUpdates final : public ListUpdates {
public:
    explicit FormUpdates(UpdatedList& list) : list_(list) {}

    void insert() override;
    void change(int column) override;
    void remove() override;

private:
    void formEnded(Response response);

    UpdatedList& list_;
};

}  // namespace corvell
