/*
 * Builds, fills and places the in-place editor of one list column. createEditor makes a
 * PictureEdit under that column's picture, setEditorData fills it from the row's record found
 * through the BrowseModel, and updateEditorGeometry lines it up with the cell's text by the
 * column's offset. Nothing is written back through the model, and key presses and focus loss
 * bypass the base delegate's filter.
 */
#include "framework/entry/cell_delegate.h"

#include "framework/browse/browse_model.h"
#include "framework/window/field_value.h"
#include "framework/entry/picture_edit.h"

#include <QEvent>

namespace corvell {

CellDelegate::CellDelegate(const ListFormat& format, QString field, Holds holds, QObject* parent)
    : BrowseDelegate(format, parent), format_(format), field_(std::move(field)), holds_(holds)
{
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    Q_UNUSED(option);
    // format_ is a reference, so the ListFormat must outlive the delegate; the column index must
    // lie within format_.columns.
    auto* edit = new PictureEdit(format_.columns[size_t(index.column())].picture, holds_, parent);
    edit->setObjectName(field_);
    edit->setFrame(false);  // the row's height has no room for a frame
    return edit;
}

void CellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<PictureEdit*>(editor);
    const auto* model = qobject_cast<const BrowseModel*>(index.model());
    // A model that is no BrowseModel, or a row it does not have, leaves the edit with the blank
    // value its constructor showed.
    const ListRow* row = model ? model->row(index.row()) : nullptr;
    if (!edit || !row)
        return;
    edit->setValue(pictureValueOf(row->row.record, model->fieldOf(index.column()), holds_));
}

void CellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    QRect r = option.rect;
    const ColumnSpec& column = format_.columns[size_t(index.column())];
    // Example: a rect from x 100 to 200 with an offset of 4 becomes 104 to 200 when Left, 100 to
    // 196 when Right or Decimal, and stays as it is when Center.
    const int offset = columnPixels(column, option.fontMetrics.averageCharWidth()).offset;
    switch (column.alignment) {
    case ColumnAlignment::Left: r.adjust(offset, 0, 0, 0); break;
    case ColumnAlignment::Right:
    case ColumnAlignment::Decimal: r.adjust(0, 0, -offset, 0); break;
    case ColumnAlignment::Center: break;
    }
    editor->setGeometry(r);
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    Q_UNUSED(editor);
    Q_UNUSED(model);
    Q_UNUSED(index);
}

bool CellDelegate::eventFilter(QObject* editor, QEvent* event)
{
    // Returning false hands the event straight to the edit, so the base filter never sees these
    // two kinds.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::FocusOut)
        return false;
    return BrowseDelegate::eventFilter(editor, event);
}

}  // namespace corvell
