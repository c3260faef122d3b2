#include "framework/report/page_builder.h"

#include "framework/core/picture.h"
#include "framework/core/picture_format.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>

namespace corvell {

namespace {

constexpr qreal kMilsPerPoint = 1000.0 / 72.0;
// A digit's width in the report font, as a share of its size. Boxes taken from
// a picture's width use it, so columns stand where the layout puts them
// whichever sans-serif stands in for the one asked for.
constexpr qreal kDigitShare = 0.556;

QFont makeFont(const ReportFont& f)
{
    // Where the family asked for is missing, a sans-serif of the same widths
    // comes first, so the texts keep the room the layout gives them.
    QFont font;
    font.setFamilies({f.family, QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans"), QStringLiteral("Nimbus Sans L"), QStringLiteral("Helvetica"),
                      QStringLiteral("FreeSans")});
    font.setStyleHint(QFont::SansSerif);
    // Letters as typed, never joined into ligatures: a PDF's text reads back as printed.
    font.setStyleStrategy(QFont::PreferNoShaping);
    // Sizes in the page's own unit (thousandths of an inch), so the page image
    // scales with whatever device replays it.
    font.setPixelSize(qMax(1, qRound(f.points * kMilsPerPoint)));
    font.setBold(f.bold);
    // Widths as designed, not as fitted to a screen's pixels: the text placed
    // to the right of a box ends at the box's edge on paper too.
    font.setHintingPreference(QFont::PreferNoHinting);
    // Only the family found is kept: every text a page image records carries its font.
    font.setFamilies({QFontInfo(font).family()});
    return font;
}

}  // namespace

struct PageBuilder::Item {
    ReportItem::Kind kind = ReportItem::Kind::Text;
    qreal x = 0, y = 0;        // from the band's top-left, thousandths
    qreal width = 0;           // box width (lines: length across)
    qreal down = 0;            // lines: length down
    bool right = false;        // the text ends at x + width
    int font = 0;              // index into fonts_
    QString text;              // Text
    ReportValues::Ref ref;     // Value
    Picture picture;           // Value
};

PageBuilder::PageBuilder(const ReportLayout& layout, ReportValues& values) : layout_(layout), values_(values) {}

PageBuilder::~PageBuilder()
{
    if (painter_.isActive())
        painter_.end();
}

std::unique_ptr<PageBuilder> PageBuilder::make(const ReportLayout& layout, ReportValues& values, QString* error)
{
    std::unique_ptr<PageBuilder> b(new PageBuilder(layout, values));
    if (!b->compile(layout.pageForm, &b->pageForm_, error) || !b->compile(layout.pageHeader, &b->pageHeader_, error) ||
        !b->compile(layout.groupHeader, &b->groupHeader_, error) ||
        !b->compile(layout.continuedHeader, &b->continuedHeader_, error) || !b->compile(layout.detail, &b->detail_, error) ||
        !b->compile(layout.groupFooter, &b->groupFooter_, error) ||
        !b->compile(layout.pageFooter, &b->pageFooter_, error))
        return nullptr;
    b->pages_.sheet = QSize(layout.pageWidth, layout.pageHeight);
    return b;
}

bool PageBuilder::compile(const ReportBand& band, CompiledBand* out, QString* error)
{
    out->height = band.height;
    for (const ReportItem& i : band.items) {
        Item item;
        item.kind = i.kind;
        item.x = i.x;
        item.y = i.y;
        item.width = i.width;
        item.down = i.height;
        const ReportFont rf = i.font.value_or(layout_.font);
        const QFont font = makeFont(rf);
        auto same = std::find(fonts_.begin(), fonts_.end(), font);
        item.font = int(same - fonts_.begin());
        if (same == fonts_.end()) {
            fonts_.push_back(font);
            metrics_.emplace_back(font);
        }
        switch (i.kind) {
        case ReportItem::Kind::Text:
        case ReportItem::Kind::PageNumber:
            item.text = i.text;
            item.right = i.align == ReportItem::Align::Right;
            break;
        case ReportItem::Kind::Value: {
            const std::optional<ReportValues::Ref> ref = values_.find(i.source);
            if (!ref) {
                *error = QStringLiteral("the report shows \"%1\", which is no field or local value").arg(i.source);
                return false;
            }
            const std::optional<Picture> picture = Picture::parse(i.picture);
            if (!picture) {
                *error = QStringLiteral("\"%1\" is no display picture (for %2)").arg(i.picture, i.source);
                return false;
            }
            item.ref = *ref;
            item.picture = *picture;
            item.right = i.align == ReportItem::Align::Right ||
                         (i.align == ReportItem::Align::Auto && picture->kind == Picture::Kind::Numeric);
            if (item.width <= 0)
                item.width = picture->width * rf.points * kMilsPerPoint * kDigitShare;
            break;
        }
        case ReportItem::Kind::Line:
            break;
        }
        out->items.push_back(std::move(item));
    }
    return true;
}

void PageBuilder::print(Band band)
{
    switch (band) {
    case Band::GroupHeader:
        place(groupHeader_);
        groupOpen_ = true;
        break;
    case Band::Detail: place(detail_); break;
    case Band::GroupFooter:
        place(groupFooter_);
        groupOpen_ = false;
        break;
    }
}

void PageBuilder::place(const CompiledBand& band)
{
    if (band.height <= 0 && band.items.empty())
        return;
    if (!open_)
        startPage();
    // A band that does not fit goes to a new page, unless this page has
    // nothing else on it: a band taller than a page prints cut, not forever.
    if (y_ + band.height > bottom_ && pageHasBody_) {
        endPage();
        startPage();
    }
    draw(band, y_);
    y_ += band.height;
    pageHasBody_ = true;
}

void PageBuilder::startPage()
{
    current_ = QPicture();
    painter_.begin(&current_);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.setPen(QPen(Qt::black, layout_.lineWidth, Qt::SolidLine, Qt::FlatCap));
    font_ = -1;
    open_ = true;
    pageHasBody_ = false;
    y_ = layout_.marginTop;
    bottom_ = layout_.pageHeight - layout_.marginBottom - pageFooter_.height;
    numbers_.emplace_back();
    draw(pageForm_, layout_.marginTop);
    draw(pageHeader_, y_);
    y_ += pageHeader_.height;
    // A group that runs onto this page shows its column titles again.
    if (groupOpen_) {
        draw(continuedHeader_, y_);
        y_ += continuedHeader_.height;
    }
}

void PageBuilder::endPage()
{
    draw(pageFooter_, bottom_);
    painter_.end();
    pages_.pages.push_back(std::move(current_));
    current_ = QPicture();
    open_ = false;
}

void PageBuilder::draw(const CompiledBand& band, int top)
{
    const qreal left = layout_.marginLeft;
    for (const Item& item : band.items) {
        if (item.kind == ReportItem::Kind::Line) {
            const QPointF from(left + item.x, top + item.y);
            painter_.drawLine(from, from + QPointF(item.down > 0 ? 0 : item.width, item.down));
            continue;
        }
        if (item.kind == ReportItem::Kind::PageNumber) {
            // Drawn once the number of pages is known.
            numbers_.back().emplace_back(&item, top);
            continue;
        }
        QString text;
        if (item.kind == ReportItem::Kind::Text) {
            text = item.text;
        } else {
            text = formatVariant(values_.value(item.ref), item.picture);
            text = item.right ? text.trimmed() : text;
            while (!text.isEmpty() && text.back() == u' ')
                text.chop(1);
        }
        if (text.isEmpty())
            continue;
        if (font_ != item.font) {
            painter_.setFont(fonts_[size_t(item.font)]);
            font_ = item.font;
        }
        const QFontMetricsF& metrics = metrics_[size_t(item.font)];
        qreal x = left + item.x;
        if (item.right)
            x += item.width - metrics.horizontalAdvance(text);
        painter_.drawText(QPointF(x, top + item.y + metrics.ascent()), text);
    }
}

void PageBuilder::numberPages()
{
    const int count = int(pages_.pages.size());
    for (int p = 0; p < count; ++p) {
        const auto& items = numbers_[size_t(p)];
        if (items.empty())
            continue;
        // The page's image again, with its numbers drawn over it.
        QPicture numbered;
        painter_.begin(&numbered);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        painter_.drawPicture(0, 0, pages_.pages[size_t(p)]);
        for (const auto& [item, top] : items) {
            const QString text = item->text.arg(p + 1).arg(count);
            const QFontMetricsF& metrics = metrics_[size_t(item->font)];
            painter_.setFont(fonts_[size_t(item->font)]);
            qreal x = layout_.marginLeft + item->x;
            if (item->right)
                x += item->width - metrics.horizontalAdvance(text);
            painter_.drawText(QPointF(x, top + item->y + metrics.ascent()), text);
        }
        painter_.end();
        pages_.pages[size_t(p)] = std::move(numbered);
    }
    numbers_.clear();
}

ReportPages PageBuilder::finish()
{
    if (open_)
        endPage();
    numberPages();
    groupOpen_ = false;
    ReportPages done = std::move(pages_);
    pages_ = ReportPages{};
    pages_.sheet = done.sheet;
    return done;
}

}  // namespace corvell
