#include "app/appquilclass.h"

#include "forms/about/frmabout.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/frmpad.h"
#include "forms/read/frmread.h"
#include "platform/desktop.h"

#include <memory>

namespace {

template <typename T> Form* formOf(std::unique_ptr<T>& slot)
{
    if (!slot)
        slot = std::make_unique<T>(platform::desktop());
    return slot.get();
}

} // namespace

appQuilClass::appQuilClass() = default;

appQuilClass::~appQuilClass()
{
    resetForms();
}

Form* appQuilClass::form(FormId IdForm)
{
    switch (IdForm) {
    case idFrmRead:
        return formOf(m_read);
    case idFrmOptions:
        return formOf(m_options);
    case idFrmPad:
        return formOf(m_pad);
    case idFrmAbout:
        return formOf(m_about);
    }
    return nullptr;
}

Form* appQuilClass::ShowForm(const FormId& IdForm)
{
    Form* selected = form(IdForm);
    if (!selected)
        return nullptr;
    selected->attach(*this);
    selected->SetSettings(*this);
    selected->Show();
    return selected;
}

void appQuilClass::resetForms()
{
    // Owned windows go with their owner, so the owners go last.
    m_read.reset();
    m_about.reset();
    m_options.reset();
    m_pad.reset();
}
