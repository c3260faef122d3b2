/*
 * Defines the two company windows and the factories that build them. browseCompanyWindow() and
 * updateCompanyWindow() each build their WindowDef once, as a function-local static, and return
 * that same object on every call. makeBrowseCompany() pairs the browse definition with a
 * BrowseSpec over the Company file and registers UpdateCompany as its child window.
 * makeUpdateCompany() pairs the update definition with a FormSpec and builds the UpdateCompany
 * form, which adds a save right and a range check on the two tax rates.
 */
#include "purchasing/company_windows.h"

#include "framework/browse/browse_window.h"
#include "framework/core/context_reporter.h"
#include "framework/core/message_table.h"
#include "framework/entry/picture_edit.h"
#include "framework/form/form_window.h"
#include "framework/window/controls.h"
#include "framework/window/execution_context.h"
#include "platform/task_rights.h"

namespace corvell {

const WindowDef& browseCompanyWindow()
{
    using namespace controls;
    // Built on the first call and returned by reference afterwards. The insert and delete buttons
    // are hidden and disabled, and the spec in makeBrowseCompany() wires only the change button.
    static const WindowDef def{
        .title = QStringLiteral("Browse the Company File"),
        .resizable = true,
        .minimumIsDesigned = true,
        .controls =
            {
                list("?BROWSE:1",
                     // Phones show whole, as the form writes them, "(603)555-1234";
                     // the rate with the five places it is held to (0.07250).
                     "80L(2)|M~Name~L(2)@S35@80L(2)|M~Address~L(2)@s30@80L(2)|M~City~L(2)@s20@"
                     "24L(2)|M~State~L(2)@s2@44L(2)|M~zip~L(2)@s10@56L(2)|M~Phone~L(2)@s13@"
                     "56L(2)|M~Phone 2~L(2)@s13@56L(2)|M~Fax~L(2)@s13@44D(12)|M~Tax Rate 1~C(0)@n7.5@",
                     "Browsing Records"),
                button("?INSERT:2", "&Insert").hidden().disabled(),
                button("?CHANGE:2", "&Change"),
                button("?DELETE:2", "&Delete").hidden().disabled(),
                button("?CLOSE", "E&xit"),
            },
    };
    return def;
}

const WindowDef& updateCompanyWindow()
{
    using namespace controls;
    // The name entry is read-only, so a company's name is shown here but not edited.
    static const WindowDef def{
        .title = QStringLiteral("Update Company"),
        .resizable = true,
        .minimumIsDesigned = true,
        .controls =
            {
                entry("?COM:NAME", "&Name:", "S35").readOnly(),
                entry("?COM:ADDRESS", "&Address:", "s30"),
                entry("?COM:CITY", "&City:", "s20"),
                entry("?COM:STATE", "&State:", "s2"),
                entry("?COM:ZIP", "&zip:", "s10"),
                entry("?COM:PHONE", "&Phone:", "K(###)###-####KB"),
                entry("?COM:PHONE2", "&Phone 2:", "K(###)###-####KB"),
                entry("?COM:FAX", "&Fax:", "K(###)###-####KB"),
                entry("?COM:TAXRATE1", "&Tax Rate 1:", "n7.5"),
                entry("?COM:TAXRATE2", "&Tax Rate 2:", "n7.5"),
                // The fees a new invoice takes when its own are left at zero.
                entry("?COM:ENVFEES", "En&vironment Fees:", "n$10.2"),
                entry("?COM:SFEES", "S&hop Fees:", "n$10.2"),
                button("?OK", "Save"),
                button("?CANCEL", "Close"),
                fixedText("?STRING1", "Tax rates should be entered in this format 0.10 for 10% "),
            },
    };
    return def;
}

std::unique_ptr<WindowManager> makeBrowseCompany(ExecutionContext& context)
{
    BrowseSpec design;
    design.file = QStringLiteral("Company");
    design.list = QStringLiteral("BROWSE:1");
    design.columns = {"COM:NAME",  "COM:ADDRESS", "COM:CITY", "COM:STATE",   "COM:ZIP",
                    "COM:PHONE", "COM:PHONE2",  "COM:FAX",  "COM:TAXRATE1"};
    // A single order with an empty key and LocatorKind::None, so the list offers no locator to
    // type into.
    design.orders = {{QString(), LocatorKind::None, {}}};  // storage order
    design.change = QStringLiteral("CHANGE:2");
    design.updateKeys = false;
    design.headerSort = false;
    auto window = std::make_unique<BrowseWindow>(context, QStringLiteral("BrowseCompany"), browseCompanyWindow(),
                                                 std::move(design), QStringLiteral("CLOSE"));
    // UpdateCompany is the only child window this browse registers.
    window->setChildren({QStringLiteral("UpdateCompany")});
    return window;
}

namespace {

// The form refuses a tax rate that is no fraction: 7.25 typed for 7.25 % would
// tax every line at 725 %.
class UpdateCompany final : public FormWindow {
public:
    UpdateCompany(ExecutionContext& context, FormSpec design)
        : FormWindow(context, QStringLiteral("UpdateCompany"), updateCompanyWindow(), std::move(design))
    {
        // The rates and fees every new invoice and order takes: only who may set them saves the record.
        setUpdateRight(task::CompanyAndTaxRates);
    }

protected:
    // Save checks each rate in its turn; the rate refused keeps the focus.
    bool acceptControl(QWidget* control) override
    {
        // The base check runs first, and a control it refuses is never rate-checked.
        if (!FormWindow::acceptControl(control))
            return false;
        // qobject_cast gives null for a control that is not a PictureEdit. Such a control, like
        // any other control that is not one of the two rates, passes once the base check accepts
        // it.
        auto* rate = qobject_cast<PictureEdit*>(control);
        // The two tax-rate fields are picked out by object name. The fee fields get no range check
        // here.
        if (rate && (rate->objectName() == u"COM:TAXRATE1" || rate->objectName() == u"COM:TAXRATE2") &&
            !rateIsAFraction(rate)) {
            refuse(rate);
            return false;
        }
        return true;
    }

private:
    // True when the rate in `rate` is a fraction from 0 to below 1; otherwise says what is expected.
    bool rateIsAFraction(PictureEdit* rate)
    {
        // A value that is not a Decimal makes get_if return null, and it passes unchecked. Traced:
        // 0.0725 is not negative and is below 1, so it passes. Both 1 and 7.25 fail the below-1
        // test, and -0.01 fails as negative.
        const Decimal* value = std::get_if<Decimal>(&rate->value());
        if (!value || (!value->isNegative() && *value < Decimal::fromInt(1)))
            return true;
        ContextReporter& reporter = context().reporter();
        // The error context names the rate by its caption, chosen from the control's object name.
        reporter.errorContext().field = rate->objectName() == u"COM:TAXRATE1" ? QStringLiteral("Tax Rate 1")
                                                                              : QStringLiteral("Tax Rate 2");
        // The message quotes the refused value through Decimal::toString(), so a typed 7.25 is
        // shown back to the user.
        reporter.raise(msg::OutOfRange,
                       QStringLiteral("0 to 0.99999: a rate is a fraction, type 0.0725 for 7.25 % (not %1)")
                           .arg(value->toString()));
        return false;
    }
};

}  // namespace

std::unique_ptr<WindowManager> makeUpdateCompany(ExecutionContext& context)
{
    FormSpec design;
    design.file = QStringLiteral("Company");
    design.insertTitle = QStringLiteral("Adding a Company Record");
    design.changeTitle = QStringLiteral("Changing a Company Record");
    // Ctrl + the quote key.
    design.historyKey = QKeyCombination(Qt::ControlModifier, Qt::Key_Apostrophe);
    design.history = {"COM:NAME",  "COM:ADDRESS", "COM:CITY",     "COM:STATE",    "COM:ZIP",    "COM:PHONE",
                    "COM:PHONE2", "COM:FAX",     "COM:TAXRATE1", "COM:TAXRATE2", "COM:ENVFEES", "COM:SFEES"};
    // Builds the UpdateCompany subclass rather than a plain FormWindow, so the save right and the
    // rate checks apply.
    return std::make_unique<UpdateCompany>(context, std::move(design));
}

}  // namespace corvell
