// Window definitions as data: a window's controls in their order of definition
// (kind, use name, text, field, picture, tip, flags), which one builder turns
// into widgets. A procedure declares its definition as a constant and keeps in
// code only what is particular to it. Plain data: any context may read it.
#pragma once

#include <QFlags>
#include <QIcon>
#include <QList>
#include <QString>

namespace corvell {

enum class ControlKind {
    Entry,    // an entry field for `field` under `picture` (without "@"); `text` is its prompt
    Button,   // a push button; `beside` places it next to an entry (a lookup's "...")
    List,     // a list; `picture` is its list format, `text` its status message
    Text,     // a fixed text
    Sheet,    // a tab sheet; the Tab controls that follow are its tabs
    Tab,      // one tab of the sheet before it; `text` is the tab's caption; with
              // `holds` > 0 it is a page holding the next `holds` controls
    Check,    // a check box for `field` (1 checked, 0 not); `text` is its caption
    Group,    // a framed group with the caption `text`, holding the next `holds` controls
    Panel,    // a plain frame holding the next `holds` controls
    Image,    // a picture: the program's icon named by `icon`
};

enum class ControlFlag {
    ReadOnly = 0x1,   // entry: shown, never edited, skipped by Tab
    Hidden = 0x2,
    Disabled = 0x4,
    Default = 0x8,    // button: pressed by Enter
    NewRow = 0x10,    // button: starts a new row instead of joining the buttons before it
    SameRow = 0x20,   // group, panel: stands to the right of the group or panel just before it
};
Q_DECLARE_FLAGS(ControlFlags, ControlFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlFlags)

struct ControlDef {
    ControlKind kind = ControlKind::Entry;
    QString use;              // "?EMP:FNAME", "?OK"; the object name is this without "?"
    QString text;             // caption, prompt, tab caption, fixed text or list message
    QString field;            // Entry: the record field it edits ("EMP:FNAME")
    QString picture;          // Entry: display picture without "@"; List: the list format
    QString tip;              // tool tip; empty for none
    ControlFlags flags;       // none by default
    QString beside;           // Button, Check: use name of the entry it stands beside; empty for none
    QString icon;             // Button, Image: the name of its icon among the program's icons ("printer"); empty for none
    int holds = 0;            // Group, Panel, Tab: how many of the controls after it it holds (tabs not counted)
    QString status;           // status text: the frame's status bar shows it while the control has the focus; empty for none

    // The control with one more attribute, for declarations (see controls.h).
    ControlDef readOnly() const { return with(ControlFlag::ReadOnly); }
    ControlDef hidden() const { return with(ControlFlag::Hidden); }
    ControlDef disabled() const { return with(ControlFlag::Disabled); }
    ControlDef pressedByEnter() const { return with(ControlFlag::Default); }
    ControlDef onNewRow() const { return with(ControlFlag::NewRow); }
    ControlDef onSameRow() const { return with(ControlFlag::SameRow); }
    ControlDef withTip(const QString& text) const
    {
        ControlDef c = *this;
        c.tip = text;
        return c;
    }
    ControlDef withStatus(const QString& text) const
    {
        ControlDef c = *this;
        c.status = text;
        return c;
    }
    ControlDef withIcon(const QString& name) const
    {
        ControlDef c = *this;
        c.icon = name;
        return c;
    }
    // A tab, group or panel holding the next `count` controls.
    ControlDef holding(int count) const
    {
        ControlDef c = *this;
        c.holds = count;
        return c;
    }

private:
    ControlDef with(ControlFlag flag) const
    {
        ControlDef c = *this;
        c.flags |= flag;
        return c;
    }
};

struct WindowDef {
    QString title;            // the designed caption; procedures may set another per request
    bool resizable = false;   // the user may resize; the layout follows
    bool minimumIsDesigned = false;  // resizable windows: never smaller than designed
    QList<ControlDef> controls;      // in order of definition: also the tab order
    QString icon;                    // the window's icon among the program's icons; empty for none
};

// The program's icon `name` ("printer", "add"), drawn for the program and kept
// in resources/icons; a null icon when there is none by that name.
QIcon programIcon(const QString& name);

// The object name of a control: its use name without the leading "?".
QString objectNameFor(const QString& use);

}  // namespace corvell
