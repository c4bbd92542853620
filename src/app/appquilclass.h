#pragma once

#include "forms/controls/band.h"
#include "forms/form.h"

#include <memory>

class frmAbout;
class frmOptions;
class frmPad;
class frmRead;

/** The one place that creates and shows the program's four windows; it owns their form objects. */
class appQuilClass final : public FormHost
{
public:
    appQuilClass();
    ~appQuilClass();
    appQuilClass(const appQuilClass&) = delete;
    appQuilClass& operator=(const appQuilClass&) = delete;

    Form* showForm(const FormId& idForm) override;
    bool taskVisible() const override { return m_taskVisible; }
    QString applicationTitle() const override { return m_title; }
    forms::KeypadBand& band() override { return m_band; }

    /** How this run shows its windows; mainmod::start() sets both before the first form. */
    void setTaskVisible(bool visible) { m_taskVisible = visible; }
    void setApplicationTitle(const QString& title) { m_title = title; }

    /** The registry's object for `idForm`, created on first request, with the program's desktop;
        nullptr for an unknown id. */
    Form* form(FormId idForm);

    /** Drops every form object, owned windows before their owners. */
    void resetForms();

private:
    // One object per form kind for the whole run, created by the first request.
    std::unique_ptr<frmRead> m_read;
    std::unique_ptr<frmOptions> m_options;
    std::unique_ptr<frmPad> m_pad;
    std::unique_ptr<frmAbout> m_about;
    bool m_taskVisible = true;
    QString m_title;
    forms::KeypadBand m_band;
};
