#pragma once

#include <QStyledItemDelegate>

// Draws the list's entries as usual and gives an entry that does not show whole (cut short
// by its column with an ellipsis, running past the list's visible edge, or holding a line
// break) its full text as a tooltip. Over an entry that shows whole, and over no entry, the
// list's own tooltip shows.
class CutShortEntryTips : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether the entry at `index`, drawn in `option.rect` of `view`, does not show whole.
    bool cutShort(const QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
