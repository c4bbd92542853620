// A target application for the end-to-end tests: one text field in a window with the given
// title. Every key press that reaches the field is appended to a log file, one per line: "End"
// for the End key, the typed text otherwise, then the monotonic time of arrival in microseconds.
// With "count", the title counts the field's characters after every change, as editors that mark
// a changed document do.
//   qttarget <title> <log file> [password|count]
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>

namespace {

class Field : public QLineEdit
{
public:
    explicit Field(const QString& logPath)
        : m_log(logPath)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
        QString name;
        if (event->key() == Qt::Key_End)
            name = QStringLiteral("End");
        else if (!event->text().isEmpty())
            name = event->text();
        if (!name.isEmpty()) {
            m_log.write(QStringLiteral("%1 %2\n").arg(name).arg(micros).toUtf8());
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    QFile m_log;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    // A test may give it another program's X class; it must be set before the window maps, since
    // sway takes the class as the app id only then.
    if (qEnvironmentVariableIsSet("QTTARGET_X_CLASS"))
        QApplication::setApplicationName(qEnvironmentVariable("QTTARGET_X_CLASS"));
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new Field(QString::fromLocal8Bit(argv[2]));
    field->setText(QStringLiteral("x"));
    if (argc == 4 && qstrcmp(argv[3], "password") == 0)
        field->setEchoMode(QLineEdit::Password);
    if (argc == 4 && qstrcmp(argv[3], "count") == 0) {
        QObject::connect(field, &QLineEdit::textChanged, &window,
                         [&window, title = window.windowTitle()](const QString& text) {
                             window.setWindowTitle(QStringLiteral("%1 (%2)").arg(title).arg(text.size()));
                         });
    }
    layout->addWidget(field);
    window.resize(320, 80);
    window.show();
    field->setFocus();
    return app.exec();
}
