// Test helper: rewrites one key of config.ini in the given folder, over and over, until it is killed.
// Writes "w" to its standard output once the first write is done. A second argument "named" makes
// every new file named from the start.
#include "store/appfolder.h"
#include "store/config.h"
#include "store/profilefile.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    store::profile::setUnnamedNewFiles(argc == 2 || qstrcmp(argv[2], "named") != 0);
    store::setAppFolder(QString::fromLocal8Bit(argv[1]));
    const QString values[] = {QStringLiteral("1"), QString(180, u'é')};
    for (unsigned i = 0;; ++i) {
        Config config;
        if (!config.WriteINI(QStringLiteral("QuilPad"), QStringLiteral("timExec"), values[i % 2],
                             QStringLiteral("\\config.ini"))) {
            std::fprintf(stderr, "%s\n", config.ErrorMessage().toLocal8Bit().constData());
            return 3;
        }
        if (i == 0 && ::write(STDOUT_FILENO, "w", 1) != 1)
            return 4;
    }
}
