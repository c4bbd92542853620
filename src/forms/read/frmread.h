#pragma once

#include "app/form.h"

/** The help page viewer: five pictures, one page at a time. */
class frmRead final : public Form
{
    Q_OBJECT

public:
    void SetSettings(appQuilClass& app) override;

protected:
    QWidget* build() override;
};
