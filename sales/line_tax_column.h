// The invoice form's line list shows, in its Tax column, the line's two taxes
// added: a value of no field, worked out from each row's record.
#pragma once

#include "framework/browse/browse_view.h"

namespace corvell {

class LineTaxColumn final : public BrowseDelegate {
public:
    using BrowseDelegate::BrowseDelegate;
    // The text the column shows for `index`'s row.
    QString text(const QModelIndex& index) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace corvell
