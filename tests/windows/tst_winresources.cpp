// quil.exe's version record and program icon, read back the way Windows Explorer reads them.
#include <QTest>

#include <windows.h>

#include <vector>

namespace {

const wchar_t* exePath()
{
    static const std::wstring path = QStringLiteral(QUIL_EXECUTABLE).toStdWString();
    return path.c_str();
}

} // namespace

class WinResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void versionStrings_data();
    void versionStrings();
    void versionNumbersAndLanguage();
    void programIcon_data();
    void programIcon();

private:
    std::vector<char> m_info;
};

void WinResourcesTest::initTestCase()
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exePath(), &ignored);
    QVERIFY2(size > 0, "quil.exe carries no version record");
    m_info.resize(size);
    QVERIFY(GetFileVersionInfoW(exePath(), 0, size, m_info.data()));
}

void WinResourcesTest::versionStrings_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("product name") << QStringLiteral("ProductName") << QStringLiteral("Quil");
    QTest::newRow("internal name") << QStringLiteral("InternalName") << QStringLiteral("quil");
    QTest::newRow("file name") << QStringLiteral("OriginalFilename") << QStringLiteral("quil.exe");
    QTest::newRow("file version") << QStringLiteral("FileVersion") << QStringLiteral("1.00");
    QTest::newRow("product version") << QStringLiteral("ProductVersion") << QStringLiteral("1.00");
}

void WinResourcesTest::versionStrings()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Spanish (Spain) with the Unicode code page.
    const std::wstring key = (QStringLiteral("\\StringFileInfo\\0C0A04B0\\") + name).toStdWString();
    void* value = nullptr;
    UINT length = 0;
    QVERIFY2(VerQueryValueW(m_info.data(), key.c_str(), &value, &length) && length > 0,
             qPrintable(QStringLiteral("no %1 in the Spanish (Spain), Unicode string table").arg(name)));
    QCOMPARE(QString::fromWCharArray(static_cast<const wchar_t*>(value)), expected);
}

void WinResourcesTest::versionNumbersAndLanguage()
{
    void* value = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(m_info.data(), L"\\", &value, &length));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
    QCOMPARE(fixed->dwFileVersionMS, DWORD(0x00010000)); // 1.0
    QCOMPARE(fixed->dwProductVersionMS, DWORD(0x00010000));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

    QVERIFY(VerQueryValueW(m_info.data(), L"\\VarFileInfo\\Translation", &value, &length));
    QCOMPARE(length, UINT(4));
    const auto* translation = static_cast<const WORD*>(value);
    QCOMPARE(translation[0], WORD(0x0C0A));
    QCOMPARE(translation[1], WORD(1200));
}

void WinResourcesTest::programIcon_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("small") << 16;
    QTest::newRow("large") << 32;
}

void WinResourcesTest::programIcon()
{
    QFETCH(int, size);
    HMODULE module = LoadLibraryExW(exePath(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    // The first icon group is the program's icon.
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    QVERIFY2(icon, "quil.exe has no icon of that size");
    ICONINFO info{};
    QVERIFY(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    QCOMPARE(int(bitmap.bmWidth), size);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    FreeLibrary(module);
}

QTEST_MAIN(WinResourcesTest)
#include "tst_winresources.moc"
