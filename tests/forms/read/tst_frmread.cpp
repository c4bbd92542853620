// The help page viewer: the page sequence, the centring on resize, the scrolling of a page larger
// than the window, the opening place inside the screen, and pages that cannot be shown, down to
// pipes, devices and huge files in a page's place.
#include "files.h"
#include "formfixture.h"

#include "forms/controls/dialog.h"
#include "forms/pad/frmpad.h"
#include "forms/read/frmread.h"
#include "wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::bytesRead;

namespace {

// Page n is a picture of its own size, so that the size tells which page is shown.
QSize pageSize(int n)
{
    return {200 + 20 * n, 100 + 10 * n};
}

} // namespace

class ReadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnPageOneAtFixedPlace();
    void pageSequence_data();
    void pageSequence();
    void enterPressesFocusedPreviousButton();
    void centreOffset_data();
    void centreOffset();
    void resizeCentresPictureAndDocksBar_data();
    void resizeCentresPictureAndDocksBar();
    void openGeometryStaysInsideScreen_data();
    void openGeometryStaysInsideScreen();
    void pageChangeKeepsTopLeft();
    void unreadablePageShowsEmptyArea_data();
    void unreadablePageShowsEmptyArea();
    void reopeningAfterCloseShowsPageOne();
    void askingAgainWhileOpenKeepsPage();
    void openedFromKeypadIsOwnedByIt();

private:
    frmRead* open();
    void writePage(int n, const QByteArray& format = "PNG");
    int shownPage(frmRead* viewer);

    // Made afresh in init(): each test function has a folder, a desktop and forms of its own.
    std::optional<testsupport::FormFixture> m_fixture;
};

void ReadTest::init()
{
    m_fixture.emplace();
    QVERIFY(m_fixture->isValid());
    QVERIFY(QDir(m_fixture->folder()).mkdir(QStringLiteral("docs")));
    for (int n = 1; n <= 5; ++n)
        writePage(n, n % 2 ? "PNG" : "BMP");
}

void ReadTest::cleanup()
{
    m_fixture.reset();
}

void ReadTest::writePage(int n, const QByteArray& format)
{
    QImage image(pageSize(n), QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 60, 200, 200));
    // No extension: the viewer has to know the format from the content.
    QVERIFY(image.save(m_fixture->filePath(QStringLiteral("docs/%1").arg(n)), format.constData()));
}

frmRead* ReadTest::open()
{
    auto* viewer = qobject_cast<frmRead*>(m_fixture->registry.showForm(idFrmRead));
    return viewer;
}

// The page whose picture is shown, by its size; 0 for an empty picture.
int ReadTest::shownPage(frmRead* viewer)
{
    const QPixmap picture = viewer->ui().imgVwr->pixmap();
    for (int n = 1; n <= 5; ++n) {
        if (!picture.isNull() && picture.size() == pageSize(n))
            return n;
    }
    return 0;
}

void ReadTest::opensOnPageOneAtFixedPlace()
{
    frmRead* viewer = open();
    const frmRead::Controls& c = viewer->ui();
    QCOMPARE(viewer->page(), qint16(1));
    QCOMPARE(shownPage(viewer), 1);
    QCOMPARE(c.imgVwr->size(), pageSize(1));
    QCOMPARE(c.window->windowTitle(), QStringLiteral("Help"));
    // 11325 x 7740 twips, the client area's corner 210 and 600 twips from the screen's corner.
    QCOMPARE(c.window->geometry(), QRect(14, 40, 755, 516));
    QVERIFY(c.btnNext->isDefault());
    QCOMPARE(c.btnNext->text(), QStringLiteral(">>"));
    QCOMPARE(c.btnLast->text(), QStringLiteral("<<"));
}

void ReadTest::pageSequence_data()
{
    QTest::addColumn<QString>("actions"); // n: click >>, l: click <<, e: Enter in the window
    QTest::addColumn<int>("page");
    QTest::newRow("next") << "n" << 2;
    QTest::newRow("next four times") << "nnnn" << 5;
    QTest::newRow("next five times wraps") << "nnnnn" << 1;
    QTest::newRow("previous from first wraps") << "l" << 5;
    QTest::newRow("previous from last") << "nnnnl" << 4;
    QTest::newRow("previous twice from first") << "ll" << 4;
    QTest::newRow("enter is next") << "e" << 2;
    QTest::newRow("round trip") << "nnlnl" << 2;
}

void ReadTest::pageSequence()
{
    QFETCH(QString, actions);
    QFETCH(int, page);
    frmRead* viewer = open();
    const frmRead::Controls& c = viewer->ui();
    for (const QChar a : actions) {
        if (a == QLatin1Char('n'))
            QTest::mouseClick(c.btnNext, Qt::LeftButton);
        else if (a == QLatin1Char('l'))
            QTest::mouseClick(c.btnLast, Qt::LeftButton);
        else
            QTest::keyClick(c.window, Qt::Key_Return);
    }
    QCOMPARE(int(viewer->page()), page);
    QCOMPARE(shownPage(viewer), page);
}

void ReadTest::enterPressesFocusedPreviousButton()
{
    frmRead* viewer = open();
    const frmRead::Controls& c = viewer->ui();
    c.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(c.window));
    c.btnLast->setFocus(Qt::TabFocusReason);
    QVERIFY(c.btnLast->hasFocus());
    QTest::keyClick(c.btnLast, Qt::Key_Return);
    QCOMPARE(int(viewer->page()), 5);
}

void ReadTest::centreOffset_data()
{
    QTest::addColumn<double>("client");
    QTest::addColumn<double>("picture");
    QTest::addColumn<int>("offset");
    QTest::newRow("101 wider") << 1101.0 << 1000.0 << 50;
    QTest::newRow("101 narrower") << 899.0 << 1000.0 << -50;
    QTest::newRow("even difference") << 1100.0 << 1000.0 << 50;
    QTest::newRow("same size") << 1000.0 << 1000.0 << 0;
    QTest::newRow("one wider") << 1001.0 << 1000.0 << 0;
    QTest::newRow("one narrower") << 999.0 << 1000.0 << 0;
    QTest::newRow("three narrower") << 997.0 << 1000.0 << -1;
    QTest::newRow("half rounds to even down") << 1002.5 << 1000.0 << 1;
    QTest::newRow("half rounds to even up") << 1003.5 << 1000.0 << 2;
    QTest::newRow("negative half to even") << 996.5 << 1000.0 << -2;
    QTest::newRow("below a half") << 1003.4 << 1000.0 << 1;
}

void ReadTest::centreOffset()
{
    QFETCH(double, client);
    QFETCH(double, picture);
    QFETCH(int, offset);
    bool ok = false;
    QCOMPARE(frmRead::CentreOffset(client, picture, &ok), offset);
    QVERIFY(ok);
}

void ReadTest::resizeCentresPictureAndDocksBar_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("topLeft"); // in the window; -1 where the style's scroll bar decides
    QTest::addColumn<bool>("scrollsAcross");
    QTest::addColumn<bool>("scrollsDown");
    // Page 1 is 220 x 110 pixels: 3300 x 1650 twips. The bar takes the bottom 36 pixels.
    QTest::newRow("larger") << QSize(420, 310) << QPoint(100, 82) << false << false;
    // 105 twips: 52 twips, 3.47 pixels
    QTest::newRow("odd difference") << QSize(227, 153) << QPoint(3, 3) << false << false;
    QTest::newRow("exactly the page") << QSize(220, 146) << QPoint(0, 0) << false << false;
    QTest::newRow("smaller scrolls both ways") << QSize(180, 90) << QPoint(0, 0) << true << true;
    QTest::newRow("low scrolls down") << QSize(620, 60) << QPoint(-1, 0) << false << true;
    QTest::newRow("narrow scrolls across") << QSize(150, 400) << QPoint(0, -1) << true << false;
}

// The page is centred in the area above the bar where it fits, and scrolls where it does not: every
// part of it can be brought into view, none lies under the bar.
void ReadTest::resizeCentresPictureAndDocksBar()
{
    QFETCH(QSize, client);
    QFETCH(QPoint, topLeft);
    QFETCH(bool, scrollsAcross);
    QFETCH(bool, scrollsDown);
    frmRead* viewer = open();
    const frmRead::Controls& c = viewer->ui();
    c.window->resize(client);
    QCOMPARE(c.window->size(), client);
    QCOMPARE(c.imgVwr->size(), pageSize(1));
    QCOMPARE(c.picNaveg->geometry(), QRect(0, client.height() - 36, client.width(), 36));
    QCOMPARE(c.picPage->geometry(), QRect(0, 0, client.width(), client.height() - 36));
    // The scroll area lays itself out on a posted request.
    QVERIFY2(testsupport::waitUntil([&] {
                 return c.picPage->horizontalScrollBar()->isVisibleTo(c.window) == scrollsAcross
                     && c.picPage->verticalScrollBar()->isVisibleTo(c.window) == scrollsDown;
             }),
             "scroll bars not as expected");

    const QWidget* viewport = c.picPage->viewport();
    const QPoint shown = c.imgVwr->mapTo(c.window, QPoint(0, 0));
    const QPoint centred((viewport->width() - 220) / 2, (viewport->height() - 110) / 2);
    QCOMPARE(shown.x(), topLeft.x() < 0 ? centred.x() : topLeft.x());
    QCOMPARE(shown.y(), topLeft.y() < 0 ? centred.y() : topLeft.y());

    // Scrolled to the end, the page's far corner is the viewport's far corner.
    QScrollBar* across = c.picPage->horizontalScrollBar();
    QScrollBar* down = c.picPage->verticalScrollBar();
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    const QPoint farCorner = c.imgVwr->mapTo(viewport, QPoint(219, 109));
    if (scrollsAcross)
        QCOMPARE(farCorner.x(), viewport->width() - 1);
    if (scrollsDown)
        QCOMPARE(farCorner.y(), viewport->height() - 1);
}

void ReadTest::openGeometryStaysInsideScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("opened");
    QTest::newRow("large screen: the layout's place and size") << QRect(0, 0, 1920, 1080) << QRect(14, 40, 755, 516);
    QTest::newRow("panel on top: below it") << QRect(0, 32, 1920, 1048) << QRect(14, 72, 755, 516);
    QTest::newRow("panel on the left: beside it") << QRect(48, 0, 1872, 1080) << QRect(62, 40, 755, 516);
    // 1280 x 1024 at twice the size: 640 x 512 logical pixels.
    QTest::newRow("1280x1024 at scale 2") << QRect(0, 0, 640, 512) << QRect(14, 40, 612, 458);
    QTest::newRow("1280x1024 at scale 1.5") << QRect(0, 0, 853, 682) << QRect(14, 40, 755, 516);
    QTest::newRow("800x600 at scale 2") << QRect(0, 0, 400, 300) << QRect(14, 40, 372, 246);
}

void ReadTest::openGeometryStaysInsideScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, opened);
    const QRect open = frmRead::openGeometry(available);
    QCOMPARE(open, opened);
    // Room for a frame of the opening place's margins on every side.
    QVERIFY(available.contains(open.adjusted(-14, -40, 14, 14)));
}

void ReadTest::pageChangeKeepsTopLeft()
{
    frmRead* viewer = open();
    const frmRead::Controls& c = viewer->ui();
    c.window->resize(620, 446);
    const QPoint centred((620 - 220) / 2, (410 - 110) / 2);
    QCOMPARE(c.imgVwr->pos(), centred);
    c.btnNext->click();
    QCOMPARE(c.imgVwr->size(), pageSize(2));
    QCOMPARE(c.imgVwr->pos(), centred);
}

void ReadTest::unreadablePageShowsEmptyArea_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("page 1 missing at opening") << 1 << "missing" << QByteArray();
    QTest::newRow("page 1 not a picture") << 1 << "file" << QByteArray("not a picture");
    QTest::newRow("page 1 truncated png") << 1 << "file" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("page 1 a FIFO without writer") << 1 << "fifo" << QByteArray();
    QTest::newRow("page 1 a link to a device") << 1 << "device" << QByteArray();
    QTest::newRow("page 1 a folder") << 1 << "folder" << QByteArray();
    QTest::newRow("page 1 a 100 MB file") << 1 << "huge" << QByteArray();
}

void ReadTest::unreadablePageShowsEmptyArea()
{
    QFETCH(int, page);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    const QString path = m_fixture->filePath(QStringLiteral("docs/%1").arg(page));
    const QByteArray nativePath = QFile::encodeName(path);
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    } else if (kind == QLatin1String("fifo")) {
        QVERIFY(::mkfifo(nativePath.constData(), 0600) == 0);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("huge")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(100'000'000)); // sparse: no disk space
    }

    // A reader stuck on the FIFO is let go after a while, so that the test fails instead of hanging.
    std::atomic<bool> opened = false;
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !opened; ++i)
            QThread::msleep(10);
        while (!opened) {
            const int fd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            QThread::msleep(10);
        }
    });
    const qint64 readBefore = bytesRead();
    QElapsedTimer clock;
    clock.start();
    frmRead* viewer = open();
    const qint64 openMs = clock.elapsed();
    const qint64 read = bytesRead() - readBefore;
    opened = true;
    watchdog.join();

    const frmRead::Controls& c = viewer->ui();
    QVERIFY2(openMs < 2000, qPrintable(QStringLiteral("the viewer took %1 ms to open").arg(openMs)));
    // The other pages and the program's own files are far smaller.
    QVERIFY2(read < 4 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read to open the viewer").arg(read)));
    QVERIFY(c.window->isVisible());
    QCOMPARE(viewer->page(), qint16(1));
    QVERIFY(c.imgVwr->pixmap().isNull());
    // Still usable: on to the next page and back.
    c.btnNext->click();
    QCOMPARE(shownPage(viewer), 2);
    c.btnLast->click();
    QCOMPARE(viewer->page(), qint16(1));
    QVERIFY(c.imgVwr->pixmap().isNull());
    c.window->resize(500, 400);
    QVERIFY(c.window->isVisible());
    // And it closes as usual.
    c.window->close();
    QVERIFY(!viewer->isLoaded());
}

void ReadTest::reopeningAfterCloseShowsPageOne()
{
    frmRead* viewer = open();
    for (int i = 0; i < 3; ++i)
        viewer->ui().btnNext->click();
    QCOMPARE(shownPage(viewer), 4);
    viewer->ui().window->close();
    QVERIFY(!viewer->isLoaded());

    QCOMPARE(open(), viewer);
    QCOMPARE(viewer->page(), qint16(1));
    QCOMPARE(shownPage(viewer), 1);
}

void ReadTest::askingAgainWhileOpenKeepsPage()
{
    frmRead* viewer = open();
    QWidget* first = viewer->ui().window;
    viewer->ui().btnNext->click();
    viewer->ui().btnNext->click();
    QCOMPARE(open(), viewer);
    QCOMPARE(viewer->ui().window, first);
    QCOMPARE(shownPage(viewer), 3);
}

void ReadTest::openedFromKeypadIsOwnedByIt()
{
    auto* pad = qobject_cast<frmPad*>(m_fixture->registry.showForm(idFrmPad));
    pad->readSugestion();
    auto* viewer = qobject_cast<frmRead*>(m_fixture->registry.form(idFrmRead));
    const frmRead::Controls& c = viewer->ui();
    QVERIFY(c.window->isVisible());
    QCOMPARE(viewer->owner(), pad->window());
    QCOMPARE(c.window->geometry(), QRect(14, 40, 755, 516));
    QCOMPARE(shownPage(viewer), 1);
    c.btnNext->click();
    pad->readSugestion();
    QCOMPARE(shownPage(viewer), 2);
}

QTEST_MAIN(ReadTest)
#include "tst_frmread.moc"
