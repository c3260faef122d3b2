/*
 * Shows a list of records as a Qt table in which each column displays one field of its row's
 * record buffer, formatted by that column's picture and alignment. A column can carry an icon rule
 * that picks an icon by number, and each header shows the column's text followed by a marker
 * string. Only the columns of the one open row named by setOpenRow are editable, and an edit
 * writes straight into that row's record buffer. setRows resets the whole model and closes the
 * open row, while setRecord, setIcons and setMarkers signal only what they changed.
 */
#include "framework/browse/browse_model.h"

#include "framework/core/picture_format.h"

#include <algorithm>

namespace corvell {

BrowseModel::BrowseModel(const ListFormat& format, std::vector<int> fields, QObject* parent)
    : QAbstractTableModel(parent), format_(format), fields_(std::move(fields)), markers_(format.columns.size())
{
    // fields_ is parallel to the columns: data() and setData() index both by the same column
    // number.
    Q_ASSERT(fields_.size() == format_.columns.size());
}

int BrowseModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int BrowseModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(format_.columns.size());
}

const ListRow* BrowseModel::row(int index) const
{
    return index >= 0 && index < int(rows_.size()) ? &rows_[size_t(index)] : nullptr;
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ColumnSpec& column = format_.columns[size_t(index.column())];
    const RecordBuffer& record = rows_[size_t(index.row())].row.record;
    const int field = fields_[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant value = record.value(field);
        // Numbers are aligned by the column, not by the picture's padding.
        const QString text = formatVariant(value, column.picture);
        return column.picture.kind == Picture::Kind::Numeric ? text.trimmed() : text;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(qtAlignment(column.alignment) | Qt::AlignVCenter);
    case RawValueRole:
        return record.value(field);
    case Qt::DecorationRole:
    case IconNumberRole: {
        const size_t c = size_t(index.column());
        if (c >= iconRules_.size() || !iconRules_[c])
            return {};
        // The rule's number is 1-based, so 2 shows icons_[1]; 0 or a number past the icon count
        // shows no icon, while IconNumberRole still returns the number as given.
        const int n = iconRules_[c](record);
        if (role == IconNumberRole)
            return n;
        return n >= 1 && n <= icons_.size() ? QVariant(icons_[n - 1]) : QVariant();
    }
    default:
        return {};
    }
}

void BrowseModel::setIcons(std::vector<IconRule> rules, QList<QIcon> icons)
{
    // Padded or cut to one rule per column so data() can index by column; an empty rule shows no
    // icon.
    rules.resize(format_.columns.size());
    iconRules_ = std::move(rules);
    icons_ = std::move(icons);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DecorationRole});
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(format_.columns.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnSpec& column = format_.columns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.header + markers_[size_t(section)];
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(qtAlignment(column.headerAlignment) | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // binary_search relies on openColumns_ being sorted, which setOpenRow ensures.
    if (index.isValid() && index.row() == openRow_ &&
        std::binary_search(openColumns_.begin(), openColumns_.end(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool BrowseModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsEditable))
        return false;
    // A value the record refuses leaves the cell unchanged and emits nothing.
    if (!rows_[size_t(index.row())].row.record.setValue(fields_[size_t(index.column())], value))
        return false;
    emit dataChanged(index, index);
    return true;
}

void BrowseModel::setOpenRow(int row, std::vector<int> columns)
{
    std::sort(columns.begin(), columns.end());
    openRow_ = row;
    // A negative row closes editing and drops any columns passed.
    openColumns_ = row < 0 ? std::vector<int>{} : std::move(columns);
}

void BrowseModel::setRecord(int row, const RecordBuffer& record)
{
    if (row < 0 || row >= int(rows_.size()))
        return;
    rows_[size_t(row)].row.record = record;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void BrowseModel::setRows(std::vector<ListRow> rows)
{
    beginResetModel();
    // New rows change what each index means, so the open row is closed rather than left on another
    // record.
    openRow_ = -1;
    openColumns_.clear();
    rows_ = std::move(rows);
    endResetModel();
}

void BrowseModel::setMarkers(std::vector<QString> markers)
{
    // Sized to the column count before comparing, so an unchanged set of markers repaints no
    // header.
    markers.resize(format_.columns.size());
    if (markers == markers_)
        return;
    markers_ = std::move(markers);
    emit headerDataChanged(Qt::Horizontal, 0, int(markers_.size()) - 1);
}

}  // namespace corvell
