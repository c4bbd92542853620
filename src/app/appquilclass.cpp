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

Form* appQuilClass::form(FormId idForm)
{
    switch (idForm) {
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

Form* appQuilClass::showForm(const FormId& idForm)
{
    Form* selected = form(idForm);
    if (!selected)
        return nullptr;
    selected->attach(*this);
    selected->setSettings(*this);
    selected->show();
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
