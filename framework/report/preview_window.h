// PreviewWindow: "Report Preview", where the user looks at a report's pages
// before they go anywhere: next, previous and jump, the Page spin, pages
// across and down, the zoom choices (Tile pages, Page Width, percentages, or
// a zoom typed in), the pages to print, Print (to the printer chosen in
// Printer Setup) and Save As (a PDF file). Its position, size and zoom are
// kept under "_PreviewWindow_". It ends "completed" when the pages were
// printed or saved, "cancelled" when left without either. GUI thread only.
#pragma once

#include "framework/report/page_view.h"
#include "framework/report/report_pages.h"
#include "framework/window/window_manager.h"

#include <QList>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QPrinter;
class QSpinBox;
class QStatusBar;
class QToolButton;

namespace corvell {

class PreviewWindow final : public WindowManager {
    Q_OBJECT
public:
    // The settings section of the preview's position, size and zoom.
    static constexpr const char* kSection = "_PreviewWindow_";

    // `title` names the print job and the file Save As offers in the user's
    // documents folder ("Invoice 1024").
    // requires: `pages` holds at least one page.
    PreviewWindow(ExecutionContext& context, ReportPages pages, QString title);
    ~PreviewWindow() override;

    const ReportPages& pages() const { return pages_; }
    int firstShown() const { return first_; }
    int lastShown() const { return view_->last(); }
    int zoom() const { return zoom_; }
    int across() const { return across_; }
    int down() const { return down_; }
    // The pages Print and Save As send, ascending.
    const QList<int>& chosenPages() const { return chosen_; }

    // What the menus, toolbar and dialogs do.
    void nextPages();
    void previousPages();
    void goToPage(int page);
    void setDisplay(int across, int down);
    void setZoom(int zoom);
    // Takes a typed zoom ("150", "150%"); false, leaving the zoom as it was, when it is none.
    bool setZoomText(const QString& text);
    // Chooses the pages to print from "1,3-5"; refused with a message, changing
    // nothing, when the text is not a list of this report's pages.
    bool choosePages(const QString& text);
    void print();
    void saveAs();

    // The status bar's text for `zoom`, "Zoom: Tile Pages" or "Zoom: 150%".
    static QString zoomStatusText(int zoom);

protected:
    bool mayClose(Response response) override;
    Response closeResponse() const override { return delivered_ ? Response::Completed : Response::Cancelled; }
    QSize sizeHint() const override;

private:
    void buildMenus();
    void buildToolBar();
    void openJumpDialog();
    void openDisplayDialog();
    void openPagesDialog();
    void printAccepted(bool accepted, QPrinter* printer);
    void refreshView();
    void end(Response response);

    ReportPages pages_;
    QString title_;
    PageView* view_ = nullptr;
    int first_ = 1;                       // the first page shown
    int across_ = 1;
    int down_ = 1;
    int zoom_ = kZoomPageWidth;
    int zoomedIn_ = kZoomPageWidth;  // where the zoom button goes from Tile pages
    QList<int> chosen_;
    bool delivered_ = false;              // printed or saved

    QAction* next_ = nullptr;
    QAction* previous_ = nullptr;
    QAction* jump_ = nullptr;
    QActionGroup* zoomGroup_ = nullptr;
    QToolButton* zoomButton_ = nullptr;
    QSpinBox* pageSpin_ = nullptr;
    QSpinBox* acrossSpin_ = nullptr;
    QSpinBox* downSpin_ = nullptr;
    QComboBox* zoomCombo_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* zoomStatus_ = nullptr;
    QLabel* pageStatus_ = nullptr;
};

}  // namespace corvell
