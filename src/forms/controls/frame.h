#pragma once

#include <QGroupBox>

namespace forms {

/**
 * A frame around controls, with a caption on its border. dblClick comes on a left double click on
 * its free area or its border; a control inside that takes the mouse (a label, a button) keeps the
 * double click to itself.
 */
class Frame : public QGroupBox
{
    Q_OBJECT

public:
    explicit Frame(QWidget* parent);

signals:
    void dblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace forms
