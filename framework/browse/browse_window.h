// BrowseWindow: the standard browse procedure: a window with one list over its
// file, the update buttons running child form 1 (or the number the list names),
// and a Close control that returns "cancelled" when the browse was opened for
// selection and "completed" otherwise.
#pragma once

#include "framework/browse/browse_part.h"
#include "framework/window/window_manager.h"

namespace corvell {

class BrowseWindow : public WindowManager {
    Q_OBJECT
public:
    // `close`: object name of the Close control; empty when none.
    BrowseWindow(ExecutionContext& context, QString procedure, const WindowDef& def, BrowseSpec design,
                 const QString& close);

    BrowsePart& browse() { return *browse_; }

protected:
    void setupParts() override;
    Response closeResponse() const override;

private:
    BrowsePart* browse_;
    QString close_;
};

}  // namespace corvell
