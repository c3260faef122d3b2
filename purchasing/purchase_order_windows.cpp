/*
 * Builds the three purchase-order windows: a browse of order headers, an order form holding a list
 * of its lines, and a line form. The order form keeps its header amounts in step with the lines:
 * each load of the line list sums the order's lines through sumOrderLines, stores the sums with
 * storeOrderSums, then stores the total, while edits to shipping or other only re-total. The line
 * form recomputes its amounts with calculateLine when quantity, price or a tax box changes, and
 * before saving checks that the order's sums and total would still fit with the line replaced. A
 * refused amount is kept and handed to setRefusedAmount together with the control it belongs to.
 * Both forms read the first Company record when they open, for its tax rates and address.
 */
#include "purchasing/purchase_order_windows.h"

#include "dictionary/file_manager.h"
#include "dictionary/money.h"
#include "framework/browse/browse_part.h"
#include "framework/browse/browse_window.h"
#include "framework/core/message_table.h"
#include "framework/entry/picture_edit.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "framework/window/program_services.h"
#include "platform/day_date.h"
#include "purchasing/purchase_amounts.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace corvell {

using namespace controls;

namespace {

// A read-only entry showing `field` under a use name of its own ("?PUR:SUBTOTAL:2").
ControlDef shows(const char* use, const char* prompt, const char* picture, const char* field)
{
    // The use name and the bound field differ, so "?PUR:SUBTOTAL:2" shows PUR:SUBTOTAL under a
    // name of its own; read-only because the value is computed from the lines.
    ControlDef c = controls::entry(QString::fromLatin1(use), QString::fromLatin1(prompt), QString::fromLatin1(picture)).readOnly();
    c.field = QString::fromLatin1(field);
    return c;
}

// Only trailing whitespace goes: "ACME  " becomes "ACME", " ACME" keeps its leading space, and an
// empty or all-space string comes back empty.
QString trimmedRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// Reads the first Company record, in storage order, into this context's buffer
// (blank when there is none). requires: the Company file is open.
void readFirstCompany(ExecutionContext& context)
{
    FileManager& company = context.data().file(u"Company");
    // Cleared before the read and again after a failed one, so an empty Company file or a read
    // error leaves blank fields (no rates, no address) instead of a record left over from an
    // earlier read.
    company.buffer().clear();
    company.setOrder(-1);
    // Any level other than Benign, end of file or error alike, counts as no company.
    if (company.next() != Level::Benign)
        company.buffer().clear();
}

// `c` standing next to the entry `entryUse` in its row.
ControlDef beside(ControlDef c, const char* entryUse)
{
    c.beside = QString::fromLatin1(entryUse);
    return c;
}

// ---------------------------------------------------------------- UpdatePurHead

class UpdatePurHead : public FormWindow {
public:
    UpdatePurHead(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdatePurHead"), updatePurHeadWindow(), std::move(design))
    {
        // Company supplies the tax rate and ship-to fields, Vendor the vendor's name, and PurItems
        // both the line list and the sums.
        useFile(QStringLiteral("Company"));
        useFile(QStringLiteral("Vendor"));
        useFile(QStringLiteral("PurItems"));
        BrowseSpec lines;
        lines.file = QStringLiteral("PurItems");
        lines.list = QStringLiteral("BROWSE:2");
        lines.columns = {"PIT:PRODUCTNO", "PIT:DESCRIPTION", "PIT:QTY", "PIT:PRICE", "PIT:EXTENDED",
                         "PIT:CORECHARGETOTAL", "PIT:TAX1", "PIT:TAX2", "PIT:TOTAL"};
        lines.orders = {{QStringLiteral("PIT:KEYORDETNO"), LocatorKind::None, {}}};
        // Only lines whose PIT:ORDETNO equals this order's PUR:ORDERNO are listed, the same lines
        // sumOrderLines adds up.
        lines.range = {{QStringLiteral("PIT:ORDETNO"), QStringLiteral("PUR:ORDERNO")}};
        lines.insert = QStringLiteral("INSERT");
        lines.change = QStringLiteral("CHANGE");
        lines.remove = QStringLiteral("DELETE");
        lines.deleteRight = 0;  // taking a line off is part of changing the document
        lines.form = 2;
        lines.headerSort = false;
        auto part = std::make_unique<BrowsePart>(*this, std::move(lines));
        // A non-owning pointer, taken before the move empties `part`; the window owns the part
        // after addBrowse.
        lines_ = part.get();
        addBrowse(std::move(part));
        // Room for a typical order's lines without scrolling.
        if (auto* list = control(QStringLiteral("BROWSE:2")))
            list->setMinimumHeight(list->fontMetrics().height() * 12);
        // Runs once, after the controls exist; it only moves layouts, so the tab order set by the
        // form stays as it was.
        moveTotalsUnderHeader();
        // The numbers used elsewhere follow this order: the vendor lookup's child 1 and run(1,
        // ...) in lookupVendor open BrowseVendors, and the line list's form 2 opens
        // UpdatePurItems.
        setChildren({QStringLiteral("BrowseVendors"), QStringLiteral("UpdatePurItems")});
    }

private:
    // The totals go into the header's panel, which has room for them below the
    // date, so the whole order fits a laptop's screen. Only the place changes:
    // the tab order still runs through the lines first.
    void moveTotalsUnderHeader()
    {
        QWidget* subtotal = control(QStringLiteral("PUR:SUBTOTAL:2"));
        QWidget* panel = control(QStringLiteral("PANEL1"));
        auto* into = panel ? qobject_cast<QVBoxLayout*>(panel->layout()) : nullptr;
        if (!subtotal || !into)
            return;
        // The entry sits in a cell of the totals' grid.
        QObject* holder = nullptr;
        // Every layout in the window is searched for the one that directly holds the subtotal
        // entry; when more than one matched, the last found would be kept.
        for (QLayout* l : findChildren<QLayout*>())
            if (l->indexOf(subtotal) >= 0)
                holder = l;
        // The entry may sit in a layout nested inside the grid's cell, so the search climbs
        // parents until it reaches a grid.
        while (holder && !qobject_cast<QGridLayout*>(holder))
            holder = holder->parent();
        auto* grid = qobject_cast<QGridLayout*>(holder);
        // The grid is moved only when it sits directly in a box layout; in any other arrangement
        // the totals stay where they are.
        auto* from = grid ? qobject_cast<QBoxLayout*>(grid->parent()) : nullptr;
        if (!from)
            return;
        // A layout has one parent at a time, so the grid is taken out of its old box and
        // unparented before insertLayout reparents it.
        from->removeItem(grid);
        grid->setParent(nullptr);
        // Before the panel's closing stretch, set off from the date.
        const int at = std::max(0, into->count() - 1);
        into->insertSpacing(at, 12);
        into->insertLayout(at + 1, grid);
    }

protected:
    // The vendor list the "..." button opened serves the vendor's entry: the
    // focus goes back there, as for the lookups the form declares.
    void focusBack(QWidget* to) override
    {
        // Only a return to the "..." button is redirected; when the vendor entry is disabled, as
        // in a view-only form, the focus stays on the button.
        if (to == control(QStringLiteral("CALLLOOKUP")))
            if (QWidget* entry = control(QStringLiteral("PUR:VENDORID")); entry && entry->isEnabled())
                to = entry;
        FormWindow::focusBack(to);
    }

    void setupParts() override
    {
        // The base sets up the controls and parts first, so the lookups below find the widgets
        // they connect to.
        FormWindow::setupParts();
        if (auto* b = control<QAbstractButton>(QStringLiteral("CALLLOOKUP"))) {
            b->setAccessibleName(QStringLiteral("Look up the vendor"));
            connect(b, &QAbstractButton::clicked, this, [this] { lookupVendor(); });
        }
        if (QWidget* b = control(QStringLiteral("CALENDAR")))
            b->setAccessibleName(QStringLiteral("Choose the date on a calendar"));
        if (auto* b = control<QAbstractButton>(QStringLiteral("BUTTON1")))
            connect(b, &QAbstractButton::clicked, this, [this] { printOrder(); });
        if (auto* e = control<PictureEdit>(QStringLiteral("PUR:VENDORID")))
            connect(e, &PictureEdit::committed, this, [this] { rememberVendor(); });
        for (const char* name : {"PUR:SHIP_HANDLE", "PUR:OTHER"})
            if (auto* e = control<PictureEdit>(QString::fromLatin1(name)))
                connect(e, &PictureEdit::committed, this, [this] { total(); });
        // Every load of the line list takes the sums of all the order's lines;
        // a scroll only shows other rows of the same lines.
        connect(lines_, &BrowsePart::reloaded, this, [this] {
            // When the read fails or a sum is refused the total is skipped, so PUR:HEADERTOTAL is
            // never computed from sums that were not stored; finished() keeps a reload during
            // closing from touching the record.
            if (!finished() && takeSums())
                total();
        });
    }

    bool openRecord() override
    {
        // The Company buffer is filled before the base opens the record, so the rates and address
        // are there when a new order is primed.
        readFirstCompany(context());
        if (!FormWindow::openRecord())
            return false;
        if (request() == Request::Change)
            vendorName_ = trimmedRight(fetchVendor());
        return true;
    }

    QString titleFor(Request request) const override
    {
        switch (request) {
        case Request::Insert: return QStringLiteral("Adding a Purchase Order Record  (New)");
        case Request::Change: return QStringLiteral("Changing a Purchase Order Record  (") + vendorName_ + u')';
        default: return FormWindow::titleFor(request);
        }
    }

    void primeForm() override
    {
        RecordBuffer& order = file().buffer();
        const RecordBuffer& company = context().data().buffer(u"Company");
        // Company text is trimmed on the right before use, so the city line joins as "Austin TX
        // 78701" with one space between parts. The vendor id is cut to the ten characters the
        // order's S10 entry shows, and the sales tax rate goes through money::Write like the
        // order's other amounts, committed with the context's reporter.
        auto text = [&company](const char* field) { return trimmedRight(company.text(company.layout().fieldIndex(QString::fromLatin1(field)))); };
        (void)order.setValue(u"PUR:VENDORID", context().services().lastVendorId().left(10));
        (void)order.setValue(u"PUR:COMPANYID", context().services().companyNumber());
        (void)order.setValue(u"PUR:SHIPTONAME", text("COM:NAME"));
        (void)order.setValue(u"PUR:SHIPTOCOMPANYNAME", text("COM:NAME"));
        (void)order.setValue(u"PUR:SHIPTOSTREET", text("COM:ADDRESS"));
        (void)order.setValue(u"PUR:SHIPTOCSZ", text("COM:CITY") + u' ' + text("COM:STATE") + u' ' + text("COM:ZIP"));
        (void)money::Write(order)
            .set(u"PUR:SALESTAXPCT", money::amount(company, u"COM:TAXRATE1"), QStringLiteral("Sales tax rate"))
            .commit(context().reporter());
        (void)order.setValue(u"PUR:DATE", QString::number(daydate::today()));
        (void)order.setValue(u"PUR:SHIPTOPHONE", text("COM:PHONE"));
    }

    void refreshWindow(bool force) override
    {
        // `force` makes no difference: every refresh refetches the vendor, so its name entry
        // follows the id, and re-totals, which also redisplays the form.
        Q_UNUSED(force);
        (void)fetchVendor();
        total();
    }

private:
    // Fetches the order's vendor into the Vendor buffer (blank when none); its name.
    QString fetchVendor()
    {
        FileManager& vendor = context().data().file(u"Vendor");
        const QString id = file().buffer().text(file().layout().fieldIndex(u"PUR:VENDORID"));
        // The buffer is cleared and given only the id, so the fetch by VEN:KEYVENDORID keys on
        // this order's vendor alone.
        vendor.buffer().clear();
        (void)vendor.buffer().setValue(u"VEN:VENDORID", id);
        // A blank id skips the fetch; a blank id or a failed fetch leaves the buffer blank, so the
        // name entry shows nothing rather than the previous vendor's name.
        if (id.trimmed().isEmpty() || vendor.fetch(u"VEN:KEYVENDORID") != Level::Benign) {
            vendor.buffer().clear();
            return {};
        }
        return vendor.buffer().text(vendor.layout().fieldIndex(u"VEN:VENDORNAME"));
    }

    void rememberVendor()
    {
        // The id is remembered as stored, untrimmed; primeForm later takes its first ten
        // characters.
        context().services().setLastVendorId(file().buffer().text(file().layout().fieldIndex(u"PUR:VENDORID")));
    }

    bool takeSums()
    {
        OrderSums sums;
        FileManager& items = context().data().file(u"PurItems");
        // The lines are found by the order number in the header buffer; on a failed read `sums` is
        // left at zero and not used.
        const Status read = sumOrderLines(items, file().buffer().integer(file().layout().fieldIndex(u"PUR:ORDERNO")), &sums);
        if (!read.ok()) {
            // The header keeps the sums it had and the error is reported against the PurItems
            // file.
            items.report(msg::RetrievalError, read);
            return false;
        }
        // The sums are stored all or none; the refusal is kept so showRefusal can show it until a
        // later load stores the sums.
        sumsRefused_ = storeOrderSums(file().buffer(), sums);
        showRefusal();
        return !sumsRefused_;
    }

    void total()
    {
        // The total is taken from the header as it stands, e.g. 100.00 subtotal + 8.25 tax + 10.00
        // shipping + 0 other + 5.00 core charges = 123.25; a total that does not fit is kept as
        // the refusal.
        totalRefused_ = storeOrderTotal(file().buffer());
        showRefusal();
        display();
    }

    // An amount that does not fit is shown once; Save and Print refuse while one stands.
    void showRefusal()
    {
        // A refused sum comes first and is placed on the line list, which causes it; otherwise the
        // total's refusal, or none, is placed on the shipping entry, the typed amount that drives
        // the total.
        if (sumsRefused_)
            setRefusedAmount(sumsRefused_, control(QStringLiteral("BROWSE:2")));
        else
            setRefusedAmount(totalRefused_, control(QStringLiteral("PUR:SHIP_HANDLE")));
    }

    // Save and Print write the total of what is shown.
    bool readyToWrite() override
    {
        // Always true: a total that does not fit is recorded by total() as a refusal, and that
        // refusal is what stops the write.
        total();
        return true;
    }

    void lookupVendor()
    {
        // Typed values are taken into the buffer first, so the vendor list opens on the id as
        // typed and nothing typed is lost when the form refreshes afterwards.
        takeValues();
        (void)context().data().buffer(u"Vendor").setValue(u"VEN:VENDORID", file().buffer().value(u"PUR:VENDORID"));
        // Child 1 opens in select mode, starting at the current id; only a completed selection
        // changes PUR:VENDORID.
        run(1, Request::Select, [this](Response r) {
            if (r == Response::Completed)
                (void)file().buffer().setValue(u"PUR:VENDORID", context().data().buffer(u"Vendor").value(u"VEN:VENDORID"));
            // The refresh runs whatever the response, refetching the vendor and re-totalling; the
            // id then in the buffer, changed or not, is remembered.
            refresh(true);
            rememberVendor();
        });
    }

    // Writes the order as shown, then prints it from disk. A write that fails is
    // reported and nothing is printed: the printed order would not be the one on file.
    void printOrder()
    {
        // Print refuses as Save does: a refused entry or amount is never printed as its old value.
        if (!readyToPrint())
            return;
        // A view-only form writes nothing and prints the order as it is on file.
        if (viewOnly()) {
            runReport();
            return;
        }
        // A change made by another user is reported with its own message, any other failure as an
        // update error.
        const Status written = file().rewrite();
        if (!written.ok()) {
            file().report(written.is(Status::Kind::ChangedElsewhere) ? msg::ChangedElsewhere : msg::UpdateError,
                          written);
            return;
        }
        // The buffer now matches the file, so the form is marked saved before the report reads the
        // record from disk.
        file().markSaved();
        runReport();
    }

    void runReport()
    {
        // The print program runs with no request; whatever it returns, the form refreshes without
        // forcing.
        context().run(QStringLiteral("PrintPurchaseOrder2"), Request::None, [this](Response) { refresh(false); });
    }

    // Owned by the window through addBrowse; used to hear each reload of the lines.
    BrowsePart* lines_ = nullptr;
    // Set only when a changed order is opened, trimmed on the right, for the title.
    QString vendorName_;
    std::optional<money::Misfit> sumsRefused_;   // the line sums that do not fit
    std::optional<money::Misfit> totalRefused_;  // the order total that does not fit
};

// ---------------------------------------------------------------- UpdatePurItems

const char* const kReasons[] = {"WARRANTY", "DEFECT", "WRONG ITEM", "NONE"};

// Edits one PurItems line of the order that opened it. Committing price or quantity, or clicking a
// tax box, recomputes the line's five amounts from the first Company record's rates and
// redisplays; committing the product or invoice reference forces a refresh. The credit reason is a
// group of four radio buttons built in code, whose checked text is PIT:CRREASON. Before Save, the
// order's sums and total are recomputed on a copy of the header to check they still fit.
class UpdatePurItems : public FormWindow {
public:
    UpdatePurItems(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdatePurItems"), updatePurItemsWindow(), std::move(design))
    {
        useFile(QStringLiteral("Company"));
        // Built after the base has made the form's controls, since it finds the second tax box and
        // the OK and Cancel buttons to set the tab order.
        buildChoices();
    }

protected:
    void setupParts() override
    {
        FormWindow::setupParts();
        for (const char* name : {"PIT:PRICE", "PIT:QTY"})
            if (auto* e = control<PictureEdit>(QString::fromLatin1(name)))
                connect(e, &PictureEdit::committed, this, [this, e] { recalculate(e); });
        for (const char* name : {"PIT:PRODUCTNO", "PIT:INVREFNO"})
            if (auto* e = control<PictureEdit>(QString::fromLatin1(name)))
                connect(e, &PictureEdit::committed, this, [this] { refresh(true); });
        // The form has taken the box into its flag when this runs.
        for (const char* name : {"PIT:DO_NOT_TAX_1", "PIT:DO_NOT_TAX_2"})
            if (auto* box = control<QCheckBox>(QString::fromLatin1(name)))
                connect(box, &QCheckBox::clicked, this, [this, box] { recalculate(box); });
        // The button's own text is stored, so clicking "WRONG ITEM" sets PIT:CRREASON to "WRONG
        // ITEM".
        connect(reasons_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
            (void)line().setValue(u"PIT:CRREASON", b->text());
        });
    }

    bool openRecord() override
    {
        // The rates calculateLine uses come from this buffer, read fresh each time a line is
        // opened.
        readFirstCompany(context());
        if (!FormWindow::openRecord())
            return false;
        // The reason box is not one of the form's declared controls, so a view-only form has to
        // disable it here.
        if (viewOnly())
            reasonBox_->setEnabled(false);
        return true;
    }

    QString titleFor(Request request) const override
    {
        switch (request) {
        case Request::Insert: return QStringLiteral("Adding a PurItems Record");
        case Request::Change: return QStringLiteral("Changing a PurItems Record");
        default: return FormWindow::titleFor(request);
        }
    }

    // A new line starts with the reason "NONE", so the last button is checked.
    void primeForm() override { (void)line().setValue(u"PIT:CRREASON", QStringLiteral("NONE")); }

    void display() override
    {
        FormWindow::display();
        const QString reason = line().text(line().layout().fieldIndex(u"PIT:CRREASON")).trimmed();
        // An exclusive group cannot have every button unchecked, so exclusivity is lifted while
        // the buttons are set; a blank or unknown reason leaves none checked.
        reasons_->setExclusive(false);
        for (QAbstractButton* b : reasons_->buttons())
            b->setChecked(b->text() == reason);
        reasons_->setExclusive(true);
    }

    // The history key on a reason button brings back the reason of the line last saved.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses on the four reason buttons are handled here; everything else goes to
        // the form.
        if (event->type() == QEvent::KeyPress && reasons_ && reasons_->buttons().contains(qobject_cast<QAbstractButton*>(watched))) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QKeyCombination history = design().historyKey;
            // The keypad flag is masked off, so the key matches whether or not it comes from the
            // keypad.
            if (key->key() == history.key() && (key->modifiers() & ~Qt::KeypadModifier) == history.keyboardModifiers()) {
                // Without a saved line in this procedure's history the reason becomes blank and no
                // button is checked; the key press is consumed either way.
                const RecordBuffer* last = context().history(procedure());
                (void)line().setValue(u"PIT:CRREASON", last ? last->value(u"PIT:CRREASON") : QVariant(QString()));
                display();
                return true;
            }
        }
        return FormWindow::eventFilter(watched, event);
    }

    // Save's accept-all pass computes the line from what is saved.
    bool acceptControl(QWidget* control) override
    {
        if (!FormWindow::acceptControl(control))
            return false;
        // Only quantity and price recompute here; the tax boxes already recompute when clicked.
        if (control == this->control(QStringLiteral("PIT:QTY")) || control == this->control(QStringLiteral("PIT:PRICE")))
            calculate(control);
        return true;
    }

    // The line is saved only when its order's sums and total still fit with it:
    // otherwise it is refused here, naming the order's amount.
    bool readyToWrite() override
    {
        // A refusal already standing stops the save, so the order is not checked again.
        if (amountRefused())
            return true;  // the line's own refusal is shown again
        const RecordBuffer& head = context().data().buffer(u"PurHead");
        OrderSums sums;
        // The order's lines are read through this form's own file; per sumOrderLines, the line
        // being edited stays in the buffer.
        if (!sumOrderLines(file(), head.integer(head.layout().fieldIndex(u"PUR:ORDERNO")), &sums).ok())
            return true;  // a failed read: the order keeps the sums it had
        // The file's sums with the line as stored replaced by the line as it is now.
        sums.replace(readOrderLine(file().original()), readOrderLine(line()));
        OrderAmounts order = readOrder(head);
        order.take(sums);
        order.total = orderTotal(order);
        // A copy of the header takes the trial write, so the real order buffer is never changed
        // here; only the refusal is used.
        RecordBuffer check = head;
        const auto refused = writeOrder(check, order);
        // The order's refusal, or none, is placed on the quantity entry.
        setRefusedAmount(refused, control(QStringLiteral("PIT:QTY")));
        return true;
    }

private:
    RecordBuffer& line() { return file().buffer(); }

    // The line's amounts from its quantity, cost and boxes; one that does not
    // fit is shown once, and Save refuses while it stands.
    void calculate(QWidget* at)
    {
        // Quantity 3, cost 10.00, core charge 2.00, rate 1 of 0.0825 and tax 2 off give extended
        // 30.00, tax 1 2.475 rounded to 2.48, core total 6.00 and total 38.48; all five are stored
        // or none.
        setRefusedAmount(calculateLine(line(), context().data().buffer(u"Company")), at);
    }

    void recalculate(QWidget* at)
    {
        calculate(at);
        // Redisplayed here and not in acceptControl, where Save follows.
        display();
    }

    // The reason group above the buttons.
    void buildChoices()
    {
        // The tab order runs from the second tax box through the four reasons to OK and Cancel.
        QWidget* previous = control(QStringLiteral("PIT:DO_NOT_TAX_2"));
        reasonBox_ = new QGroupBox(QStringLiteral("Reason If Return"), this);
        reasonBox_->setObjectName(QStringLiteral("PIT:CRREASON"));
        reasonBox_->setToolTip(QStringLiteral("CORE RETURN REASONS"));
        reasons_ = new QButtonGroup(reasonBox_);
        auto* row = new QHBoxLayout(reasonBox_);
        for (int i = 0; i < 4; ++i) {
            auto* radio = new QRadioButton(QString::fromLatin1(kReasons[i]), reasonBox_);
            radio->setObjectName(QStringLiteral("PIT:CRREASON:RADIO%1").arg(i + 1));
            // The history key is watched on each button.
            radio->installEventFilter(this);
            // Ids 0 to 3 follow kReasons, so button(i) in the tab loop is the i-th reason.
            reasons_->addButton(radio, i);
            row->addWidget(radio);
        }
        for (int i = 0; i < 4; ++i) {
            QWidget::setTabOrder(previous, reasons_->button(i));
            previous = reasons_->button(i);
        }
        // Above the row of buttons, the last thing in the window.
        if (auto* main = qobject_cast<QBoxLayout*>(layout()))
            main->insertWidget(main->count() - 1, reasonBox_);
        for (const char* name : {"OK", "CANCEL"})
            if (QWidget* button = control(QString::fromLatin1(name))) {
                QWidget::setTabOrder(previous, button);
                previous = button;
            }
    }

    // Both are owned through their Qt parents, the box by the window and the group by the box.
    QGroupBox* reasonBox_ = nullptr;
    QButtonGroup* reasons_ = nullptr;
};

}  // namespace

const WindowDef& browsePurchOrdsWindow()
{
    // Built once on its first call and shared by every window opened from it; each tab holds the
    // one search entry after it.
    static const WindowDef def{
        QStringLiteral("Browse the Purchase Order Header File"),
        true,
        true,
        {
            list("?BROWSE:1", "44L(2)|M~Order NO~@S10@44L(2)|M~Vendor Id~@S10@?80R(2)|M~Date~C(0)@d2@", "Browsing Records"),
            button("?SELECT:2", "&Select"),
            button("?INSERT:3", "&Add"),
            button("?CHANGE:3", "Open"),
            button("?DELETE:3", "&Delete"),
            sheet("?CURRENTTAB"),
            tab("?TAB:2", "By Order No").holding(1),
            freeEntry("?PUR:ORDERNO", "Search  P.O.#", "S10"),
            tab("?TAB:3", "By Vendor Id").holding(1),
            freeEntry("?PUR:VENDORID", "Search Vendor#:", "S10"),
            button("?CLOSE", "Close"),
        },
    };
    return def;
}

const WindowDef& updatePurHeadWindow()
{
    // PANEL1 holds the six controls from the order number to the calendar button; PANEL2 holds
    // five, the four terms and the Ship To group, which in turn holds the five ship-to entries.
    static const WindowDef def{
        QStringLiteral("Update the Purchase Header  File"),
        true,
        true,
        {
            // The order's header, then its terms beside it with the ship-to block.
            panel("?PANEL1").holding(6),
            // Lines are saved against the reserved number: it is never typed over.
            entry("?PUR:ORDERNO", "&Order No:", "S10").readOnly(),
            entry("?PUR:VENDORID", "&Vendor Id:", "S10"),
            buttonBeside("?CALLLOOKUP", "...", "?PUR:VENDORID"),
            entry("?VEN:VENDORNAME", "&Vendor Name:", "S30").readOnly(),
            entry("?PUR:DATE", "Date:", "d2").withTip("Date"),
            buttonBeside("?CALENDAR", "...", "?PUR:DATE"),
            panel("?PANEL2").holding(5).onSameRow(),
            entry("?PUR:REQUISTIONER", "Requistioner:", "s20"),
            entry("?PUR:SHIPVIA", "Ship Via:", "s20"),
            entry("?PUR:TERMS", "Terms:", "s20"),
            entry("?PUR:FOB_POINT", "F.O.B. Point:", "s20"),
            group("?GROUP1", "Ship To").holding(5),
            entry("?PUR:SHIPTONAME", "Name:", "s50"),
            entry("?PUR:SHIPTOCOMPANYNAME", "Company Name:", "s50"),
            entry("?PUR:SHIPTOSTREET", "Street:", "s50"),
            entry("?PUR:SHIPTOCSZ", "City State Zip:", "s100"),
            entry("?PUR:SHIPTOPHONE", "Phone:", "K(###)###-####KB"),
            fixedText("?BROWSE:2:TITLE", "Purchase Items"),
            list("?BROWSE:2", "45R(2)|M~Product No~C(0)@S12@82L(2)|~Description~L(1)@s25@22R(2)|M~Qty~C(0)@n_4@"
                 "31R(2)|M~Price~R(0)@n10.2@36R(2)|M~Extended~R(0)@n$10.2@32R(2)|M~Core~R(0)@n-10.2@"
                 "33R(2)|M~Tax1~R(0)@n$10.2@30R(2)|M~Tax2~R(0)@n$10.2@40R(2)~Total~R(0)@n10.2@", ""),
            button("?INSERT", "Add"),
            button("?CHANGE", "Open"),
            button("?DELETE", "Delete"),
            shows("?PUR:SUBTOTAL:2", "Subtotal:", "N$-10.2", "PUR:SUBTOTAL"),
            shows("?PUR:SALESTAX:2", "Sales Tax:", "N$-10.2", "PUR:SALESTAX"),
            entry("?PUR:SHIP_HANDLE", "Shipping + Handling:", "N$-10.2"),
            entry("?PUR:OTHER", "Other:", "N$-10.2"),
            entry("?PUR:HEADERTOTAL", "Purchase Order Total:", "N$10.2").readOnly(),
            button("?BUTTON1", "Print P.O.").withIcon(QStringLiteral("printer")),
            button("?OK", "&Save"),
            button("?CANCEL", "Close"),
        },
    };
    return def;
}

const WindowDef& updatePurItemsWindow()
{
    // The two tax boxes sit in the quantity's row; the computed amounts are read-only because
    // calculate fills them.
    static const WindowDef def{
        QStringLiteral("Update the Purchase Order LineItems File"),
        true,
        true,
        {
            entry("?PIT:PRODUCTNO", "&Product No:", "S12"),
            entry("?PIT:DESCRIPTION", "Description:", "s25").withTip("Description"),
            entry("?PIT:INVREFNO", "Inv Ref No:", "s8")
                .withTip("Invoice Reference Number")
                .withStatus(QStringLiteral("Enter the Reference Repair Invoice number for this product!")),
            entry("?PIT:PRICE", "&Unit Cost", "N$-10.2").withTip("Cost of Product"),
            entry("?PIT:QTY", "&Qty:", "n_4").withTip("Quantity"),
            beside(check("?PIT:DO_NOT_TAX_1", "Do Not Tax with Rate 1"), "?PIT:QTY"),
            beside(check("?PIT:DO_NOT_TAX_2", "Do Not Tax with Rate 2"), "?PIT:QTY"),
            entry("?PIT:EXTENDED", "Extended:", "n$10.2").readOnly(),
            entry("?PIT:TAX1", "Tax1:", "n$10.2").readOnly(),
            entry("?PIT:TAX2", "Tax2:", "n$10.2").readOnly(),
            entry("?PIT:TOTAL", "Total:", "N$-10.2").readOnly().withTip("TOTAL LINE ITEM"),
            button("?OK", "&Save"),
            button("?CANCEL", "Close"),
        },
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowsePurchOrds(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("PurHead");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"PUR:ORDERNO", "PUR:VENDORID", "PUR:DATE"};
    // One incremental locator per tab, in tab order: order number, then vendor id.
    design.orders = {{QStringLiteral("PUR:KEYORDERNO"), LocatorKind::Incremental, QStringLiteral("PUR:ORDERNO")},
                     {QStringLiteral("PUR:KEYVENDORID"), LocatorKind::Incremental, QStringLiteral("PUR:VENDORID")}};
    design.sheet = QStringLiteral("CURRENTTAB");
    design.select = QStringLiteral("SELECT:2");
    design.insert = QStringLiteral("INSERT:3");
    design.change = QStringLiteral("CHANGE:3");
    design.remove = QStringLiteral("DELETE:3");
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowsePurchOrds"), browsePurchOrdsWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    window->useFile(QStringLiteral("Vendor"));
    // Its only child is the order form, opened by Select, Add, Open and Delete.
    window->setChildren({QStringLiteral("UpdatePurHead")});
    return window;
}

std::unique_ptr<WindowManager> makeUpdatePurHead(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("PurHead");
    design.insertTitle = QStringLiteral("Adding a Purchase Order Record");
    design.changeTitle = QStringLiteral("Changing a Purchase Order Record");
    // Ctrl + the key left of "1".
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
    // The subtotal and sales tax are named by their display use names, as the controls are.
    design.history = {"PUR:ORDERNO",     "PUR:VENDORID",          "PUR:DATE",           "PUR:REQUISTIONER",
                      "PUR:SHIPVIA",     "PUR:TERMS",             "PUR:FOB_POINT",      "PUR:SHIPTONAME",
                      "PUR:SHIPTOCOMPANYNAME", "PUR:SHIPTOSTREET", "PUR:SHIPTOCSZ",     "PUR:SHIPTOPHONE",
                      "PUR:SHIP_HANDLE", "PUR:OTHER",             "PUR:SUBTOTAL:2",     "PUR:SALESTAX:2",
                      "PUR:HEADERTOTAL"};
    // The vendor is checked when its entry receives the focus; the "..." button is the form's own.
    LookupSpec vendor;
    vendor.entry = QStringLiteral("PUR:VENDORID");
    vendor.field = QStringLiteral("VEN:VENDORID");
    vendor.key = QStringLiteral("VEN:KEYVENDORID");
    // Child 1 is BrowseVendors, the first entry given to setChildren on the order form.
    vendor.child = 1;
    vendor.validate = LookupSpec::Validate::OnFocus;
    design.lookups = {vendor};
    // The calendar button fills PUR:DATE.
    design.calendars = {{QStringLiteral("PUR:DATE"), QStringLiteral("CALENDAR"), QStringLiteral("Select a Date")}};
    return std::make_unique<UpdatePurHead>(context, std::move(design));
}

std::unique_ptr<WindowManager> makeUpdatePurItems(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("PurItems");
    design.insertTitle = QStringLiteral("Adding a PurItems Record");
    design.changeTitle = QStringLiteral("Changing a PurItems Record");
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_QuoteLeft);
    // The computed amounts are recalled along with the typed fields.
    design.history = {"PIT:PRODUCTNO", "PIT:DESCRIPTION", "PIT:INVREFNO",     "PIT:PRICE",
                      "PIT:QTY",       "PIT:DO_NOT_TAX_1", "PIT:DO_NOT_TAX_2", "PIT:TOTAL",
                      "PIT:TAX2",      "PIT:TAX1",        "PIT:EXTENDED"};
    return std::make_unique<UpdatePurItems>(context, std::move(design));
}

}  // namespace corvell
