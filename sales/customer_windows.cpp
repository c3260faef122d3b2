/*
 * Builds the customer windows: a browse of accounts with four sort tabs each tied to a locator
 * entry, a selection browse without update buttons, and UpdateCustomer, a form subclass that
 * embeds a browse of the account's invoices and a notes memo editor. UpdateCustomer keeps the memo
 * in step with the record buffer by overriding takeValues and display, and builds the editor in
 * setupParts before the base class lays out its parts. Starting an invoice from the form first
 * writes the account as it stands through its relations, so the invoice form reads the current
 * record.
 */
#include "sales/customer_windows.h"

#include "dictionary/file_manager.h"
#include "dictionary/relation_manager.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_window.h"
#include "framework/core/message_table.h"
#include "framework/entry/memo_edit.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "sales/form_parts.h"
#include "sales/sales_controls.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

namespace corvell {

using namespace corvell::sales;
using controls::image;

namespace {

// Nine columns, one per field of makeBrowseCustomer's design.columns and in that order: number,
// first name, category, last name, business, address, city, state, zip.
constexpr const char* kCustomerColumns =
    "80R(2)|M~Account #~C(0)@n_8@64L(2)|M~First Name~@s15@64L(2)|M~Category~@s15@80L(2)|M~Last Name~@s20@"
    "80L(2)|M~Business~@s20@80L(2)|M~Address~@s30@80L(2)|M~City~@s20@24L(2)|M~State~@s2@44L(2)|M~Zip~@s10@";

// The select browse's columns: those of kCustomerColumns without Category and with Phone last,
// matching makeSelectCustomer's nine columns.
constexpr const char* kSelectColumns =
    "80R(2)|M~Account #~C(0)@n_8@64L(2)|M~First Name~@s15@80L(2)|M~Last Name~@s20@80L(2)|M~Business~@s20@"
    "80L(2)|M~Address~@s30@80L(2)|M~City~@s20@24L(2)|M~State~@s2@44L(2)|M~Zip~@s10@"
    "64L(2)|M~Phone~@p(<<<)###-####pb@";

// The account form: the base class edits the Customer record, and this class adds the invoice list
// ranged to the account, the notes memo outside the fields, and a change title naming the
// customer.
class UpdateCustomer final : public FormWindow {
public:
    UpdateCustomer(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdateCustomer"), updateCustomerWindow(), std::move(design))
    {
        // The window uses the Invoice file as well as Customer, for the invoice list built below.
        useFile(QStringLiteral("Invoice"));
        BrowseSpec invoices;
        invoices.file = QStringLiteral("Invoice");
        invoices.list = QStringLiteral("LIST:2");
        invoices.columns = {"INV:NO", "INV:DATE", "INV:NAME", "INV:TOTAL", "INV:BALANCE"};
        // One order only, so the invoice list has no sort tabs of its own.
        invoices.orders = {{QStringLiteral("INV:CSTDATEKEY"), LocatorKind::Incremental, {}}};
        // The range keeps only invoices whose INV:CSTNO equals the account's CST:NO, so the list
        // shows this customer's invoices and no others.
        invoices.range = {{QStringLiteral("INV:CSTNO"), QStringLiteral("CST:NO")}};
        // The :2 buttons are those of the Invoices tab, not the browse window's :3 buttons.
        invoices.insert = QStringLiteral("INSERT:2");
        invoices.change = QStringLiteral("CHANGE:2");
        invoices.remove = QStringLiteral("DELETE:2");
        addBrowse(std::make_unique<BrowsePart>(*this, std::move(invoices)));
        // The Invoices tab's buttons start UpdateInvoice as this window's child.
        setChildren({QStringLiteral("UpdateInvoice")});
    }

    // The invoice form reads the customer from the file: the account as it
    // stands here is written over its stored record first, through the
    // customer's relations, so a changed account number carries to its
    // invoices as a Save would carry it. A refused write has been reported and
    // the invoice form is not opened.
    void run(int number, Request request, Continuation then) override
    {
        // Only child procedure 1 needs the write; in view-only mode nothing is taken or written
        // and the child starts at once.
        if (number == 1 && !viewOnly()) {
            // Values are taken first so the buffer holds what is on screen, notes included, before
            // it is written.
            takeValues();
            if (!context().data().relation(file().label()).update(false).ok()) {
                // The continuation, when one is given, hears Cancelled so the caller is told the
                // child never opened.
                if (then)
                    then(Response::Cancelled);
                return;
            }
        }
        FormWindow::run(number, request, std::move(then));
    }

protected:
    QString titleFor(Request request) const override
    {
        // Insert and every request other than Change keep the base title; only Change adds the
        // names.
        if (request != Request::Change)
            return FormWindow::titleFor(request);
        // The const_cast is needed because file() is not const; the buffer is only read here.
        const RecordBuffer& b = const_cast<UpdateCustomer*>(this)->file().buffer();
        const auto text = [&b](const char* f) { return b.text(b.layout().fieldIndex(QString::fromLatin1(f))).trimmed(); };
        // The stored names are trimmed, so padded fields give "Changing a Customer  (First Last)"
        // with no trailing spaces inside the parentheses.
        return QStringLiteral("Changing a Customer  (%1 %2)").arg(text("CST:FNAME"), text("CST:LNAME"));
    }

    // The notes memo is no field: its editor is made here and kept in step with the buffer.
    void takeValues() override
    {
        // The base takes the field values first; the memo is then copied from the editor, which
        // exists only once setupParts has run.
        FormWindow::takeValues();
        if (notes_)
            file().buffer().setMemo(notesMemo(), notes_->toPlainText());
    }

    void display() override
    {
        // After the base refreshes the fields, the editor is reloaded from the memo only when the
        // user has not modified it and its text differs from the stored memo.
        FormWindow::display();
        // Notes typed and not yet taken into the record are kept.
        if (notes_ && !notes_->document()->isModified() && notes_->toPlainText() != file().buffer().memo(notesMemo()))
            notes_->setPlainText(file().buffer().memo(notesMemo()));
    }

    void setupParts() override
    {
        // Object names follow the use-name pattern: CST:NOTES for the editor and CST:NOTES:Prompt
        // for its prompt.
        auto* prompt = new QLabel(QStringLiteral("NOTES:"), this);
        prompt->setObjectName(QStringLiteral("CST:NOTES:Prompt"));
        // The memo holds a fixed number of characters: more is refused, never cut.
        notes_ = new MemoEdit(file().layout().decl().memos[notesMemo()].maxChars, this);
        // A refused edit reports the editor's limit and the length the edit would have reached,
        // through refuseNotes.
        connect(notes_, &MemoEdit::refused, this,
                [this](int wanted) { refuseNotes(context().reporter(), notes_->limit(), wanted); });
        notes_->setObjectName(QStringLiteral("CST:NOTES"));
        notes_->setToolTip(QStringLiteral("NOTES"));
        notes_->setAccessibleName(QStringLiteral("Notes"));
        // Tab leaves the editor instead of inserting a tab character, so keyboard movement through
        // the form goes on past the notes.
        notes_->setTabChangesFocus(true);
        // In view-only mode the notes can be read but not edited.
        notes_->setReadOnly(viewOnly());
        prompt->setBuddy(notes_);
        // On the notes page: the prompt and the picture above the editor.
        if (QWidget* page = control(QStringLiteral("TAB4")); page && page->layout()) {
            auto* box = qobject_cast<QVBoxLayout*>(page->layout());
            // The heading row holds the prompt at the left, a stretch, then the IMAGE4 picture at
            // the right when that control exists.
            auto* heading = new QHBoxLayout;
            heading->addWidget(prompt);
            heading->addStretch(1);
            if (QWidget* picture = control(QStringLiteral("IMAGE4")))
                heading->addWidget(picture);
            // The editor takes the page's spare room.
            for (int i = box->count() - 1; i >= 0; --i)
                if (box->itemAt(i)->spacerItem())
                    delete box->takeAt(i);
            // With the page's spacers gone (taken from the last index down so the indexes still to
            // visit stay valid), the heading goes on top and the editor, with stretch 1, below
            // everything else on the page.
            box->insertLayout(0, heading);
            box->addWidget(notes_, 1);
        }
        // Tab moves from the invoice list's Delete button straight into the notes.
        QWidget::setTabOrder(control(QStringLiteral("DELETE:2")), notes_);
        if (QWidget* list = control(QStringLiteral("LIST:2")))
            list->setAccessibleName(QStringLiteral("Invoices"));
        // The base setup runs last, after the editor exists and has been placed on its page.
        FormWindow::setupParts();
    }

private:
    // The memo's index is looked up by its name on each call.
    int notesMemo() const { return const_cast<UpdateCustomer*>(this)->file().layout().memoIndex(u"CST:NOTES"); }

    // Null until setupParts has run; takeValues and display check it before use.
    MemoEdit* notes_ = nullptr;
};

}  // namespace

// Each sort tab holds the one control after it, its locator entry, whose field is the locator
// field of the matching order in makeBrowseCustomer.
const WindowDef& browseCustomerWindow()
{
    static const WindowDef def{
        QStringLiteral("Accounts"),
        true,
        true,
        {
            list("?BROWSE:1", "Browsing the Customer file", kCustomerColumns),
            button("?SELECT:2", "&Select", "Select the Record").withIcon(QStringLiteral("select")),
            button("?INSERT:3", "Add", "Insert a Record"),
            button("?CHANGE:3", "Open", "Change the Record"),
            button("?DELETE:3", "Delete", "Delete the Record"),
            sheet("?CURRENTTAB"),
            tab("?TAB:2", "Account Number", "Customer Number").holding(1),
            locator("?CST:NO", "Account #:", "n_8", "Customer Number"),
            tab("?TAB:3", "Last Name").holding(1),
            locator("?CST:LNAME", "Last Name:", "s20"),
            tab("?TAB:5", "Business Name").holding(1),
            locator("?CST:BNAME", "Business:", "s20"),
            tab("?TAB:6", "Category", "CUS").holding(1),
            locator("?CST:CATAGORY", "Category:", "s15", "CUS"),
            button("?CLOSE", "&Close", "Close Window", ControlFlag::NewRow),
        },
        QStringLiteral("customer"),
    };
    return def;
}

// Three tabs for the three orders of makeSelectCustomer, none holding a locator, and no Add, Open
// or Delete buttons.
const WindowDef& selectCustomerWindow()
{
    static const WindowDef def{
        QStringLiteral("Select a Account Record"),
        true,
        true,
        {
            list("?BROWSE:1", "Browsing Records", kSelectColumns),
            button("?SELECT:2", "&Select", "Select the Record"),
            sheet("?CURRENTTAB"),
            tab("?TAB:2", "Account Number"),
            tab("?TAB:3", "Last/First Name"),
            tab("?TAB:4", "Business Name"),
            button("?CLOSE", "Close", "", ControlFlag::NewRow),
        },
        QStringLiteral("customer"),
    };
    return def;
}

// TAB1 holds the eleven entries after it, TAB3 the invoice list and its three buttons, TAB4 only
// the picture; setupParts adds the notes editor to TAB4.
const WindowDef& updateCustomerWindow()
{
    static const WindowDef def{
        QStringLiteral("Update Account"),
        true,
        true,
        {
            sheet("?CURRENTTAB"),
            tab("?TAB1", "&General").holding(11),
            entry("?CST:NO", "Account #:", "n_8", "Customer Number"),
            entry("?CST:CATAGORY", "Catagory:", "s15", "CUS"),
            entry("?CST:FNAME", "First Name:", "s15"),
            entry("?CST:LNAME", "Last Name:", "s20"),
            entry("?CST:BNAME", "Business:", "s20"),
            entry("?CST:ADDRESS", "Address:", "s30"),
            entry("?CST:CITY", "City:", "s20"),
            entry("?CST:STATE", "State:", "s2"),
            entry("?CST:ZIP", "Zip:", "s10"),
            entry("?CST:PHONE", "Phone:", "K(###)###-####KB"),
            entry("?CST:PHONE2", "Second Phone:", "K(###)###-####KB", "Second Phone Number"),
            tab("?TAB3", "&Invoices").holding(4),
            list("?LIST:2", "Browsing Records",
                 "42R(2)|~Invoice #~@n_8@32L(2)|~Date~@d1@144L(2)|~Name~L(0)@s30@63L(2)|~Total~@n$-12.2@"
                 "48L(2)|~Balance~L(0)@n$-12.2@"),
            button("?INSERT:2", "Add"),
            button("?CHANGE:2", "Open"),
            button("?DELETE:2", "Delete"),
            // The notes editor is the window's own (a memo); the page holds the picture beside it.
            tab("?TAB4", "Account Notes").holding(1),
            image("?IMAGE4", "note"),
            button("?OK", "Save", "", ControlFlag::NewRow),
            button("?CANCEL", "Close"),
        },
        QStringLiteral("customer"),
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseCustomer(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Customer");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"CST:NO",   "CST:FNAME", "CST:CATAGORY", "CST:LNAME", "CST:BNAME",
                      "CST:ADDRESS", "CST:CITY", "CST:STATE",  "CST:ZIP"};
    // Each order names its tab's locator field, in tab order: number, last name, business name,
    // category.
    design.orders = {{QStringLiteral("CST:NOKEY"), LocatorKind::Incremental, QStringLiteral("CST:NO")},
                     {QStringLiteral("CST:LASTNAMEKEY"), LocatorKind::Incremental, QStringLiteral("CST:LNAME")},
                     {QStringLiteral("CST:BUSNAMEKEY"), LocatorKind::Incremental, QStringLiteral("CST:BNAME")},
                     {QStringLiteral("CST:KEYCATAGORY"), LocatorKind::Incremental, QStringLiteral("CST:CATAGORY")}};
    design.sheet = QStringLiteral("CURRENTTAB");
    design.select = QStringLiteral("SELECT:2");
    design.insert = QStringLiteral("INSERT:3");
    design.change = QStringLiteral("CHANGE:3");
    design.remove = QStringLiteral("DELETE:3");
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseCustomer"), browseCustomerWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    // UpdateCustomer must match the registered name of makeUpdateCustomer's form.
    window->setChildren({QStringLiteral("UpdateCustomer")});
    return window;
}

std::unique_ptr<WindowManager> makeSelectCustomer(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Customer");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"CST:NO", "CST:FNAME", "CST:LNAME", "CST:BNAME", "CST:ADDRESS",
                      "CST:CITY", "CST:STATE", "CST:ZIP", "CST:PHONE"};
    // These orders name no locator field, as the select window's tabs hold no locator entries.
    design.orders = {{QStringLiteral("CST:NOKEY"), LocatorKind::Incremental, {}},
                     {QStringLiteral("CST:LASTNAMEKEY"), LocatorKind::Incremental, {}},
                     {QStringLiteral("CST:BUSNAMEKEY"), LocatorKind::Incremental, {}}};
    // No insert, change or remove buttons are named and no children are set, so this browse only
    // selects.
    design.sheet = QStringLiteral("CURRENTTAB");
    design.select = QStringLiteral("SELECT:2");
    design.updateKeys = false;
    return std::make_unique<BrowseWindow>(context, QStringLiteral("SelectCustomer"), selectCustomerWindow(),
                                          std::move(design), QStringLiteral("CLOSE"));
}

std::unique_ptr<WindowManager> makeUpdateCustomer(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Customer");
    design.insertTitle = QStringLiteral("Adding a Customer");
    design.changeTitle = QStringLiteral("Changing a Customer");
    design.titleField = QStringLiteral("CST:FNAME");  // "  (New)" after the insert title
    design.enterIsTab = true;
    // Made as UpdateCustomer, not a plain FormWindow, so the invoice list, the notes and the
    // change title come with it.
    return std::make_unique<UpdateCustomer>(context, std::move(design));
}

}  // namespace corvell
