// The real quil types a 4-digit PIN into each target while every logger watches; prints one row
// per target: the path that the backend reports, whether the target got the PIN, and what each
// logger caught ("PIN": every digit of it, "N of PIN": some, "keys": other keys only, "-": nothing).
//   scripts/with-x11.sh build/tests/secrecy/secrecy_matrix
#include "secrecykit.h"

#include <QApplication>

#include <cstdio>

using secrecy::Snooper;
using testsupport::TargetApp;

namespace {

QString cell(const secrecy::Sighting& seen, const QString& pin)
{
    if (seen.seenPin(pin))
        return QStringLiteral("PIN");
    if (!seen.digits.isEmpty())
        return QStringLiteral("%1 of PIN").arg(seen.digits.size());
    return seen.otherKeys ? QStringLiteral("keys") : QStringLiteral("-");
}

void printRow(const QStringList& cells, const QList<int>& widths)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += QStringLiteral("| %1 ").arg(cells[i], -widths[i]);
    std::printf("%s|\n", qPrintable(line));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    struct Row
    {
        TargetApp::Kind kind;
        bool password;
    };
    const QList<Row> rows{{TargetApp::Qt, false}, {TargetApp::Qt, true},  {TargetApp::Gtk, false},
                          {TargetApp::Gtk, true}, {TargetApp::Tk, false}, {TargetApp::Tk, true},
                          {TargetApp::Xterm, false}};
    const QList<Snooper::Kind> snoopers = Snooper::all();

    QStringList header{QStringLiteral("target"), QStringLiteral("path"), QStringLiteral("delivered")};
    for (Snooper::Kind s : snoopers)
        header << Snooper::name(s);
    QList<int> widths;
    for (const QString& h : header)
        widths << std::max<int>(h.size(), 12);
    printRow(header, widths);
    QStringList rule;
    for (int w : widths)
        rule << QString(w, u'-');
    printRow(rule, widths);

    int failures = 0;
    for (const Row& row : rows) {
        const QString name = TargetApp::kindName(row.kind) + (row.password ? QStringLiteral(" password") : QString());
        const secrecy::Delivery d = secrecy::deliverPin(row.kind, row.password, snoopers);
        if (!d.failure.isEmpty()) {
            std::printf("| %s: %s\n", qPrintable(name), qPrintable(d.failure));
            ++failures;
            continue;
        }
        QStringList cells{name,
                          d.path == platform::DeliveryPath::Private ? QStringLiteral("Private")
                                                                    : QStringLiteral("Injected"),
                          d.received == d.expected ? QStringLiteral("yes") : QStringLiteral("NO")};
        for (Snooper::Kind s : snoopers)
            cells << cell(d.sightings.value(s), d.pin);
        printRow(cells, widths);
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
