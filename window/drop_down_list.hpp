// SPDX-License-Identifier: MIT
#pragma once
// A select-only drop-down list as a classic form draws it when closed: the chosen entry on the
// window colour of a text box, inside a sunken edge, beside a grey arrow button. The style
// would fill the whole box in the grey of a button.

#include <QComboBox>

namespace tarvolen {

class DropDownList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarvolen
