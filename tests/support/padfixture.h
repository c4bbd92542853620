#pragma once

// The in-process fixture of the keypad tests: a form fixture that starts the keypad as start-up
// does, with the English captions that its checks compare against.

#include "formfixture.h"

#include "forms/controls/clicklabel.h"
#include "forms/pad/frmpad.h"
#include "store/language.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

namespace testsupport {

/** The keypad's English caption for `key`. */
inline QString english(const char* key)
{
    store::LanguageFile file(QStringLiteral("en"));
    return file.caption(QString::fromLatin1(store::PadCaptionKeys.section), QString::fromLatin1(key));
}

/** The strip tells the notice of `key` in words, on a warning colour. */
inline void verifyNotice(frmPad* pad, const char* key)
{
    const frmPad::Controls& c = pad->ui();
    QVERIFY2(pad->showsNotice(), "the strip tells no notice");
    QCOMPARE(c.lblActiveWindow->text(), english(key));
    QVERIFY(c.lblActiveWindow->palette().color(QPalette::Highlight)
            != QApplication::palette().color(QPalette::Highlight));
}

/** A keypad's run: the form fixture, and the keypad started through its registry. */
class PadFixture : public FormFixture
{
public:
    explicit PadFixture(bool withLocale = true)
        : FormFixture(withLocale ? QStringList{QStringLiteral("en"), QStringLiteral("es")} : QStringList())
    {
    }

    /** Starts the keypad as start-up does: through the registry. */
    frmPad* start()
    {
        pad = static_cast<frmPad*>(registry.showForm(idFrmPad));
        return pad;
    }

    frmPad* pad = nullptr;
};

} // namespace testsupport
