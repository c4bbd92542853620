// The form registry: one object per form kind, windows rebuilt after closing, owners.
#include "padfixture.h"

#include "forms/read/frmread.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

using testsupport::PadFixture;

class RegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void sameObjectForSameId_data();
    void sameObjectForSameId();
    void unknownIdShowsNothing();
    void closedFormLoadsAgain();
    void viewerIsOwnedByKeypad();
};

void RegistryTest::sameObjectForSameId_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("idFrmRead") << int(idFrmRead);
    QTest::newRow("idFrmOptions") << int(idFrmOptions);
    QTest::newRow("idFrmPad") << int(idFrmPad);
    QTest::newRow("idFrmAbout") << int(idFrmAbout);
}

void RegistryTest::sameObjectForSameId()
{
    QFETCH(int, id);
    PadFixture fixture;
    const FormId formId = static_cast<FormId>(id);
    Form* first = fixture.registry.showForm(formId);
    QVERIFY(first);
    QVERIFY(first->window()->isVisible());
    QWidget* firstWindow = first->window();
    Form* second = fixture.registry.showForm(formId);
    QCOMPARE(second, first);
    QCOMPARE(second->window(), firstWindow);
    QVERIFY(second->owner() == nullptr);
    QVERIFY(second->window()->windowHandle()->transientParent() == nullptr);
}

void RegistryTest::unknownIdShowsNothing()
{
    PadFixture fixture;
    for (int id = 3; id <= 8; ++id)
        QCOMPARE(fixture.registry.showForm(static_cast<FormId>(id)), nullptr);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::topLevelWidgets().first()->isVisible());
}

void RegistryTest::closedFormLoadsAgain()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    QVERIFY(fixture.random->draws >= 10);
    pad->window()->close();
    QVERIFY(!pad->isLoaded());

    const int drawsBefore = fixture.random->draws;
    QCOMPARE(fixture.registry.showForm(idFrmPad), pad);
    // The Load steps deal the keys again: at least one draw per key.
    QVERIFY2(fixture.random->draws >= drawsBefore + 10,
             qPrintable(QStringLiteral("%1 draws after reopening").arg(fixture.random->draws - drawsBefore)));
    QVERIFY(pad->window()->isVisible());
}

void RegistryTest::viewerIsOwnedByKeypad()
{
    PadFixture fixture;
    frmPad* pad = fixture.start();
    pad->readSugestion();
    Form* viewer = fixture.registry.form(idFrmRead);
    QCOMPARE(viewer->owner(), pad->window());
    QCOMPARE(viewer->window()->windowHandle()->transientParent(), pad->window()->windowHandle());
    QVERIFY(viewer->window()->isWindow());
    QVERIFY(viewer->window()->isVisible());
    // Asking again while open brings the same viewer forward.
    QWidget* viewerWindow = viewer->window();
    pad->readSugestion();
    QCOMPARE(viewer->window(), viewerWindow);
    // Owned windows go with their owner.
    pad->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!viewer->isLoaded());
}

QTEST_MAIN(RegistryTest)
#include "tst_registry.moc"
