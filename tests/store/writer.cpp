// Test helper: for each line "kill MICROSECONDS" on its standard input, starts a child process that
// rewrites one key of config.ini in FOLDER over and over, lets it run for that long after its first
// finished write, kills it with SIGKILL and answers "killed". With "named" every new file is named
// from the start; with "batch" each write sets the keypad's five keys together, to BatchValues(0)
// and BatchValues(1) in turn.
//   quil_store_writer FOLDER [named|batch]
#include "writer.h"
#include "store/appfolder.h"
#include "store/config.h"
#include "store/profilebatch.h"
#include "platform/files.h"

#include <cstdio>
#include <cstring>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    ::_exit(3);
}

[[noreturn]] void rewriteForever(int ready, bool batch)
{
    const QString values[] = {QStringLiteral("1"), QString(180, u'é')};
    for (unsigned i = 0;; ++i) {
        if (batch) {
            store::ProfileBatch writes;
            for (const auto& [key, value] : storewriter::BatchValues(int(i % 2)))
                writes.set(QStringLiteral("QuilPad"), key, value);
            if (!writes.commit(QStringLiteral("\\config.ini")))
                fail(writes.errorMessage());
        } else {
            Config config;
            if (!config.writeIni(QStringLiteral("QuilPad"), QStringLiteral("timExec"), values[i % 2],
                                 QStringLiteral("\\config.ini")))
                fail(config.errorMessage());
        }
        if (i == 0 && (::write(ready, "w", 1) != 1 || ::close(ready) != 0))
            ::_exit(4);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    store::setAppFolder(QString::fromLocal8Bit(argv[1]));
    platform::files::setUnnamedNewFiles(argc == 2 || std::strcmp(argv[2], "named") != 0);
    const bool batch = argc == 3 && std::strcmp(argv[2], "batch") == 0;

    char line[64];
    unsigned delay = 0;
    while (std::fgets(line, sizeof line, stdin) && std::sscanf(line, "kill %u", &delay) == 1) {
        int ready[2];
        if (::pipe(ready) != 0)
            return 5;
        const pid_t child = ::fork();
        if (child < 0)
            return 6;
        if (child == 0) {
            ::close(ready[0]);
            rewriteForever(ready[1], batch);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (started)
            ::usleep(delay);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        std::printf(started && killed ? "killed\n" : "error\n");
        std::fflush(stdout);
    }
    return 0;
}
