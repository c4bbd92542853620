// Which MULTIPLE requests for our selection are refused before Qt sees them, from what the
// requestor's property holds.
#include "platform/x11/selectionguard.h"

#include <QTest>

#include <algorithm>
#include <vector>

using platform::x11::MaxMultipleBytes;
using platform::x11::MaxMultiplePairs;
using platform::x11::multipleConverted;
using platform::x11::multipleProblem;
using platform::x11::MultipleProperty;

namespace {
constexpr xcb_atom_t AtomPair = 300; // as the server would have interned it
} // namespace

class X11SelectionTest : public QObject
{
    Q_OBJECT

private slots:
    void multipleRequests_data();
    void multipleRequests();
    void multipleAnswerBounded_data();
    void multipleAnswerBounded();
};

void X11SelectionTest::multipleRequests_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("format");
    QTest::addColumn<uint>("values");
    QTest::addColumn<uint>("bytesAfter");
    QTest::addColumn<bool>("accepted");

    const uint pair = AtomPair;
    const uint atom = XCB_ATOM_ATOM;
    QTest::newRow("one pair") << true << pair << 32 << 2u << 0u << true;
    QTest::newRow("three pairs of type ATOM, as older clients write") << true << atom << 32 << 6u << 0u << true;
    QTest::newRow("the most pairs") << true << pair << 32 << MaxMultiplePairs * 2 << 0u << true;
    QTest::newRow("an odd number of atoms overflows Qt's array") << true << pair << 32 << 3u << 0u << false;
    QTest::newRow("a single atom") << true << pair << 32 << 1u << 0u << false;
    QTest::newRow("an odd list of type ATOM") << true << atom << 32 << 9u << 0u << false;
    QTest::newRow("no pair") << true << pair << 32 << 0u << 0u << false;
    QTest::newRow("more pairs than read") << true << pair << 32 << MaxMultiplePairs * 2 << 4u << false;
    QTest::newRow("missing property") << false << uint(XCB_NONE) << 0 << 0u << 0u << false;
    QTest::newRow("text instead of atoms") << true << uint(XCB_ATOM_STRING) << 8 << 16u << 0u << false;
    QTest::newRow("atom pairs in 16 bits") << true << pair << 16 << 4u << 0u << false;
    QTest::newRow("integers") << true << uint(XCB_ATOM_INTEGER) << 32 << 2u << 0u << false;
}

void X11SelectionTest::multipleRequests()
{
    QFETCH(bool, exists);
    QFETCH(uint, type);
    QFETCH(int, format);
    QFETCH(uint, values);
    QFETCH(uint, bytesAfter);
    QFETCH(bool, accepted);

    MultipleProperty property;
    property.exists = exists;
    property.type = type;
    property.format = static_cast<uint8_t>(format);
    property.values = values;
    property.bytesAfter = bytesAfter;
    const QString problem = multipleProblem(property, AtomPair);
    QVERIFY2(problem.isEmpty() == accepted,
             qPrintable(accepted ? QStringLiteral("refused: %1").arg(problem) : QStringLiteral("accepted")));
}

using Sizes = std::vector<qsizetype>;
using Converted = std::vector<bool>;

void X11SelectionTest::multipleAnswerBounded_data()
{
    QTest::addColumn<Sizes>("sizes"); // each pair's data; -1: a target we cannot convert
    QTest::addColumn<qsizetype>("maxPiece");
    QTest::addColumn<Converted>("expected");

    constexpr qsizetype MB = 1024 * 1024;
    constexpr qsizetype request = 16 * MB; // with BIG-REQUESTS
    QTest::newRow("the digits, the targets and the hint") << Sizes{6, 36, 6} << request << Converted{true, true, true};
    QTest::newRow("a target we cannot convert is refused alone")
        << Sizes{6, -1, 6} << request << Converted{true, false, true};
    // 256 pairs for a copy of 1 MB would write 256 MB: the answer stops at the bound.
    Converted firstFour(256, false);
    std::fill_n(firstFour.begin(), MaxMultipleBytes / MB, true);
    QTest::newRow("256 pairs of a 1 MB copy") << Sizes(256, MB) << request << firstFour;
    QTest::newRow("a small pair after one beyond the bound still comes")
        << Sizes{3 * MB, 2 * MB, 6} << request << Converted{true, false, true};
    QTest::newRow("data larger than one request") << Sizes{2 * MB, 6} << MB << Converted{false, true};
    QTest::newRow("exactly the bound") << Sizes{MaxMultipleBytes} << request << Converted{true};
    QTest::newRow("one byte beyond the bound") << Sizes{MaxMultipleBytes + 1} << request << Converted{false};
    QTest::newRow("no pair") << Sizes{} << request << Converted{};
}

void X11SelectionTest::multipleAnswerBounded()
{
    QFETCH(Sizes, sizes);
    QFETCH(qsizetype, maxPiece);
    QFETCH(Converted, expected);
    const Converted converted = multipleConverted(sizes, MaxMultipleBytes, maxPiece);
    QString got;
    for (bool c : converted)
        got += c ? u'+' : u'-';
    QString want;
    for (bool c : expected)
        want += c ? u'+' : u'-';
    QVERIFY2(converted == expected, qPrintable(QStringLiteral("converted %1, expected %2").arg(got, want)));
}

QTEST_GUILESS_MAIN(X11SelectionTest)
#include "tst_x11selection.moc"
