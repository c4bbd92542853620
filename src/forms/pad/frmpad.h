#pragma once

#include "forms/controls/twips.h"
#include "forms/form.h"
#include "forms/options/frmoptions.h"
#include "forms/pad/keytyper.h"
#include "forms/pad/secretclipboard.h"
#include "platform/desktop.h"
#include "store/captionkeys.h"
#include "store/settings.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <array>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QMenuBar;
class QWidget;

namespace forms {
class ClickLabel;
class Timer;
} // namespace forms

class MaskEdit;

/** The keypad window: the masked entry panel, the shuffled keypad and the option panel. */
class frmPad final : public Form, public TimingsClient
{
    Q_OBJECT

public:
    explicit frmPad(platform::Desktop& desktop)
        : Form(desktop)
    {
    }

    /** The window's controls, valid while the window is loaded; rebuilt at every Load. */
    struct Controls
    {
        QMenuBar* menuBar = nullptr;
        QWidget* client = nullptr;

        QWidget* picPad = nullptr;
        forms::Timer* timKbStrk = nullptr;
        forms::Timer* timExec = nullptr;
        forms::Timer* timScanWnd = nullptr;
        forms::ClickLabel* lblActiveWindow = nullptr;
        QLabel* picInjected = nullptr; // at the end of the title strip: the target takes only injected keys
        forms::ClickLabel* btnReset = nullptr;
        std::array<forms::ClickLabel*, 10> btnBtn{};

        QWidget* picWnd = nullptr;
        QCheckBox* chkSetOver = nullptr;
        QCheckBox* chkOnTop = nullptr;
        forms::ClickLabel* lblRead = nullptr;

        QWidget* picMask = nullptr;
        MaskEdit* txtMask = nullptr;
        QCheckBox* chkMaskPass = nullptr;
        forms::ClickLabel* picCopy = nullptr;
        forms::ClickLabel* picClear = nullptr;

        QMenu* mnuEdit = nullptr;
        QAction* mnuCopy = nullptr;
        QAction* mnuOption = nullptr;
        QMenu* mnuHelp = nullptr;
        QAction* mnuHelpTopics = nullptr;
        QAction* A0 = nullptr;
        QAction* mnuAbout = nullptr;
    };

    /**
     * The layout in twips: the client area below the menu bar, its three panels and the controls
     * of each panel. Right-to-left languages mirror it (forms::place).
     */
    struct Layout
    {
        using Rect = forms::TwipRect;
        static constexpr Rect client{0, 0, 3720, 3585};
        // The entry panel along the top, the option panel along the bottom, the keypad panel
        // between them; without the entry panel (direct mode) the keypad panel takes its place too.
        // The keypad panel is wider than the window, cut off by its right edge.
        static constexpr Rect picMask{0, 0, client.width, 840};
        static constexpr Rect picWnd{0, client.height - 915, client.width, 915};
        static constexpr Rect picPad{0, picMask.height, 7230, picWnd.top - picMask.height};
        // In the keypad panel: the title strip, whose right end the mark covers, and the keys.
        static constexpr Rect lblActiveWindow{75, 75, 3540, 240};
        static constexpr Rect btnReset{1425, 1500, 1365, 240};
        static constexpr Rect btnBtn0{675, 1500, 615, 240};
        // btnBtn(1) to btnBtn(9) in rows of three, one step apart to the right and down.
        static constexpr Rect btnBtn1{675, 375, 615, 240};
        static constexpr int btnBtnColumnStep = 750;
        static constexpr int btnBtnRowStep = 375;
        // In the option panel. The help link is sized to its caption; it keeps the right edge of
        // its slot.
        static constexpr Rect chkSetOver{150, 75, 2040, 315};
        static constexpr Rect chkOnTop{150, 450, 1440, 315};
        static constexpr Rect lblRead{3570, 600, 45, 195};
        // In the entry panel.
        static constexpr Rect txtMask{150, 75, 2640, 360};
        static constexpr Rect chkMaskPass{150, 450, 2115, 315};
        static constexpr Rect picClear{2925, 150, 240, 240};
        static constexpr Rect picCopy{3300, 150, 240, 240};

        /** Where btnBtn(index) sits: where a telephone keypad has the digit `index`. */
        static constexpr Rect btnBtn(int index)
        {
            if (index == 0)
                return btnBtn0;
            const int row = (index - 1) / 3;
            const int column = (index - 1) % 3;
            return {btnBtn1.left + btnBtnColumnStep * column, btnBtn1.top + btnBtnRowStep * row, btnBtn1.width,
                    btnBtn1.height};
        }
    };

    /** The form-level state; it lives as long as the form object, across windows. */
    struct State
    {
        store::settings::Switch varOnTop = store::settings::Switch::Off;
        store::settings::Switch varOver = store::settings::Switch::Off;
        QString varActiveWnd;
        FormHost* varApp = nullptr;
        platform::WindowHandle varHwnd = 0;
        qint32 varTitleLen = 0;
        QString varTitle;
    };

    using Timings = KeypadTimings;
    Timings timings() override;
    void applyTimings(const Timings& timings) override;

    void setSettings(FormHost& host) override;
    void saveSettings();
    void maskPassword(bool isChecked);
    void copyToClipboard();
    void readSugestion();
    void setOverActiveWnd(bool isOver);
    void alwaysOnTop(bool isOnTop);
    void resetButtonLabels();

    /** The controls; touching them loads the window when it is not loaded. */
    const Controls& ui();
    const State& state() const { return m_state; }

    /** The keypad's caption, the same in every language. */
    static QString caption();

    /** The recorded target: the window, and the path its keys take (decided when it was recorded). */
    platform::WindowHandle targetWindow() const { return m_targetWindow; }
    platform::DeliveryPath targetPath() const { return m_targetPath; }
    /** Whether the recorded target is a terminal, which gets each digit without the End key. */
    bool targetIsTerminal() const { return m_targetTerminal; }
    /**
     * Whether a key to the recorded target was refused because its path changed: every digit for
     * it is refused, unactivated, until the user brings it to the front again.
     */
    bool targetRefused() const { return m_targetRefused; }

    /** How many digits wait to be typed. */
    int queuedDigits() const { return int(m_queue.size() - m_queueHead); }

    /** How long the title strip tells that a digit was not typed, in milliseconds. */
    static constexpr int NoticeMs = 4000;
    /**
     * The captions that the title strip shows instead of the target's title: the notices, then
     * several digits not typed and a desktop that hides which window is in front.
     */
    static constexpr auto StripKeys
        = store::PadCaptionKeys.range(store::PadCaption::msgNoTarget, store::PadCaption::msgNoWindowList);
    /** The strip's notices: a digit not typed (each reason), a copy that failed. */
    static constexpr auto NoticeKeys
        = store::PadCaptionKeys.range(store::PadCaption::msgNoTarget, store::PadCaption::msgNotCopied);
    /** A due digit whose target does not hold the focus yet looks again this often, this many times. */
    static constexpr int FocusWaitMs = 100;
    static constexpr int FocusWaits = 5;
    /** How long after the keypad activated a target its arrival in front is taken for the keypad's doing. */
    static constexpr int ActivationSettleMs = 1000;

    /** Whether the title strip tells now that a digit was not typed, or a copy not made. */
    bool showsNotice() const { return m_notice.isActive() || noticeStays(); }

    /** The keypad's copies on the clipboard. */
    const SecretClipboard& clipboard() const { return m_clipboard; }

protected:
    QWidget* build() override;
    void load() override;
    void unloadEvent() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLanguage(const QString& language);
    void recordTarget(platform::WindowHandle window);
    void showTarget();
    void reportNotTyped(int notice, int count = 1);
    void foregroundChanged();
    bool scanForeground(bool titledOnly);
    // Whether our windows show in the task list; they do until a host says otherwise.
    bool taskVisible() const { return !m_state.varApp || m_state.varApp->taskVisible(); }
    void arrangePanels(const Controls& c);
    void applyColours();
    void colourStrip();
    void copy(const QString& text);

    void btnBtnClick(int index);
    void chkOnTopClick();
    void chkSetOverClick();
    void chkMaskPassClick();
    void picClearClick();
    void mnuOptionClick();
    void mnuAboutClick();
    void timScanWndTimer();
    void timExecTimer();
    void queueDigit(qint16 digit);
    void typeQueued();
    void stopQueue(int notice);
    bool waitForFocus();
    void noteClosedTarget(platform::TargetWindows& targets, platform::WindowHandle front);
    // A notice that stays until the user records a target: a refused path, a closed target.
    bool noticeStays() const { return m_targetRefused || (m_targetClosed && m_targetWindow == 0); }
    bool chosenByUser(platform::WindowHandle front);
    void clearQueue();

    Controls m_ui;
    State m_state;
    platform::WindowHandle m_targetWindow = 0; // the window whose title varActiveWnd holds
    platform::DeliveryPath m_targetPath = platform::DeliveryPath::Private;
    bool m_targetTerminal = false;
    bool m_targetRefused = false;
    // The target closed and no window was recorded since. When it closed in front, the window
    // that came forward next is the manager's choice, not the user's: it is recorded only once the
    // user has turned elsewhere (clicked the keypad while it was in front, or into another window)
    // or, where the desktop tells where the user pressed, once the user pressed into it.
    bool m_targetClosed = false;
    bool m_hadTarget = false; // a window was recorded once
    bool m_closedInFront = false;
    platform::WindowHandle m_managerPick = 0;
    quint64 m_pressesAtClose = 0; // the desktop's count of the user's presses when the target closed
    qint64 m_ownFrontAt = -1; // on m_clock: when a scan last found a window of ours in front
    bool m_ownInFront = false; // the last scan found a window of ours in front
    // The user pressed a button or key in a window of ours since the target closed: a manager
    // that passes the focus through the keypad on its way presses nothing.
    bool m_pressedSinceClose = false;
    QObject* m_pressWatch = nullptr;
    void userPressed();
    platform::WindowHandle m_lastForeground = 0; // as the last scan found it, ours included
    qint64 m_activatedAt = -ActivationSettleMs - 1; // on m_clock: the last activation of a target

    // A digit clicked in direct mode, waiting for its turn. It goes to the window its click
    // activated, by the path the strip showed then, whatever is recorded meanwhile.
    struct QueuedDigit
    {
        qint16 digit = 0;
        platform::WindowHandle target = 0; // 0: the click found nothing to activate
        platform::DeliveryPath path = platform::DeliveryPath::Private;
        bool terminal = false;
        int notice = 0; // why, for target 0
        qint64 due = 0; // on m_clock: its timExec wait from its activation ends
    };
    // Typed in click order from the head; a digit's entry is wiped once it is done, and the whole
    // queue once it is empty.
    std::vector<QueuedDigit> m_queue;
    size_t m_queueHead = 0;
    QElapsedTimer m_clock;
    QTimer m_dueWait; // until the next digit's own wait ends, when its target was not in front at once
    QTimer m_notice; // while it runs, the strip tells that a digit was not typed
    // A busy window manager may hand the activated target the focus only after the timer: the
    // due digit waits for it a little before it is reported as not typed.
    QTimer m_focusWait;
    int m_focusWaits = 0;
    // Clicks that brought a target forward; the count when the focus left the target between a
    // digit's End and the digit itself, or -1.
    int m_activations = 0;
    int m_activationsAtLoss = -1;
    bool m_untitledPolled = false; // the last poll found no titled window in front
    bool m_pollPaused = false; // the desktop announces every change: no poll until the next one
    QTimer m_minimiseCheck; // asks, a few times after showing, whether the keypad can still be minimised
    int m_minimiseChecks = 0;
    void checkMinimisable();
    QString m_injectedNotice;
    std::array<QString, NoticeKeys.size()> m_notTyped; // the strip's notices
    QString m_notTypedCount; // the same for several digits, with %1 for how many
    QString m_noWindowList; // the strip's text where the desktop hides which window is in front
    platform::Desktop& m_desktop = desktop();
    SecretClipboard m_clipboard{m_desktop.clipboard()};
};
