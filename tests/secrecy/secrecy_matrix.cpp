// The real quil types a 4-digit PIN into each target while every logger watches; prints one row
// per target: the path that the backend reports, whether the target got the PIN, and what each
// logger caught ("PIN": every digit of it, "N of PIN": some, "keys": other keys only, "-": nothing,
// "blind": it did not even see the canary, a real key pressed before the delivery).
// Loggers get in each other's way: the server offers a key event to a window's XInput 2 clients
// first and no one else gets it there (see snoop.cpp), so the XInput 2 KeyPress logger (which takes
// keys away from clients that read core events) and xinput test (whose XInput 1 selection on the
// root window loses to the XInput 2 one of xinput test-xi2) each watch a delivery of their own;
// "(stolen)" marks a target that got nothing while such a logger watched.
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
    if (seen.otherKeys)
        return QStringLiteral("keys");
    return seen.blind ? QStringLiteral("blind") : QStringLiteral("-");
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
    const QList<Row> rows{{TargetApp::Qt, false},   {TargetApp::Qt, true},  {TargetApp::Gtk, false},
                          {TargetApp::Gtk, true},   {TargetApp::Tk, false}, {TargetApp::Tk, true},
                          {TargetApp::Xterm, false}};
    const QList<Snooper::Kind> snoopers = Snooper::all();
    const QList<QList<Snooper::Kind>> passes{{Snooper::Xi2Raw, Snooper::RecordDevice, Snooper::KeyPressCore,
                                              Snooper::KeymapPoll, Snooper::SelectionWatch, Snooper::RecordDelivered,
                                              Snooper::RecordRequests},
                                             {Snooper::Xi1Device},
                                             {Snooper::KeyPressXi2}};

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
        QList<secrecy::Delivery> runs;
        for (const QList<Snooper::Kind>& pass : passes)
            runs << secrecy::deliverPin(row.kind, row.password, pass);
        bool ran = true;
        for (const secrecy::Delivery& run : runs) {
            if (!run.failure.isEmpty()) {
                std::printf("| %s: %s\n", qPrintable(name), qPrintable(run.failure));
                ++failures;
                ran = false;
            }
        }
        if (!ran)
            continue;
        const secrecy::Delivery& main = runs.first();
        QStringList cells{
            name, main.path == platform::DeliveryPath::Private ? QStringLiteral("Private") : QStringLiteral("Injected"),
            main.received == main.expected ? QStringLiteral("yes") : QStringLiteral("NO")};
        for (Snooper::Kind s : snoopers) {
            for (int i = 0; i < passes.size(); ++i) {
                if (!passes[i].contains(s))
                    continue;
                const bool stolen = i > 0 && runs[i].received != runs[i].expected;
                cells << cell(runs[i].sightings.value(s), runs[i].pin)
                        + (stolen ? QStringLiteral(" (stolen)") : QString());
            }
        }
        printRow(cells, widths);
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
