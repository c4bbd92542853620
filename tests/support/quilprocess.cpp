#include "quilprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

namespace {
void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}
} // namespace

QuilProcess::QuilProcess(bool withLocale, const QString& folder, bool portable)
    : m_folder(folder.isEmpty() ? m_dir.path() : folder)
{
    if (!folder.isEmpty()) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    const QFileInfo exe(QStringLiteral(QUIL_EXECUTABLE));
    QFile::copy(exe.filePath(), program());
    QFile(program()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (withLocale)
        copyTree(exe.path() + QStringLiteral("/locale"), m_folder + QStringLiteral("/locale"));
    copyTree(exe.path() + QStringLiteral("/docs"), m_folder + QStringLiteral("/docs"));
    if (portable)
        QFile(m_folder + QStringLiteral("/.portable")).open(QIODevice::WriteOnly);
}

std::unique_ptr<QuilProcess> QuilProcess::installed(const QString& installed)
{
    auto quil = std::make_unique<QuilProcess>(false);
    quil->m_installed = installed;
    // Not portable beside an installed program: the settings go to $XDG_CONFIG_HOME/quil.
    QDir(quil->m_folder).removeRecursively();
    quil->m_folder = quil->m_dir.filePath(QStringLiteral("quil"));
    QDir().mkpath(quil->m_folder);
    return quil;
}

QString QuilProcess::program() const
{
    if (!m_installed.isEmpty())
        return m_installed;
    // quil, or quil.exe on Windows.
    return m_folder + QLatin1Char('/') + QFileInfo(QStringLiteral(QUIL_EXECUTABLE)).fileName();
}

QuilProcess::~QuilProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void QuilProcess::writeConfig(const QByteArray& text)
{
    QFile f(configPath());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
}

QByteArray QuilProcess::readConfig() const
{
    QFile f(configPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void QuilProcess::start()
{
    m_process.setProgram(program());
    if (!m_installed.isEmpty()) {
        QProcessEnvironment env = m_process.processEnvironment();
        if (env.isEmpty())
            env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        m_process.setProcessEnvironment(env);
    }
    if (m_errorFile.isEmpty()) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.setStandardErrorFile(m_errorFile);
    }
    m_process.start();
    m_process.waitForStarted(10000);
}

bool QuilProcess::waitForExit(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

void QuilProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

} // namespace testsupport
