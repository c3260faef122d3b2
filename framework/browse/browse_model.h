// BrowseModel: the rows a browse shows (one screenful read from its source),
// one column per list-format column, each cell formatted by the column's
// picture. The raw field value is available under RawValueRole; an icon
// column gives its row's icon under DecorationRole. Headers carry the
// column-header sort markers. A row open for editing in place takes typed
// values into its record (EditRole). GUI thread only.
#pragma once

#include "framework/core/list_format.h"
#include "framework/browse/row_source.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <functional>

namespace corvell {

class BrowseModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        RawValueRole = Qt::UserRole + 1,
        IconNumberRole,   // an icon column's icon number (0: none); absent in other columns
    };
    // A row's icon number from its record.
    using IconRule = std::function<int(const RecordBuffer& record)>;

    // `fields`: the field each column shows, in column order.
    BrowseModel(const ListFormat& format, std::vector<int> fields, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // EditRole on a cell of the open row: `value` into the row's record. False
    // when the field cannot hold it (too many digits) or the cell is not open.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    const std::vector<ListRow>& rows() const { return rows_; }
    const ListRow* row(int index) const;
    void setRows(std::vector<ListRow> rows);
    // The text put after a column's header ("[+1]"); empty for none.
    void setMarkers(std::vector<QString> markers);
    int fieldOf(int column) const { return fields_[size_t(column)]; }
    // Icons: `rules` per column (an empty rule: no icon), icon n being `icons[n - 1]`.
    void setIcons(std::vector<IconRule> rules, QList<QIcon> icons);

    // Opens row `row` for editing in `columns` (sorted); -1 closes it.
    void setOpenRow(int row, std::vector<int> columns = {});
    int openRow() const { return openRow_; }
    // Replaces the record of row `row` (a row re-read or put back as it was).
    void setRecord(int row, const RecordBuffer& record);

private:
    const ListFormat& format_;
    std::vector<int> fields_;
    std::vector<ListRow> rows_;
    std::vector<QString> markers_;
    std::vector<IconRule> iconRules_;   // per column; empty when the list has no icons
    QList<QIcon> icons_;
    int openRow_ = -1;
    std::vector<int> openColumns_;
};

}  // namespace corvell
