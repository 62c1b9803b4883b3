#include "app/CutShortEntryTips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace {

// A tooltip shows text that looks like markup as markup: such a name is given escaped.
QString asTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}

} // namespace

bool CutShortEntryTips::cutShort(const QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.text.isEmpty())
        return false;
    // A line break shows the first line only.
    if (item.text.contains(QChar::LineSeparator) || item.text.contains(QLatin1Char('\n')))
        return true;
    // Where the style draws the text: its part of the cell, less the margin on either side.
    const QWidget* widget = item.widget ? item.widget : view;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget).adjusted(margin, 0, -margin, 0);
    const qreal needed = QFontMetricsF(item.font).horizontalAdvance(item.text);
    if (needed > room.width())
        return true;
    // Whole in its cell, but perhaps not within the part of the list in view.
    const QRect drawn = QStyle::alignedRect(item.direction, item.displayAlignment,
                                            QSize(qCeil(needed), room.height()), room);
    return !view->viewport()->rect().contains(drawn);
}

bool CutShortEntryTips::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    if (event && view && event->type() == QEvent::ToolTip && cutShort(view, option, index)) {
        QToolTip::showText(event->globalPos(), asTip(index.data(Qt::DisplayRole).toString()), view->viewport(),
                           option.rect);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
