/*
 * Fills the Tax column of a browse list. It reads each row's record as an invoice line, adds its
 * taxes through lineTax and formats the sum with one fixed money picture.
 */
#include "sales/line_tax_column.h"

#include "framework/browse/browse_model.h"
#include "framework/core/picture_format.h"
#include "sales/invoice_calculations.h"

namespace corvell {

QString LineTaxColumn::text(const QModelIndex& index) const
{
    // When the model is not a BrowseModel, or it gives no row, the cell stays empty.
    const auto* model = qobject_cast<const BrowseModel*>(index.model());
    const ListRow* row = model ? model->row(index.row()) : nullptr;
    if (!row)
        return {};
    static const Picture picture = *Picture::parse(u"N$-10.2");
    return format(PictureValue(lineTax(readLine(row->row.record))), picture);
}

void LineTaxColumn::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    BrowseDelegate::initStyleOption(option, index);
    option->text = text(index);
}

}  // namespace corvell
