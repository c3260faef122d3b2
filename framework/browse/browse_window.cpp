/*
 * Builds a browse window around one BrowsePart over the design's file, and wires the named Close
 * button to end the window with a response that depends on the request the window was opened for.
 */
#include "framework/browse/browse_window.h"

#include <QAbstractButton>

namespace corvell {

BrowseWindow::BrowseWindow(ExecutionContext& context, QString procedure, const WindowDef& def, BrowseSpec design,
                           const QString& close)
    : WindowManager(context, std::move(procedure), def), close_(close)
{
    useFile(design.file);
    auto part = std::make_unique<BrowsePart>(*this, std::move(design));
    // The raw pointer is kept before ownership moves into addBrowse, so browse() can still reach
    // the part.
    browse_ = part.get();
    addBrowse(std::move(part));
}

void BrowseWindow::setupParts()
{
    // With no control of that name, or one that is not a button, nothing is connected.
    if (auto* close = control<QAbstractButton>(close_))
        connect(close, &QAbstractButton::clicked, this, [this] { requestClose(closeResponse()); });
}

Response BrowseWindow::closeResponse() const
{
    return request() == Request::Select ? Response::Cancelled : Response::Completed;
}

}  // namespace corvell
