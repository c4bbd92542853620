#pragma once

// A keypad in a private application folder, on a fake window system, with a scripted or counted
// random generator: the in-process fixture of the keypad tests.

#include "app/appquilclass.h"
#include "forms/controls/clicklabel.h"
#include "forms/controls/random.h"
#include "forms/pad/frmpad.h"
#include "platform/fake/fakewindowsystem.h"
#include "store/appfolder.h"
#include "store/language.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

namespace testsupport {

/** The keypad's English caption for `key`. */
inline QString english(const char* key)
{
    store::LanguageFile file(QStringLiteral("en"));
    return file.Caption(QString::fromLatin1(store::PadCaptionKeys.section), QString::fromLatin1(key));
}

/** The strip tells the notice of `key` in words, on a warning colour. */
inline void verifyNotice(frmPad* pad, const char* key)
{
    const frmPad::Controls& c = pad->ui();
    QVERIFY2(pad->showsNotice(), "the strip tells no notice");
    QCOMPARE(c.lblActiveWindow->text(), english(key));
    QVERIFY(c.lblActiveWindow->palette().color(QPalette::Highlight)
            != QApplication::palette().color(QPalette::Highlight));
}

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

class PadFixture
{
public:
    explicit PadFixture(bool withLocale = true)
    {
        appQuilClass::resetForms();
        store::setAppFolder(m_dir.path());
        fake = new platform::fake::FakeWindowSystem;
        platform::setDesktop(std::unique_ptr<platform::Desktop>(fake));
        random = new ScriptedRandom;
        quil::setRandomSource(std::unique_ptr<quil::RandomSource>(random));
        if (withLocale) {
            QDir().mkpath(m_dir.filePath(QStringLiteral("locale")));
            QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/en"), m_dir.filePath(QStringLiteral("locale/en")));
            QFile::copy(QStringLiteral(QUIL_SOURCE_DIR "/locale/es"), m_dir.filePath(QStringLiteral("locale/es")));
        }
    }

    ~PadFixture()
    {
        appQuilClass::resetForms();
        platform::setDesktop(nullptr);
        quil::setRandomSource(nullptr);
        store::setAppFolder(QString());
    }

    QString folder() const { return m_dir.path(); }
    QString configPath() const { return m_dir.filePath(QStringLiteral("config.ini")); }

    void writeConfig(const QByteArray& text)
    {
        QFile f(configPath());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }

    QByteArray readConfig() const
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /** Starts the keypad as start-up does: through the registry. */
    frmPad* start()
    {
        pad = static_cast<frmPad*>(registry.ShowForm(idFrmPad));
        return pad;
    }

    appQuilClass registry;
    platform::fake::FakeWindowSystem* fake = nullptr;
    ScriptedRandom* random = nullptr;
    frmPad* pad = nullptr;

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
