#include "app/appquilclass.h"

#include "forms/about/frmabout.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/frmpad.h"
#include "forms/read/frmread.h"
#include "platform/desktop.h"

#include <QCoreApplication>

#include <memory>

namespace {

// One object per form kind for the whole run, created by the first request.
struct Registry
{
    ~Registry()
    {
        // Forms still here while the application object lives: the process ends through exit(),
        // as Qt and Xlib end it when the X connection breaks. Tearing the windows down without the
        // X server crashes inside Qt, so they are left to the end of the process.
        if (QCoreApplication::instance()) {
            (void)read.release();
            (void)options.release();
            (void)pad.release();
            (void)about.release();
        }
    }

    std::unique_ptr<frmRead> read;
    std::unique_ptr<frmOptions> options;
    std::unique_ptr<frmPad> pad;
    std::unique_ptr<frmAbout> about;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

template <typename T> Form* formOf(std::unique_ptr<T>& slot)
{
    if (!slot)
        slot = std::make_unique<T>(platform::desktop());
    return slot.get();
}

} // namespace

Form* appQuilClass::form(FormId IdForm)
{
    Registry& r = registry();
    switch (IdForm) {
    case idFrmRead:
        return formOf(r.read);
    case idFrmOptions:
        return formOf(r.options);
    case idFrmPad:
        return formOf(r.pad);
    case idFrmAbout:
        return formOf(r.about);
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
    Registry& r = registry();
    // Owned windows go with their owner, so the owners go last.
    r.read.reset();
    r.about.reset();
    r.options.reset();
    r.pad.reset();
}
