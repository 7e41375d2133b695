// SPDX-License-Identifier: MIT
#include "window/drop_down_list.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace tarvolen {

void DropDownList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);

    // The sunken edge as the style draws it, then the field inside it in the text-box colour
    // (a disabled list stays grey, as a classic one does), then the arrow button, the
    // highlight of a focused list and the entry on top.
    QStyleOptionComboBox edge = option;
    edge.subControls = QStyle::SC_ComboBoxFrame;
    painter.drawComplexControl(QStyle::CC_ComboBox, edge);
    if (option.state & QStyle::State_Enabled) {
        const int frame = style()->pixelMetric(QStyle::PM_ComboBoxFrameWidth, &option, this);
        painter.fillRect(option.rect.adjusted(frame, frame, -frame, -frame), option.palette.base());
    }
    QStyleOptionComboBox rest = option;
    rest.subControls = QStyle::SC_ComboBoxArrow | QStyle::SC_ComboBoxEditField;
    painter.drawComplexControl(QStyle::CC_ComboBox, rest);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void DropDownList::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

}  // namespace tarvolen
