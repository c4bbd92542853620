// Reads the clipboard as another program of the session does and prints what it holds, one line
// per format, in the order the clipboard lists them:
//   format <name> <size> [<value>]   name: a registered format's name, else its number; value: the
//                                    first DWORD of a four-byte format
//   text <UTF-8 text>                 the CF_UNICODETEXT content, once more
// Exits with 1 when the clipboard cannot be opened.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

int main()
{
    bool open = false;
    // The owner may hold the clipboard open for a moment.
    for (int attempt = 0; attempt < 50 && !open; ++attempt) {
        open = OpenClipboard(nullptr);
        if (!open)
            Sleep(20);
    }
    if (!open)
        return 1;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        wchar_t name[256] = {};
        std::string label = GetClipboardFormatNameW(format, name, 256) > 0 ? utf8(name) : std::to_string(format);
        HANDLE data = GetClipboardData(format);
        const SIZE_T size = data ? GlobalSize(data) : 0;
        std::printf("format %s %llu", label.c_str(), static_cast<unsigned long long>(size));
        if (data && size == sizeof(DWORD)) {
            if (const auto* value = static_cast<const DWORD*>(GlobalLock(data))) {
                std::printf(" %lu", static_cast<unsigned long>(*value));
                GlobalUnlock(data);
            }
        }
        std::printf("\n");
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            std::printf("text %s\n", utf8(text).c_str());
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return 0;
}
