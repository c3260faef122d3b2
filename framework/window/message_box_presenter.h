// MessageBoxPresenter: shows standard messages as the desktop's message box,
// application-modal. The UI installs it in the error reporter at start-up.
// Any context or thread may call it: from a thread other than the GUI thread
// the box is shown on the GUI thread and the caller waits for the answer.
#pragma once

#include "framework/core/presenter.h"

namespace corvell {

class MessageBoxPresenter final : public Presenter {
public:
    // requires: a QApplication exists and its GUI thread is running its event
    // loop whenever another thread calls this.
    Reply present(const ShownMessage& message) override;
};

}  // namespace corvell
