// PageBuilder: lays a report's bands onto pages. Each band prints at the
// current place when it fits above the page footer, else on a new page; every
// page starts with the page form and the page header and ends with the page
// footer; a page a group runs onto repeats the group's column titles under
// the page header. Value fields read their sources when their band prints, so
// a page header shows the record that opened the page. Page numbers ("Page 2
// of 3") are drawn when the last page is closed, over each page's image. One run, one context, GUI
// thread (page images are painter recordings).
#pragma once

#include "framework/report/report_layout.h"
#include "framework/report/report_pages.h"
#include "framework/report/report_values.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <memory>
#include <optional>
#include <vector>

namespace corvell {

class PageBuilder {
public:
    // Resolves every value's source and picture. nullptr, with the reason in
    // `error`, when one names nothing the report can read or is no picture.
    // requires: `layout` and `values` outlive the builder.
    static std::unique_ptr<PageBuilder> make(const ReportLayout& layout, ReportValues& values, QString* error);
    ~PageBuilder();

    enum class Band { GroupHeader, Detail, GroupFooter };
    void print(Band band);
    // Closes the last page and hands over every page; the builder starts afresh.
    ReportPages finish();
    int pageCount() const { return int(pages_.pages.size()) + (open_ ? 1 : 0); }

    struct Item;
    struct CompiledBand {
        int height = 0;
        std::vector<Item> items;
    };

private:
    PageBuilder(const ReportLayout& layout, ReportValues& values);
    bool compile(const ReportBand& band, CompiledBand* out, QString* error);
    void place(const CompiledBand& band);
    void draw(const CompiledBand& band, int top);
    void startPage();
    void endPage();

    const ReportLayout& layout_;
    ReportValues& values_;
    void numberPages();

    CompiledBand pageForm_, pageHeader_, groupHeader_, continuedHeader_, detail_, groupFooter_, pageFooter_;
    std::vector<QFont> fonts_;    // every font the items use; items point in by index
    std::vector<QFontMetricsF> metrics_;  // one per font
    ReportPages pages_;
    QPicture current_;
    QPainter painter_;
    bool open_ = false;
    bool pageHasBody_ = false;    // a band other than the page's own has printed on it
    int y_ = 0;                   // where the next band goes, thousandths from the sheet's top
    int bottom_ = 0;              // where the page footer starts
    int font_ = -1;               // the painter's font
    bool groupOpen_ = false;      // a group header has printed and its footer not yet
    // The page-number items of each page (the open one last), with the top of their band.
    std::vector<std::vector<std::pair<const Item*, int>>> numbers_;
};

}  // namespace corvell
