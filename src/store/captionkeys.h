#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace store {

/** One caption of a language file: the name its reader gives it and the key that holds it. */
template <typename Id> struct CaptionKey
{
    Id id;
    const char* name;
};

/**
 * The captions that one reader takes from its section of the language files, in the order that
 * the shipped files list them. The row of an id sits at the id's index, so that name() is a plain
 * look-up; wellFormed() checks that where each table is made.
 */
template <typename Id, std::size_t N> struct CaptionTable
{
    const char* section;
    std::array<CaptionKey<Id>, N> keys;

    /** The key that holds the caption `id`. */
    constexpr const char* name(Id id) const { return keys[std::size_t(id)].name; }

    /** The rows from `first` to `last`, both included. */
    constexpr std::span<const CaptionKey<Id>> range(Id first, Id last) const
    {
        return std::span(keys).subspan(std::size_t(first), std::size_t(last) - std::size_t(first) + 1);
    }

    /** Whether every row sits at the index of its id and names a key. */
    constexpr bool wellFormed() const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (std::size_t(keys[i].id) != i || !keys[i].name || !*keys[i].name)
                return false;
        }
        return true;
    }
};

/** The keypad's captions. The title strip's texts stay together, its notices first. */
enum class PadCaption {
    lblRead,
    btnReset,
    chkSetOver,
    chkOnTop,
    chkMaskPass,
    picClear,
    picCopy,
    mnuEdit,
    mnuCopy,
    mnuOption,
    mnuHelp,
    mnuHelpTopics,
    mnuAbout,
    picInjected,
    msgNoTarget,
    msgTargetGone,
    msgFocusMoved,
    msgPathChanged,
    msgKeyRefused,
    msgNoWindowInFront,
    msgTargetClosed,
    msgNotCopied,
    msgNotTypedCount,
    msgNoWindowList,
    msgClaimHeld,
    accTxtMask,
    accPicClear,
    accPicCopy,
    accBtnReset,
    Count
};

inline constexpr CaptionTable<PadCaption, std::size_t(PadCaption::Count)> PadCaptionKeys{
    "QuilPadLgn",
    {{
        {PadCaption::lblRead, "lblRead"},
        {PadCaption::btnReset, "btnReset"},
        {PadCaption::chkSetOver, "chkSetOver"},
        {PadCaption::chkOnTop, "chkOnTop"},
        {PadCaption::chkMaskPass, "chkMaskPass"},
        {PadCaption::picClear, "picClear"},
        {PadCaption::picCopy, "picCopy"},
        {PadCaption::mnuEdit, "mnuEdit"},
        {PadCaption::mnuCopy, "mnuCopy"},
        {PadCaption::mnuOption, "mnuOption"},
        {PadCaption::mnuHelp, "mnuHelp"},
        {PadCaption::mnuHelpTopics, "mnuHelpTopics"},
        {PadCaption::mnuAbout, "mnuAbout"},
        {PadCaption::picInjected, "picInjected"},
        {PadCaption::msgNoTarget, "msgNoTarget"},
        {PadCaption::msgTargetGone, "msgTargetGone"},
        {PadCaption::msgFocusMoved, "msgFocusMoved"},
        {PadCaption::msgPathChanged, "msgPathChanged"},
        {PadCaption::msgKeyRefused, "msgKeyRefused"},
        {PadCaption::msgNoWindowInFront, "msgNoWindowInFront"},
        {PadCaption::msgTargetClosed, "msgTargetClosed"},
        {PadCaption::msgNotCopied, "msgNotCopied"},
        {PadCaption::msgNotTypedCount, "msgNotTypedCount"},
        {PadCaption::msgNoWindowList, "msgNoWindowList"},
        {PadCaption::msgClaimHeld, "msgClaimHeld"},
        {PadCaption::accTxtMask, "accTxtMask"},
        {PadCaption::accPicClear, "accPicClear"},
        {PadCaption::accPicCopy, "accPicCopy"},
        {PadCaption::accBtnReset, "accBtnReset"},
    }},
};
static_assert(PadCaptionKeys.wellFormed());

/** The options dialog's captions. */
enum class OptionsCaption {
    lblLanguage,
    fraTimeResponse,
    fraGeneral,
    lblExec,
    lblScanWnd,
    lblSendKey,
    btnOk,
    btnCancel,
    Count
};

inline constexpr CaptionTable<OptionsCaption, std::size_t(OptionsCaption::Count)> OptionsCaptionKeys{
    "QuilOptions",
    {{
        {OptionsCaption::lblLanguage, "lblLanguage"},
        {OptionsCaption::fraTimeResponse, "fraTimeResponse"},
        {OptionsCaption::fraGeneral, "fraGeneral"},
        {OptionsCaption::lblExec, "lblExec"},
        {OptionsCaption::lblScanWnd, "lblScanWnd"},
        {OptionsCaption::lblSendKey, "lblSendKey"},
        {OptionsCaption::btnOk, "btnOk"},
        {OptionsCaption::btnCancel, "btnCancel"},
    }},
};
static_assert(OptionsCaptionKeys.wellFormed());

/** The about box's caption: its title. */
enum class AboutCaption { Me, Count };

inline constexpr CaptionTable<AboutCaption, std::size_t(AboutCaption::Count)> AboutCaptionKeys{
    "QuilAbout",
    {{{AboutCaption::Me, "Me"}}},
};
static_assert(AboutCaptionKeys.wellFormed());

/** The help viewer's caption: the note beside its buttons. */
enum class ReadCaption { lblPictures, Count };

inline constexpr CaptionTable<ReadCaption, std::size_t(ReadCaption::Count)> ReadCaptionKeys{
    "QuilRead",
    {{{ReadCaption::lblPictures, "lblPictures"}}},
};
static_assert(ReadCaptionKeys.wellFormed());

/** What a language file says of itself: its name in its own words. */
enum class LanguageCaption { Name, Count };

inline constexpr CaptionTable<LanguageCaption, std::size_t(LanguageCaption::Count)> LanguageCaptionKeys{
    "QuilLanguage",
    {{{LanguageCaption::Name, "Name"}}},
};
static_assert(LanguageCaptionKeys.wellFormed());

/** A key of a language file with its section. */
struct SectionKey
{
    const char* section;
    const char* name;
};

namespace detail {
template <typename... Tables> constexpr auto sectionKeys(const Tables&... tables)
{
    std::array<SectionKey, (std::tuple_size_v<decltype(tables.keys)> + ...)> all{};
    std::size_t i = 0;
    (..., [&] {
        for (const auto& key : tables.keys)
            all[i++] = {tables.section, key.name};
    }());
    return all;
}
} // namespace detail

/** Every key of a complete language file, section after section in the order of the shipped files. */
inline constexpr auto LanguageFileKeys
    = detail::sectionKeys(PadCaptionKeys, OptionsCaptionKeys, AboutCaptionKeys, ReadCaptionKeys, LanguageCaptionKeys);

} // namespace store
