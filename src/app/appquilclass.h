#pragma once

#include "forms/controls/band.h"
#include "forms/form.h"

/** The one place that creates and shows the program's four windows. */
class appQuilClass final : public FormHost
{
public:
    Form* ShowForm(const FormId& IdForm) override;
    bool taskVisible() const override { return m_taskVisible; }
    QString applicationTitle() const override { return m_title; }
    forms::KeypadBand& band() override { return m_band; }

    /** How this run shows its windows; Main sets both before the first form. */
    void setTaskVisible(bool visible) { m_taskVisible = visible; }
    void setApplicationTitle(const QString& title) { m_title = title; }

    /** The registry's object for `IdForm`, created on first request; nullptr for an unknown id. */
    static Form* form(FormId IdForm);

    /** Drops every form object; only tests start a run afresh. */
    static void resetForms();

private:
    bool m_taskVisible = true;
    QString m_title;
    forms::KeypadBand m_band;
};
