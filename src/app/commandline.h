#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace app {

/** What the command line asks for before anything starts. */
struct CommandLine
{
    /** Set when the program ends here with this code: 0 after --help or --version, 2 for an
        argument that the program does not take. */
    std::optional<int> exitCode;
    QString standardOutput;
    /** One line, for an argument that the program does not take. */
    QString standardError;
};

/**
 * Reads the arguments (the program's name first). The program takes only --help (-h) and
 * --version (-v); any other argument, options of Qt's own included, is refused.
 */
CommandLine readCommandLine(const QStringList& arguments);

} // namespace app
