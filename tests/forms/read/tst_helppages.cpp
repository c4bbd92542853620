// The five help pages delivered in docs/: real pictures, recognised from their content, that fit
// the help viewer's client area above its button bar, one different picture per page.
#include "formfixture.h"
#include "forms/read/frmread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>

class HelpPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void pageIsPicture_data();
    void pageIsPicture();
    void pagesDiffer();
    void viewerShowsEveryPage();
};

namespace {

QString docsFolder()
{
    return QStringLiteral(QUIL_SOURCE_DIR "/docs");
}

// The viewer centres a page in its whole client area, 11325 x 7740 twips, with a 540-twip bar at the
// bottom: a page clear of the bar is at most 7740 - 2 x 540 twips high.
const QSize Room(755, 444);

} // namespace

void HelpPagesTest::pageIsPicture_data()
{
    QTest::addColumn<QString>("path");
    for (int n = 1; n <= 5; ++n)
        QTest::newRow(qPrintable(QStringLiteral("page %1").arg(n))) << docsFolder() + QStringLiteral("/%1").arg(n);
}

void HelpPagesTest::pageIsPicture()
{
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path + QStringLiteral(" is missing")));
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QVERIFY2(image.width() <= Room.width() && image.height() <= Room.height(),
             qPrintable(QStringLiteral("%1 x %2 does not fit %3 x %4")
                            .arg(image.width())
                            .arg(image.height())
                            .arg(Room.width())
                            .arg(Room.height())));
    QVERIFY2(image.width() >= 400 && image.height() >= 300,
             qPrintable(QStringLiteral("%1 x %2 is too small to read").arg(image.width()).arg(image.height())));
    QVERIFY2(QFileInfo(path).size() < 200 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
}

void HelpPagesTest::pagesDiffer()
{
    QSet<QByteArray> hashes;
    for (int n = 1; n <= 5; ++n) {
        QFile f(docsFolder() + QStringLiteral("/%1").arg(n));
        QVERIFY(f.open(QIODevice::ReadOnly));
        hashes.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    QCOMPARE(hashes.size(), 5);
    // Only the five pages: the folder delivers nothing else.
    const QStringList names
        = QDir(docsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(names, QStringList({"1", "2", "3", "4", "5"}));
}

void HelpPagesTest::viewerShowsEveryPage()
{
    // The delivered pages and language, in a folder of the test's own rather than the source tree.
    testsupport::FormFixture fixture({QStringLiteral("en")});
    QVERIFY(fixture.isValid());
    QVERIFY(fixture.copyDocs());
    auto* viewer = qobject_cast<frmRead*>(fixture.registry.showForm(idFrmRead));
    for (int n = 1; n <= 5; ++n) {
        QCOMPARE(int(viewer->page()), n);
        const QImage page(docsFolder() + QStringLiteral("/%1").arg(n), "PNG");
        QCOMPARE(viewer->ui().imgVwr->pixmap().size(), page.size());
        viewer->ui().btnNext->click();
    }
}

QTEST_MAIN(HelpPagesTest)
#include "tst_helppages.moc"
