#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace app {

namespace {

CommandLine refused(const QString& program, const QString& reason)
{
    CommandLine result;
    result.exitCode = 2;
    // One line, whatever line breaks the argument holds.
    result.standardError = QStringLiteral("%1: %2 Try '%1 --help'.").arg(program, reason).simplified() + u'\n';
    return result;
}

} // namespace

CommandLine readCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // "-platform" reads as one unknown option, not as eight unknown letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A keypad for entering secret digits (PINs) with the mouse, so that a keystroke logger "
                       "records nothing useful."));
    // Qt's built-in help option also offers --help-all with Qt's own options, which the program refuses.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();

    const QString program = QStringLiteral("quil");
    CommandLine result;
    const bool parsed = parser.parse(arguments);
    if (!parsed || !parser.positionalArguments().isEmpty()) {
        const QString reason = !parsed
            ? parser.errorText()
            : QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst());
        return refused(program, reason);
    }
    if (parser.isSet(help)) {
        result.exitCode = 0;
        // The parser names the program by the path it was started by, or not at all before the
        // application object exists.
        const QString text = parser.helpText();
        result.standardOutput = QStringLiteral("Usage: %1 [options]").arg(program) + text.mid(text.indexOf(u'\n'));
    } else if (parser.isSet(version)) {
        result.exitCode = 0;
        result.standardOutput = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                              QCoreApplication::applicationVersion());
    } else if (arguments.size() > 1) {
        // Only "--" gets here: the parser takes it as the end of the options.
        return refused(program, QStringLiteral("Unexpected argument '%1'.").arg(arguments[1]));
    }
    return result;
}

} // namespace app
