// SPDX-License-Identifier: MIT
#pragma once
// A select-only drop-down list as a classic form has it: when closed, the chosen entry on the
// window colour of a text box, inside a sunken edge, beside a grey arrow button (the style
// would fill the whole box in the grey of a button); and the mouse wheel turns its entries
// only while it has the focus, so that scrolling over the form changes no choice.

#include <QComboBox>

namespace tarvolen {

class DropDownList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace tarvolen
