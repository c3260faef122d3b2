// CellDelegate: a column of a list whose rows are edited in place. It paints
// the cells as every list cell is painted and gives an open cell a PictureEdit
// under the column's picture, filled from the row's record. The edit reads its
// own text back (PictureEdit::commit); the row editor stores what it read.
// GUI thread only.
#pragma once

#include "framework/browse/browse_view.h"
#include "framework/core/picture.h"

namespace corvell {

class CellDelegate final : public BrowseDelegate {
    Q_OBJECT
public:
    // `field`: the name of the field the column shows, given to the edit as its
    // object name; `holds`: what that field keeps.
    CellDelegate(const ListFormat& format, QString field, Holds holds, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // The edit's text stands where the cell's text stands (the column's offset).
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    // Nothing: the edit commits itself and the row editor stores its value.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    // Keys and the leaving of a cell are the row editor's: the view's own
    // handling would move, close or revert the open cells behind its back.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    const ListFormat& format_;
    QString field_;
    Holds holds_;
};

}  // namespace corvell
