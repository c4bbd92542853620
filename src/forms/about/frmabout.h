#pragma once

#include "forms/form.h"

class QFrame;
class QPushButton;

namespace forms {
class ClickLabel;
class Dialog;
class Frame;
} // namespace forms

/** The about box. */
class frmAbout final : public Form
{
    Q_OBJECT

public:
    explicit frmAbout(platform::Desktop& desktop)
        : Form(desktop)
    {
    }

    /** The window's controls, valid while the window is loaded; rebuilt at every Load. */
    struct Controls
    {
        forms::Dialog* window = nullptr;
        forms::Frame* Frame1 = nullptr;
        forms::ClickLabel* Label2 = nullptr;
        forms::ClickLabel* Label1 = nullptr;
        QFrame* Line1 = nullptr;
        forms::ClickLabel* Label6 = nullptr;
        forms::ClickLabel* Label5 = nullptr;
        QFrame* Line2 = nullptr;
        forms::ClickLabel* Label3 = nullptr;
        forms::ClickLabel* Label4 = nullptr;
        QPushButton* btnCerrar = nullptr;
    };

    void SetSettings(FormHost& host) override;

    /** The controls; touching them loads the window when it is not loaded. */
    const Controls& ui();

    /** The one line that a double click on the frame shows. */
    static QString remark();

protected:
    QWidget* build() override;

private:
    void ApplyLanguage(const QString& language);
    void Frame1DblClick();

    Controls m_ui;
};
