#pragma once

#include "app/declareenum.h"

class Form;

/** The one place that creates and shows the program's four windows. */
class appQuilClass
{
public:
    /**
     * Finds or creates the form for `IdForm`, hands it this registry through SetSettings and shows
     * it modeless without an owner. Returns nullptr, showing nothing, for an id that names no form.
     */
    Form* ShowForm(const FormId& IdForm);

    /** The registry's object for `IdForm`, created on first request; nullptr for an unknown id. */
    static Form* form(FormId IdForm);

    /** Drops every form object; only tests start a run afresh. */
    static void resetForms();
};
