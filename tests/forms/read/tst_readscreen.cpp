// The help viewer on a real screen, at the scale the test command sets (QT_SCALE_FACTOR): it opens
// inside the screen's free area with its frame and both buttons, and every part of the shipped
// pages can be scrolled into view.
#include "formfixture.h"
#include "forms/controls/dialog.h"
#include "forms/read/frmread.h"
#include "wait.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using testsupport::waitUntil;

namespace {

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class ReadScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void opensInsideScreenAndScrollsPage();
};

void ReadScreenTest::opensInsideScreenAndScrollsPage()
{
    testsupport::FormFixture fixture;
    QVERIFY(fixture.isValid());
    QVERIFY(fixture.copyDocs());
    for (int n = 1; n <= frmRead::PageCount; ++n)
        QVERIFY(QFileInfo(fixture.filePath(QStringLiteral("docs/%1").arg(n))).isFile());

    auto* viewer = qobject_cast<frmRead*>(fixture.registry.showForm(idFrmRead));
    const frmRead::Controls& c = viewer->ui();
    QVERIFY(QTest::qWaitForWindowExposed(c.window));
    // The frame is known once the window manager has framed the window.
    QVERIFY(waitUntil([&] { return c.window->frameGeometry() != c.window->geometry(); }));
    const QRect available = c.window->screen()->availableGeometry();
    const QRect frame = c.window->frameGeometry();
    qInfo("scale %s: screen area %s, window %s, frame %s", qgetenv("QT_SCALE_FACTOR").constData(),
          qPrintable(describe(available)), qPrintable(describe(c.window->geometry())), qPrintable(describe(frame)));
    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("frame %1 outside %2").arg(describe(frame), describe(available))));
    for (QPushButton* button : {c.btnLast, c.btnNext}) {
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(available.contains(onScreen), qPrintable(button->text() + QStringLiteral(" at ") + describe(onScreen)));
    }

    // Each page: what the area does not show, the scroll bars reach.
    for (int n = 1; n <= frmRead::PageCount; ++n) {
        const QSize page = c.imgVwr->size();
        QVERIFY(!c.imgVwr->pixmap().isNull());
        const QSize view = c.picPage->viewport()->size();
        QCOMPARE(c.picPage->horizontalScrollBar()->maximum(), std::max(0, page.width() - view.width()));
        QCOMPARE(c.picPage->verticalScrollBar()->maximum(), std::max(0, page.height() - view.height()));
        c.btnNext->click();
    }
    c.window->close();
}

QTEST_MAIN(ReadScreenTest)
#include "tst_readscreen.moc"
