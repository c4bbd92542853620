// The reference for the start-up benchmark: a bare Qt Widgets window of the keypad's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(248, 258);
    window.show();
    return app.exec();
}
