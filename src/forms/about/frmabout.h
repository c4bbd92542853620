#pragma once

#include "app/form.h"

/** The about box. */
class frmAbout final : public Form
{
    Q_OBJECT

public:
    void SetSettings(appQuilClass& app) override;

protected:
    QWidget* build() override;
};
