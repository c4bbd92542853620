#pragma once

#include "app/form.h"

#include <QPointer>

class frmPad;

/** The options dialog: the interface language and the keypad's three timer intervals. */
class frmOptions final : public Form
{
    Q_OBJECT

public:
    void SetSettings(appQuilClass& app) override;

    /** Takes the keypad whose timers the dialog edits. */
    void SetVarClient(frmPad* client);

protected:
    QWidget* build() override;

private:
    QPointer<frmPad> varClient;
};
