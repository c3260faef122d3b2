#include "framework/window/window_builder.h"

#include "framework/browse/browse_view.h"
#include "framework/entry/picture_edit.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace corvell {

QString objectNameFor(const QString& use) { return use.startsWith(u'?') ? use.mid(1) : use; }

namespace {

void applyCommon(QWidget* w, const ControlDef& c)
{
    w->setObjectName(objectNameFor(c.use));
    if (!c.tip.isEmpty())
        w->setToolTip(c.tip);
    if (c.flags.testFlag(ControlFlag::Hidden))
        w->setVisible(false);
    if (c.flags.testFlag(ControlFlag::Disabled))
        w->setEnabled(false);
}

// Width of an entry that shows `chars` characters.
int entryWidth(const QWidget* w, int chars)
{
    const int perChar = w->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    return std::clamp(chars, 2, 48) * perChar + 16;
}

}  // namespace

BuiltControls buildWindow(const WindowDef& def, QWidget* window, const HoldsOf& holdsOf)
{
    BuiltControls built;
    auto* main = new QVBoxLayout(window);
    QGridLayout* grid = nullptr;        // the entries being laid out, if any
    QHBoxLayout* buttons = nullptr;     // the row of buttons being laid out, if any
    QTabBar* sheet = nullptr;
    QHash<QString, QHBoxLayout*> entryRows;  // entry name -> the cell holding it

    for (const ControlDef& c : def.controls) {
        const QString name = objectNameFor(c.use);
        if (c.kind != ControlKind::Entry && !(c.kind == ControlKind::Button && !c.beside.isEmpty()))
            grid = nullptr;
        if (c.kind != ControlKind::Button || !c.beside.isEmpty() || c.flags.testFlag(ControlFlag::NewRow))
            buttons = nullptr;
        if (c.kind != ControlKind::Tab)
            sheet = c.kind == ControlKind::Sheet ? sheet : nullptr;

        switch (c.kind) {
        case ControlKind::Entry: {
            const std::optional<Picture> picture = Picture::parse(c.picture);
            Q_ASSERT_X(picture, "buildWindow", qPrintable(c.use + u' ' + c.picture));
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
            if (!grid) {
                grid = new QGridLayout;
                grid->setColumnStretch(1, 1);
                main->addLayout(grid);
            }
            const int row = grid->rowCount();
            if (!c.text.isEmpty()) {
                auto* prompt = new QLabel(c.text, window);
                prompt->setObjectName(name + QStringLiteral(":Prompt"));
                prompt->setBuddy(edit);
                grid->addWidget(prompt, row, 0);
                built.byName.insert(prompt->objectName(), prompt);
            }
            // The entry and any button beside it share the cell, so the button sits next to it.
            auto* cell = new QHBoxLayout;
            cell->addWidget(edit);
            cell->addStretch(1);
            grid->addLayout(cell, row, 1);
            entryRows.insert(name, cell);
            built.byName.insert(name, edit);
            built.inOrder << edit;
            break;
        }
        case ControlKind::Button: {
            auto* button = new QPushButton(c.text, window);
            applyCommon(button, c);
            button->setAutoDefault(false);
            button->setDefault(c.flags.testFlag(ControlFlag::Default));
            const auto place = entryRows.constFind(objectNameFor(c.beside));
            if (place != entryRows.constEnd()) {
                button->setFixedWidth(button->fontMetrics().horizontalAdvance(c.text) + 16);
                (*place)->insertWidget((*place)->count() - 1, button);
            } else {
                if (!buttons) {
                    buttons = new QHBoxLayout;
                    buttons->addStretch(1);
                    main->addLayout(buttons);
                }
                buttons->addWidget(button);
            }
            built.byName.insert(name, button);
            built.inOrder << button;
            break;
        }
        case ControlKind::List: {
            const ListFormat format = ListFormat::parse(c.picture);
            Q_ASSERT_X(format.ok(), "buildWindow", qPrintable(c.use + u' ' + format.error));
            auto* list = new BrowseView(format, window);
            applyCommon(list, c);
            if (!c.text.isEmpty())
                list->setStatusTip(c.text);
            main->addWidget(list, 1);
            built.byName.insert(name, list);
            built.inOrder << list;
            break;
        }
        case ControlKind::Text: {
            auto* text = new QLabel(c.text, window);
            applyCommon(text, c);
            text->setWordWrap(true);
            main->addWidget(text);
            built.byName.insert(name, text);
            built.inOrder << text;
            break;
        }
        case ControlKind::Sheet: {
            sheet = new QTabBar(window);
            applyCommon(sheet, c);
            sheet->setFocusPolicy(Qt::TabFocus);
            main->addWidget(sheet);
            built.byName.insert(name, sheet);
            built.inOrder << sheet;
            break;
        }
        case ControlKind::Tab:
            Q_ASSERT_X(sheet, "buildWindow", "a tab outside a sheet");
            if (sheet)
                sheet->addTab(c.text);
            break;
        }
    }

    // Tab order: the order of definition.
    QWidget* previous = nullptr;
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
