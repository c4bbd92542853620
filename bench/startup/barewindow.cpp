// The reference for the start-up and idle benchmarks: a bare Qt Widgets window of the keypad's
// size. With the argument "poll" it also runs a timer once a second, as the keypad's poll does;
// with "text" it shows one line of text, which brings in the font machinery that any window with
// text pays for.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(248, 258);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "text")
        (new QLabel(QStringLiteral("Bare"), &window))->move(10, 10);
    window.show();
    QTimer poll;
    if (mode == "poll") {
        QObject::connect(&poll, &QTimer::timeout, &window, [] {});
        poll.start(1000);
    }
    return app.exec();
}
