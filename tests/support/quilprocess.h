#pragma once

// The real program in an application folder of its own: a temporary folder holding a copy of
// the built executable with locale/ and docs/ and, in portable mode, the marker file that keeps
// config.ini there, private to the test.

#include "wait.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

class QuilProcess
{
public:
    /**
     * Makes the application folder; `withLocale` copies the built locale/ folder into it, `portable`
     * puts the marker file there, so that the settings lie in that folder. `folder` names it where the
     * desktop must know the program's path beforehand (KWin's grants); it is emptied first. Otherwise
     * it is a new temporary folder.
     */
    explicit QuilProcess(bool withLocale = true, const QString& folder = {}, bool portable = true);

    /** An installed program, `installed`, run where it is (a package's /usr/bin/quil), with its
        settings in folder(): XDG_CONFIG_HOME names the folder above it. */
    static std::unique_ptr<QuilProcess> installed(const QString& installed);
    ~QuilProcess();

    QString folder() const { return m_folder; }
    /** The copy of the executable in the folder. */
    QString program() const;
    QString configPath() const { return m_folder + QStringLiteral("/config.ini"); }
    void writeConfig(const QByteArray& text);
    QByteArray readConfig() const;

    /** Starts quil from the folder; the process inherits the test's environment (DISPLAY) unless
        setEnvironment() gave another. */
    void start();
    void setEnvironment(const QProcessEnvironment& environment) { m_process.setProcessEnvironment(environment); }
    /** The process's standard error goes to `file` instead of the test's; call before start(). */
    void setStandardErrorFile(const QString& file) { m_errorFile = file; }
    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }
    /** Waits for the process to end; false on timeout. */
    bool waitForExit(int timeoutMs = StateMs);
    /** Ends the process with SIGKILL. */
    void kill();

private:
    QString m_installed; // the program when it is run where it is installed
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_errorFile;
    QProcess m_process;
};

} // namespace testsupport
