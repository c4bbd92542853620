#pragma once

#include <QtGlobal>

/** The forms that the registry creates and shows. 3 to 8 name no form. */
enum FormId : qint32 {
    idFrmRead = 0,
    idFrmOptions = 1,
    idFrmPad = 2,
    idFrmAbout = 9,
};
