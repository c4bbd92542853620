// The reference for the start-up and idle benchmarks: a bare Qt Widgets window of the keypad's
// size; with the argument "poll" it also runs a timer once a second, as the keypad's poll does.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(248, 258);
    window.show();
    QTimer poll;
    if (argc > 1 && QByteArray(argv[1]) == "poll") {
        QObject::connect(&poll, &QTimer::timeout, &window, [] {});
        poll.start(1000);
    }
    return app.exec();
}
