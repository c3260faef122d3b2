/*
 * Builds a WindowDef into Qt widgets in one pass over its controls, in definition order. A stack
 * of Place records holds the layout being filled: a group, panel or tab page pushes its own layout
 * with the number of controls it holds, and the placed lambda pops it once that count runs out.
 * Within a place, consecutive entries and checks share a two-column grid, consecutive buttons
 * share a right-aligned row, and SameRow frames share a horizontal row. entryRows lets a later
 * button or check join an entry's cell. A final pass adds missing tab pages, gives the pages
 * stretch and sets the tab order.
 */
#include "framework/window/window_builder.h"

#include "framework/browse/browse_view.h"
#include "framework/entry/picture_edit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QStackedWidget>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace corvell {

// Only one leading '?' is dropped: "?EMP:FNAME" gives "EMP:FNAME", and a use without '?' comes
// back unchanged.
QString objectNameFor(const QString& use) { return use.startsWith(u'?') ? use.mid(1) : use; }

namespace {

// Empty tip or status text leaves the widget's own untouched; Hidden and Disabled are only ever
// switched off here, never on.
void applyCommon(QWidget* w, const ControlDef& c)
{
    w->setObjectName(objectNameFor(c.use));
    if (!c.tip.isEmpty())
        w->setToolTip(c.tip);
    if (!c.status.isEmpty())
        w->setStatusTip(c.status);
    if (c.flags.testFlag(ControlFlag::Hidden))
        w->setVisible(false);
    if (c.flags.testFlag(ControlFlag::Disabled))
        w->setEnabled(false);
}

// Width of an entry that shows `chars` characters.
int entryWidth(const QWidget* w, int chars)
{
    // The width of the digit zero is measured, and the character count is clamped to 2..48 before
    // adding 16 pixels. With a 7-pixel zero, a width of 10 gives 86, a width of 1 counts as 2 and
    // gives 30, and 100 counts as 48 and gives 352.
    const int perChar = w->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    return std::clamp(chars, 2, 48) * perChar + 16;
}

// Where controls are being placed: the window, a group, a panel or a tab
// page, with the grid of entries and the row of buttons under way in it.
struct Place {
    QVBoxLayout* layout = nullptr;
    // Each control placed here lowers it by one; the window's -1 is never lowered, so the bottom
    // place is never popped.
    int remaining = -1;                 // controls still to come in it; -1: no end (the window)
    // Cleared by any control that cannot sit in a grid, so the next entry starts a new grid below
    // that control.
    QGridLayout* grid = nullptr;        // the entries being laid out, if any
    QHBoxLayout* buttons = nullptr;     // the row of buttons being laid out, if any
    QHBoxLayout* frames = nullptr;      // the row of the group or panel placed last in it, if any
};

// The grid is made on first need and appended at the end of the place's layout. Column 0 holds
// prompts; column 1, the entries' cells, takes the spare width.
QGridLayout* gridOf(Place& place)
{
    if (!place.grid) {
        place.grid = new QGridLayout;
        place.grid->setColumnStretch(1, 1);
        place.layout->addLayout(place.grid);
    }
    return place.grid;
}

// The pages under a sheet's tabs, made when its first tab holding controls comes.
QStackedWidget* pagesOf(QTabBar* sheet, QVBoxLayout* where)
{
    // The stack is kept as a property of the tab bar, so later tabs and the final passes find it.
    // It is inserted just after the sheet, and it follows the tab bar's current index, so page
    // index must equal tab index.
    if (auto* pages = sheet->property("corvellPages").value<QStackedWidget*>())
        return pages;
    auto* pages = new QStackedWidget(sheet->parentWidget());
    pages->setObjectName(sheet->objectName() + QStringLiteral(":Pages"));
    pages->setFrameShape(QFrame::StyledPanel);
    where->insertWidget(where->indexOf(sheet) + 1, pages);
    QObject::connect(sheet, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    sheet->setProperty("corvellPages", QVariant::fromValue(pages));
    return pages;
}

}  // namespace

QIcon programIcon(const QString& name)
{
    // A name with no matching resource gives a null icon rather than a path that cannot load.
    const QString path = QStringLiteral(":/icons/") + name + QStringLiteral(".png");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

BuiltControls buildWindow(const WindowDef& def, QWidget* window, const HoldsOf& holdsOf)
{
    BuiltControls built;
    auto* main = new QVBoxLayout(window);
    // The stack starts with the window's own layout and never drops below it.
    std::vector<Place> places{{main, -1, nullptr, nullptr, nullptr}};
    QTabBar* sheet = nullptr;           // the last sheet: the tabs that follow are its
    QVBoxLayout* sheetLayout = nullptr; // where it stands
    QHash<QString, QHBoxLayout*> entryRows;  // entry name -> the cell holding it
    if (!def.icon.isEmpty())
        window->setWindowIcon(programIcon(def.icon));

    // A control has been placed: the place it went to may be full.
    auto placed = [&places] {
        // After a pop, the new back place is checked again, so every full place on top goes in the
        // same call.
        if (places.back().remaining > 0)
            --places.back().remaining;
        while (places.size() > 1 && places.back().remaining == 0) {
            // A full frame keeps its controls at its top, unless one of them takes the room.
            QVBoxLayout* full = places.back().layout;
            bool stretched = false;
            for (int i = 0; i < full->count(); ++i)
                stretched |= full->stretch(i) > 0;
            // A frame's layout gets a trailing stretch only when nothing in it already stretches;
            // a list added with stretch 1 keeps it from getting one.
            if (!stretched)
                full->addStretch(1);
            places.pop_back();
        }
    };
    // A control holding the next `holds` controls in `layout`.
    auto open = [&places, &placed](QVBoxLayout* layout, int holds) {
        placed();
        if (holds > 0)
            places.push_back({layout, holds, nullptr, nullptr, nullptr});
    };

    for (const ControlDef& c : def.controls) {
        const QString name = objectNameFor(c.use);
        Place& place = places.back();
        QVBoxLayout* const target = place.layout;
        // Tabs neither join nor end the grid, and they leave the button row alone too, since each
        // holding tab pushes a place of its own.
        const bool inGrid = c.kind == ControlKind::Entry || c.kind == ControlKind::Check
                            || (c.kind == ControlKind::Button && !c.beside.isEmpty());
        if (!inGrid && c.kind != ControlKind::Tab)
            place.grid = nullptr;
        // Only a group or panel marked SameRow stays in the frame row; anything else ends it, so
        // the next frame starts a new row.
        if ((c.kind != ControlKind::Group && c.kind != ControlKind::Panel) || !c.flags.testFlag(ControlFlag::SameRow))
            place.frames = nullptr;
        // Only a plain button without NewRow joins the row before it. A button with a beside,
        // found or not, ends the row.
        if (c.kind != ControlKind::Tab
            && (c.kind != ControlKind::Button || !c.beside.isEmpty() || c.flags.testFlag(ControlFlag::NewRow)))
            place.buttons = nullptr;

        switch (c.kind) {
        case ControlKind::Entry: {
            const std::optional<Picture> picture = Picture::parse(c.picture);
            Q_ASSERT_X(picture, "buildWindow", qPrintable(c.use + u' ' + c.picture));
            // The field's kind tells the edit how to read its text back, as text or as a number.
            auto* edit = new PictureEdit(*picture, holdsOf(c.field), window);
            applyCommon(edit, c);
            edit->setFixedWidth(entryWidth(edit, picture->width));
            if (c.flags.testFlag(ControlFlag::ReadOnly)) {
                edit->setReadOnly(true);
                edit->setFocusPolicy(Qt::ClickFocus);  // shown, and skipped by Tab
                // Looks read-only: the window's colour behind the text.
                QPalette p = edit->palette();
                p.setColor(QPalette::Base, p.color(QPalette::Window));
                edit->setPalette(p);
            }
            QGridLayout* grid = gridOf(place);
            // Each entry takes the row after those already in the grid, with its prompt in column
            // 0 and its cell in column 1.
            const int row = grid->rowCount();
            if (!c.text.isEmpty()) {
                auto* prompt = new QLabel(c.text, window);
                // The prompt is named "<name>:Prompt" and made the entry's buddy, so its mnemonic
                // moves the focus to the entry. It is kept out of inOrder, so it has no place in
                // the tab order.
                prompt->setObjectName(name + QStringLiteral(":Prompt"));
                prompt->setBuddy(edit);
                grid->addWidget(prompt, row, 0);
                built.byName.insert(prompt->objectName(), prompt);
            }
            // The entry and any button beside it share the cell, so the button sits next to it.
            auto* cell = new QHBoxLayout;
            cell->addWidget(edit);
            // Controls placed beside the entry are inserted before this stretch, at count() - 1,
            // so they line up after the entry in definition order.
            cell->addStretch(1);
            grid->addLayout(cell, row, 1);
            // Only entries defined earlier can be found, so a beside that names a later entry
            // falls back to the default placement.
            entryRows.insert(name, cell);
            built.byName.insert(name, edit);
            built.inOrder << edit;
            placed();
            break;
        }
        case ControlKind::Check: {
            auto* box = new QCheckBox(c.text, window);
            applyCommon(box, c);
            box->setAccessibleName(QString(c.text).remove(u'&'));
            // With no matching entry (an empty beside included), the check box takes a row of its
            // own in column 1 of the grid, with no prompt.
            const auto beside = entryRows.constFind(objectNameFor(c.beside));
            if (beside != entryRows.constEnd()) {
                (*beside)->insertWidget((*beside)->count() - 1, box);
            } else {
                QGridLayout* grid = gridOf(place);
                grid->addWidget(box, grid->rowCount(), 1);
            }
            built.byName.insert(name, box);
            built.inOrder << box;
            placed();
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(c.text, window);
            applyCommon(button, c);
            // Focus alone never makes a button the default; only the Default flag does, and
            // WindowManager's Enter key clicks the visible, enabled default button.
            button->setAutoDefault(false);
            button->setDefault(c.flags.testFlag(ControlFlag::Default));
            if (!c.icon.isEmpty()) {
                button->setIcon(programIcon(c.icon));
                // The icon side follows the font: a line height of 16 gives a 20 by 20 icon.
                const int side = button->fontMetrics().height() + 4;
                button->setIconSize(QSize(side, side));
            }
            const auto at = entryRows.constFind(objectNameFor(c.beside));
            if (at != entryRows.constEnd()) {
                // The button beside an entry is as wide as its text plus 16 pixels.
                button->setFixedWidth(button->fontMetrics().horizontalAdvance(c.text) + 16);
                (*at)->insertWidget((*at)->count() - 1, button);
            } else {
                // The leading stretch pushes the row's buttons to the right. The row goes at the
                // end of the place's layout.
                if (!place.buttons) {
                    place.buttons = new QHBoxLayout;
                    place.buttons->addStretch(1);
                    target->addLayout(place.buttons);
                }
                place.buttons->addWidget(button);
            }
            built.byName.insert(name, button);
            built.inOrder << button;
            placed();
            break;
        }
        case ControlKind::List: {
            const ListFormat format = ListFormat::parse(c.picture);
            Q_ASSERT_X(format.ok(), "buildWindow", qPrintable(c.use + u' ' + format.error));
            auto* list = new BrowseView(format, window);
            applyCommon(list, c);
            if (!c.text.isEmpty())
                list->setStatusTip(c.text);
            // Read out as the title standing above it, else as its message.
            const int at = int(&c - def.controls.constData());
            if (at > 0 && def.controls[at - 1].kind == ControlKind::Text)
                list->setAccessibleName(def.controls[at - 1].text);
            else if (!c.text.isEmpty())
                list->setAccessibleName(c.text);
            // Stretch 1 gives the list the spare height, and it keeps placed() from adding a
            // stretch to the frame holding it.
            target->addWidget(list, 1);
            built.byName.insert(name, list);
            built.inOrder << list;
            placed();
            break;
        }
        case ControlKind::Text: {
            auto* text = new QLabel(c.text, window);
            applyCommon(text, c);
            text->setWordWrap(true);
            target->addWidget(text);
            built.byName.insert(name, text);
            built.inOrder << text;
            placed();
            break;
        }
        case ControlKind::Image: {
            auto* picture = new QLabel(window);
            applyCommon(picture, c);
            // A name with no icon gives an empty 32 by 32 pixmap. Images stay out of inOrder, so
            // they never take part in the tab order.
            picture->setPixmap(programIcon(c.icon).pixmap(32, 32));
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            target->addWidget(picture);
            built.byName.insert(name, picture);
            placed();
            break;
        }
        case ControlKind::Sheet: {
            sheet = new QTabBar(window);
            applyCommon(sheet, c);
            sheet->setFocusPolicy(Qt::TabFocus);
            target->addWidget(sheet);
            // The sheet's layout is kept so that its page stack can later be inserted right after
            // it.
            sheetLayout = target;
            built.byName.insert(name, sheet);
            built.inOrder << sheet;
            placed();
            break;
        }
        case ControlKind::Tab: {
            // A tab without a sheet before it is skipped. A tab never calls placed(), so it does
            // not count toward its place's holds.
            Q_ASSERT_X(sheet, "buildWindow", "a tab outside a sheet");
            if (!sheet)
                break;
            const int index = sheet->addTab(c.text);
            if (!c.tip.isEmpty())
                sheet->setTabToolTip(index, c.tip);
            if (c.holds > 0) {
                QStackedWidget* pages = pagesOf(sheet, sheetLayout);
                auto* page = new QWidget(pages);
                page->setObjectName(name);
                auto* layout = new QVBoxLayout(page);
                // Empty placeholders keep page and tab indexes equal. If tabs 0 and 1 hold nothing
                // and tab 2 holds 3, two blank pages come first and this page lands at index 2.
                while (pages->count() < index)  // tabs before it that hold nothing
                    pages->addWidget(new QWidget(pages));
                pages->addWidget(page);
                built.byName.insert(name, page);
                // The page is pushed directly, not through open(), so the tab is not counted in
                // the place it stands in.
                places.push_back({layout, c.holds, nullptr, nullptr, nullptr});
            }
            break;
        }
        case ControlKind::Group:
        case ControlKind::Panel: {
            QWidget* frame = nullptr;
            if (c.kind == ControlKind::Group) {
                frame = new QGroupBox(c.text, window);
            } else {
                auto* panel = new QFrame(window);
                panel->setFrameShape(QFrame::StyledPanel);
                panel->setFrameShadow(QFrame::Sunken);
                frame = panel;
            }
            applyCommon(frame, c);
            auto* layout = new QVBoxLayout(frame);
            // Without SameRow the row was cleared above, so each frame starts a new row; a SameRow
            // frame with no frame before it also starts one.
            if (!place.frames) {
                place.frames = new QHBoxLayout;
                target->addLayout(place.frames);
            }
            place.frames->addWidget(frame);
            built.byName.insert(name, frame);
            open(layout, c.holds);
            break;
        }
        }
    }
    Q_ASSERT_X(places.size() == 1, "buildWindow", "a group, panel or page holds more controls than follow it");
    // A tab after the last one holding controls shows an empty page.
    for (auto* tabs : window->findChildren<QTabBar*>())
        if (auto* pages = tabs->property("corvellPages").value<QStackedWidget*>())
            while (pages->count() < tabs->count())
                pages->addWidget(new QWidget(pages));
    // Pages take the spare room unless something beside them (a list) does.
    for (auto* pages : window->findChildren<QStackedWidget*>()) {
        // Pages standing in a nested layout rather than directly in their parent's box layout are
        // not found there and are skipped.
        auto* where = qobject_cast<QBoxLayout*>(pages->parentWidget() ? pages->parentWidget()->layout() : nullptr);
        const int at = where ? where->indexOf(pages) : -1;
        if (at < 0)
            continue;
        bool stretched = false;
        for (int i = 0; i < where->count(); ++i)
            stretched |= i != at && where->stretch(i) > 0;
        where->setStretch(at, stretched ? 0 : 1);
    }

    // Tab order: the order of definition.
    QWidget* previous = nullptr;
    // Widgets without TabFocus are skipped, such as read-only entries with ClickFocus. Each
    // remaining control follows the one before it.
    for (QWidget* w : std::as_const(built.inOrder)) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return built;
}

}  // namespace corvell
