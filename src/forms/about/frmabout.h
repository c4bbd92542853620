#pragma once

#include "forms/controls/twips.h"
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

    /** The layout in twips: the window, the frame and what the frame holds, the button. */
    struct Layout
    {
        using Rect = forms::TwipRect;
        static constexpr Rect window{0, 0, 4680, 4440};
        static constexpr Rect Frame1{150, 225, 4365, 3540};
        // In Frame1: the texts and the rules between them, one pixel (15 twips) thick.
        static constexpr Rect Label2{225, 375, 3915, 540};
        static constexpr Rect Label1{225, 975, 3915, 540};
        static constexpr Rect Line1{225, 1575, 3825, 15};
        static constexpr Rect Label6{225, 1800, 3915, 390};
        static constexpr Rect Label5{225, 2175, 3915, 390};
        static constexpr Rect Line2{225, 2625, 3825, 15};
        static constexpr Rect Label3{225, 2850, 3915, 315};
        static constexpr Rect Label4{225, 3150, 3915, 240};
        static constexpr Rect btnCerrar{3300, 3900, 1215, 390};
    };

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

    void setSettings(FormHost& host) override;

    /** The controls; touching them loads the window when it is not loaded. */
    const Controls& ui();

    /** The one line that a double click on the frame shows. */
    static QString remark();

protected:
    QWidget* build() override;

private:
    void applyLanguage(const QString& language);
    void Frame1DblClick();

    Controls m_ui;
};
