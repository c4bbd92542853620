// The real quil types a PIN in direct mode while keyloggers of the common kinds watch the X
// server as ordinary clients: the targets that take keys sent to them alone get the PIN and no
// logger catches a key; xterm, which drops such keys, gets them through XTest, where the loggers
// do catch them, and the backend says so. The full table of targets and loggers: run-matrix.sh.
#include "secrecykit.h"

#include <QTest>

using platform::DeliveryPath;
using secrecy::Snooper;
using testsupport::TargetApp;

Q_DECLARE_METATYPE(DeliveryPath)

class SecrecyTest : public QObject
{
    Q_OBJECT

private slots:
    void pinReachesTargetAlone_data();
    void pinReachesTargetAlone();
};

void SecrecyTest::pinReachesTargetAlone_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<DeliveryPath>("path");
    QTest::addColumn<int>("keyPressLogger"); // the kind of key events that the toolkit takes, and so the logger sees
    QTest::newRow("Qt") << int(TargetApp::Qt) << DeliveryPath::Private << int(Snooper::KeyPressCore);
    QTest::newRow("GTK") << int(TargetApp::Gtk) << DeliveryPath::Private << int(Snooper::KeyPressXi2);
    QTest::newRow("xterm") << int(TargetApp::Xterm) << DeliveryPath::Injected << int(Snooper::KeyPressCore);
}

void SecrecyTest::pinReachesTargetAlone()
{
    QFETCH(int, kind);
    QFETCH(DeliveryPath, path);
    QFETCH(int, keyPressLogger);
    const QList<Snooper::Kind> snoopers{Snooper::Xi2Raw, Snooper::RecordDevice, Snooper::Kind(keyPressLogger)};
    const secrecy::Delivery d = secrecy::deliverPin(TargetApp::Kind(kind), false, snoopers);
    QVERIFY2(d.failure.isEmpty(), qPrintable(d.failure));
    QCOMPARE(d.received, d.expected);
    QCOMPARE(d.path, path);
    for (Snooper::Kind snooper : snoopers) {
        const secrecy::Sighting& seen = d.sightings.value(snooper);
        QVERIFY2(!seen.blind, qPrintable(Snooper::name(snooper) + QStringLiteral(" missed the canary")));
        const QString caught = QStringLiteral("%1 caught the digits \"%2\" of \"%3\" and %4 other keys")
                                   .arg(Snooper::name(snooper), seen.digits, d.pin)
                                   .arg(seen.otherKeys);
        if (path == DeliveryPath::Private)
            QVERIFY2(!seen.seenAnything(), qPrintable(caught));
        else
            QVERIFY2(seen.seenPin(d.pin), qPrintable(caught)); // what the keypad's marker warns of
    }
}

QTEST_MAIN(SecrecyTest)
#include "tst_secrecy.moc"
