#pragma once

// The forms in a private application folder, on a fake window system, with a scripted or counted
// random generator: the in-process fixture of the form tests. One fixture is one run of the
// program; its end drops every form and hands the process back as it found it.

#include "app/appquilclass.h"
#include "files.h"
#include "forms/controls/random.h"
#include "platform/fake/fakewindowsystem.h"
#include "store/appfolder.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>

namespace testsupport {

/** Plays back the given draws, then falls back to a counter-driven sequence; counts every draw. */
class ScriptedRandom final : public quil::RandomSource
{
public:
    std::deque<float> script;
    int draws = 0;
    std::unique_ptr<quil::RandomSource> fallback = quil::makeSystemRandomSource();

    float next() override
    {
        ++draws;
        if (!script.empty()) {
            const float r = script.front();
            script.pop_front();
            return r;
        }
        return fallback->next();
    }
};

class FormFixture
{
public:
    /** A fresh run whose folder holds the given languages of the source tree in locale/, and nothing else. */
    explicit FormFixture(const QStringList& languages = {})
    {
        store::setAppFolder(m_dir.path());
        fake = new platform::fake::FakeWindowSystem;
        platform::setDesktop(std::unique_ptr<platform::Desktop>(fake));
        random = new ScriptedRandom;
        quil::setRandomSource(std::unique_ptr<quil::RandomSource>(random));
        for (const QString& language : languages)
            m_complete = copyLanguage(language) && m_complete;
    }

    ~FormFixture()
    {
        registry.resetForms();
        platform::setDesktop(nullptr);
        quil::setRandomSource(nullptr);
        store::setAppFolder(QString());
    }

    FormFixture(const FormFixture&) = delete;
    FormFixture& operator=(const FormFixture&) = delete;

    /** Whether the folder was made and every language asked for was copied into it. */
    bool isValid() const { return m_dir.isValid() && m_complete; }

    QString folder() const { return m_dir.path(); }

    /** The file at `relative` in the folder ("locale/en", "docs/1"). */
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

    QString configPath() const { return filePath(QStringLiteral("config.ini")); }

    /** Writes `content` as the whole file at `relative`, making its folder where it is missing. */
    void writeFile(const QString& relative, const QByteArray& content) { writeBytes(filePath(relative), content); }

    /** The file at `relative`; empty when it cannot be read. */
    QByteArray readFile(const QString& relative) const
    {
        QFile f(filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeConfig(const QByteArray& text) { writeFile(QStringLiteral("config.ini"), text); }
    QByteArray readConfig() const { return readFile(QStringLiteral("config.ini")); }

    /** Copies the source tree's language file `name` into locale/. */
    bool copyLanguage(const QString& name)
    {
        QDir().mkpath(filePath(QStringLiteral("locale")));
        return QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/") + name,
                           filePath(QStringLiteral("locale/") + name));
    }

    /** Copies the help pages that the source tree delivers into docs/. */
    bool copyDocs()
    {
        const QDir docs(QStringLiteral(QUIL_SOURCE_DIR "/docs"));
        const QStringList pages = docs.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (pages.isEmpty() || !QDir().mkpath(filePath(QStringLiteral("docs"))))
            return false;
        for (const QString& page : pages) {
            if (!QFile::copy(docs.filePath(page), filePath(QStringLiteral("docs/") + page)))
                return false;
        }
        return true;
    }

    appQuilClass registry;
    platform::fake::FakeWindowSystem* fake = nullptr;
    ScriptedRandom* random = nullptr;

private:
    QTemporaryDir m_dir;
    bool m_complete = true;
};

} // namespace testsupport
