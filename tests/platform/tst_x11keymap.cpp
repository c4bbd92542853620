// The keysym lookup over the test X server's live map: which key, with which modifiers, types the
// digits and End under several layouts, whatever Caps Lock and NumLock do.
#include "platform/x11/keyboard.h"
#include "platform/xkb/keymap.h"

#include "x11testkit.h"

#include <QTest>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

using platform::x11::Keyboard;
using platform::xkb::KeyCombo;
using platform::xkb::Keymap;

class X11KeymapTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bestComboTypesKeysymWhateverTheLocks_data();
    void bestComboTypesKeysymWhateverTheLocks();
    void modifierKeys_data();
    void modifierKeys();
    void lockModifiersAreCapsAndNumLock();
    void spareKeycodesTypeNothing();
    void mapIsReadAgainAfterLayoutChange();

private:
    const Keymap& keymapFor(const QStringList& layout);

    xcb_connection_t* m_conn = nullptr;
    std::unique_ptr<Keyboard> m_keyboard;
    std::unique_ptr<x11testkit::LayoutGuard> m_layout;
};

void X11KeymapTest::initTestCase()
{
    m_conn = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(m_conn));
    m_keyboard = std::make_unique<Keyboard>(m_conn);
    m_layout = std::make_unique<x11testkit::LayoutGuard>();
}

void X11KeymapTest::cleanupTestCase()
{
    m_layout.reset();
    m_keyboard.reset();
    xcb_disconnect(m_conn);
}

const Keymap& X11KeymapTest::keymapFor(const QStringList& layout)
{
    if (!m_layout->set(layout))
        qFatal("setxkbmap %s failed", qPrintable(layout.join(QLatin1Char(' '))));
    // The change arrives as an event; read it, as the backend does before every key.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
        m_keyboard->handleEvent(event);
        std::free(event);
    }
    const Keymap* keymap = m_keyboard->keymap();
    if (!keymap)
        qFatal("no keyboard map");
    return *keymap;
}

void X11KeymapTest::bestComboTypesKeysymWhateverTheLocks_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("modifiers");

    const QStringList us{"-layout", "us"};
    const QStringList fr{"-layout", "fr"};
    const QStringList de{"-layout", "de"};
    const QStringList lt{"-layout", "lt"};
    const QStringList cz{"-layout", "cz"};
    QTest::newRow("us 1") << us << 0u << uint(XKB_KEY_1) << "AE01"
                          << "";
    QTest::newRow("us 0") << us << 0u << uint(XKB_KEY_0) << "AE10"
                          << "";
    QTest::newRow("us End") << us << 0u << uint(XKB_KEY_End) << "END"
                            << "";
    QTest::newRow("fr 1 needs Shift") << fr << 0u << uint(XKB_KEY_1) << "AE01"
                                      << "Shift";
    QTest::newRow("fr 5 needs Shift") << fr << 0u << uint(XKB_KEY_5) << "AE05"
                                      << "Shift";
    QTest::newRow("fr 0 needs Shift") << fr << 0u << uint(XKB_KEY_0) << "AE10"
                                      << "Shift";
    QTest::newRow("fr End") << fr << 0u << uint(XKB_KEY_End) << "END"
                            << "";
    QTest::newRow("de 1") << de << 0u << uint(XKB_KEY_1) << "AE01"
                          << "";
    QTest::newRow("de 9") << de << 0u << uint(XKB_KEY_9) << "AE09"
                          << "";
    QTest::newRow("de End") << de << 0u << uint(XKB_KEY_End) << "END"
                            << "";
    QTest::newRow("lt 1 on level three") << lt << 0u << uint(XKB_KEY_1) << "AE01"
                                         << "Mod5";
    QTest::newRow("lt 0 on level three") << lt << 0u << uint(XKB_KEY_0) << "AE10"
                                         << "Mod5";
    QTest::newRow("cz 2 needs Shift") << cz << 0u << uint(XKB_KEY_2) << "AE02"
                                      << "Shift";
    QTest::newRow("us,fr in the first group") << QStringList{"-layout", "us,fr"} << 0u << uint(XKB_KEY_1) << "AE01"
                                              << "";
    QTest::newRow("us,fr in the second group") << QStringList{"-layout", "us,fr"} << 1u << uint(XKB_KEY_1) << "AE01"
                                               << "Shift";
    QTest::newRow("us no key for e acute") << us << 0u << uint(XKB_KEY_eacute) << ""
                                           << "";
}

void X11KeymapTest::bestComboTypesKeysymWhateverTheLocks()
{
    QFETCH(QStringList, layout);
    QFETCH(uint, group);
    QFETCH(uint, keysym);
    QFETCH(QString, key);
    QFETCH(QString, modifiers);

    const Keymap& keymap = keymapFor(layout);
    const std::vector<KeyCombo> combos = keymap.combos(keysym, group);
    if (key.isEmpty()) {
        if (!combos.empty())
            QFAIL(qPrintable(QStringLiteral("expected no key, got %1")
                                 .arg(QString::fromStdString(keymap.keyName(combos.front().keycode)))));
        return;
    }
    QVERIFY2(!combos.empty(), "no key types it");
    const KeyCombo best = combos.front();
    QCOMPARE(QString::fromStdString(keymap.keyName(best.keycode)), key);
    QCOMPARE(x11testkit::modifierNames(best.modifiers), modifiers);

    // Every combination offered types the keysym with Caps Lock and NumLock in any state, checked
    // with a state of xkbcommon's own rather than the lookup's.
    for (const KeyCombo& combo : combos) {
        const QString name = QString::fromStdString(keymap.keyName(combo.keycode));
        QVERIFY2(!name.startsWith(QLatin1String("KP")), qPrintable(name));
        for (uint8_t locks : {0x00, 0x02, 0x10, 0x12}) {
            std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
            xkb_state_update_mask(state.get(), combo.modifiers, 0, locks, 0, 0, group);
            const xkb_keysym_t got = xkb_state_key_get_one_sym(state.get(), combo.keycode);
            QVERIFY2(
                got == keysym,
                qPrintable(QStringLiteral("%1+%2 with locks %3 types %4, expected %5")
                               .arg(name, x11testkit::modifierNames(combo.modifiers), x11testkit::modifierNames(locks))
                               .arg(got, 0, 16)
                               .arg(keysym, 0, 16)));
        }
    }
}

void X11KeymapTest::modifierKeys_data()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<uint>("modifier");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("us Shift") << QStringList{"-layout", "us"} << uint(platform::xkb::ShiftMask)
                              << QStringList{"LFSH", "RTSH"};
    QTest::newRow("fr level three") << QStringList{"-layout", "fr"} << uint(platform::xkb::Mod5Mask)
                                    << QStringList{"LVL3", "RALT"};
    QTest::newRow("us Control") << QStringList{"-layout", "us"} << uint(platform::xkb::ControlMask)
                                << QStringList{"LCTL", "RCTL"};
}

void X11KeymapTest::modifierKeys()
{
    QFETCH(QStringList, layout);
    QFETCH(uint, modifier);
    QFETCH(QStringList, keys);

    const Keymap& keymap = keymapFor(layout);
    const xkb_keycode_t key = keymap.modifierKey(static_cast<uint8_t>(modifier));
    const QString name = QString::fromStdString(keymap.keyName(key));
    QVERIFY2(keys.contains(name), qPrintable(QStringLiteral("got %1, expected one of %2").arg(name, keys.join(' '))));
    QCOMPARE(keymap.heldModifiers(key), uint8_t(modifier));
}

void X11KeymapTest::lockModifiersAreCapsAndNumLock()
{
    const Keymap& keymap = keymapFor({"-layout", "fr"});
    QCOMPARE(x11testkit::modifierNames(keymap.lockModifiers()), QStringLiteral("Lock+Mod2"));
    const xkb_keycode_t capsLock = xkb_keymap_key_by_name(keymap.get(), "CAPS");
    QCOMPARE(keymap.heldModifiers(capsLock), uint8_t(0));
}

void X11KeymapTest::spareKeycodesTypeNothing()
{
    const Keymap& keymap = keymapFor({"-layout", "us"});
    const std::vector<xkb_keycode_t> spare = keymap.spareKeycodes();
    QVERIFY(!spare.empty());
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
    for (xkb_keycode_t key : spare) {
        for (xkb_mod_mask_t mods : {0x00u, 0x01u, 0x80u, 0x81u}) {
            xkb_state_update_mask(state.get(), mods, 0, 0, 0, 0, 0);
            QVERIFY2(xkb_state_key_get_one_sym(state.get(), key) == XKB_KEY_NoSymbol, qPrintable(QString::number(key)));
        }
    }
    const std::vector<KeyCombo> digits = keymap.combos(XKB_KEY_1, 0);
    QVERIFY(!digits.empty());
    QVERIFY(std::find(spare.begin(), spare.end(), digits.front().keycode) == spare.end());
}

void X11KeymapTest::mapIsReadAgainAfterLayoutChange()
{
    const Keymap& us = keymapFor({"-layout", "us"});
    QCOMPARE(x11testkit::modifierNames(us.combos(XKB_KEY_1, 0).front().modifiers), QString());
    const Keymap& fr = keymapFor({"-layout", "fr"});
    QCOMPARE(x11testkit::modifierNames(fr.combos(XKB_KEY_1, 0).front().modifiers), QStringLiteral("Shift"));
}

QTEST_GUILESS_MAIN(X11KeymapTest)
#include "tst_x11keymap.moc"
