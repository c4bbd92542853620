#pragma once

#include "forms/controls/filelist.h"
#include "forms/controls/twips.h"
#include "forms/form.h"

#include <QPointer>

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace forms {
class Dialog;
}

/** The keypad's three intervals in milliseconds, as the options dialog shows and sets them. */
struct KeypadTimings
{
    int exec = 0; // timExec: from a click to its keys
    int scanWnd = 0; // timScanWnd: the poll for the window in front
    int kbStrk = 0; // timKbStrk
};

/** A form whose timers the options dialog edits: the keypad. */
class TimingsClient
{
public:
    /** The intervals of the form's timers; its window must be loaded. */
    virtual KeypadTimings timings() = 0;
    /** Sets the form's timers; its window must be loaded. */
    virtual void applyTimings(const KeypadTimings& timings) = 0;

protected:
    ~TimingsClient() = default;
};

/** The options dialog: the interface language and the keypad's three timer intervals. */
class frmOptions final : public Form
{
    Q_OBJECT

public:
    explicit frmOptions(platform::Desktop& desktop)
        : Form(desktop)
    {
    }

    /** One interval row: a label, a scroll bar that holds the value and a text box that shows it. */
    struct Row
    {
        QLabel* lbl = nullptr;
        QScrollBar* HS = nullptr;
        QLineEdit* txt = nullptr;
        int Min = 0;
        int Max = 0;
        /** What bad text in the text box puts back. */
        int resetValue = 0;
    };

    /** The rows in the order of the layout: timExec, timScanWnd, timKbStrk. */
    enum RowIndex { RowExec = 0, RowScanWnd = 1, RowSendKey = 2 };

    /** The layout in twips: the window, its two frames and the controls of each. */
    struct Layout
    {
        using Rect = forms::TwipRect;
        static constexpr Rect window{0, 0, 4485, 4125};
        static constexpr Rect fraGeneral{150, 150, 4140, 840};
        // In fraGeneral: the label lies beneath the list, which takes the mouse.
        static constexpr Rect cmbLanguage{1050, 300, 1440, 315};
        static constexpr Rect lblLanguage{150, 375, 1065, 240};
        static constexpr Rect fraTimeResponse{150, 1125, 4140, 2340};
        // In fraTimeResponse, a row for each timer: the label beneath the bar, the text box beside it.
        static constexpr Rect lblExec{225, 315, 2865, 390};
        static constexpr Rect HSexec{225, 600, 2865, 240};
        static constexpr Rect txtExec{3225, 525, 690, 315};
        static constexpr Rect lblScanWnd{225, 915, 2865, 390};
        static constexpr Rect HSScanWnd{225, 1200, 2865, 240};
        static constexpr Rect txtScanWnd{3225, 1125, 690, 315};
        static constexpr Rect lblSendKey{225, 1590, 2865, 390};
        static constexpr Rect HSSendKey{225, 1875, 2865, 240};
        static constexpr Rect txtSendKey{3225, 1800, 690, 315};
        static constexpr Rect btnOk{1800, 3600, 1215, 390};
        static constexpr Rect btnCancel{3075, 3600, 1215, 390};
    };

    /** The window's controls, valid while the window is loaded; rebuilt at every Load. */
    struct Controls
    {
        forms::Dialog* window = nullptr;
        QGroupBox* fraGeneral = nullptr;
        QComboBox* cmbLanguage = nullptr;
        QLabel* lblLanguage = nullptr;
        QGroupBox* fraTimeResponse = nullptr;
        QLineEdit* txtSendKey = nullptr;
        QLineEdit* txtScanWnd = nullptr;
        QLineEdit* txtExec = nullptr;
        QScrollBar* HSSendKey = nullptr;
        QScrollBar* HSScanWnd = nullptr;
        QScrollBar* HSexec = nullptr;
        QLabel* lblSendKey = nullptr;
        QLabel* lblScanWnd = nullptr;
        QLabel* lblExec = nullptr;
        QPushButton* btnCancel = nullptr;
        QPushButton* btnOk = nullptr;
        std::array<Row, 3> rows{};
    };

    void setSettings(FormHost& host) override;

    /**
     * Takes the form whose timers the dialog edits (a TimingsClient; any other form edits
     * nothing), and loads the three rows from its timers.
     */
    void setVarClient(Form* client);

    /** The controls; touching them loads the window when it is not loaded. */
    const Controls& ui();

    /** The language picked in the list: the name of its file, which the settings store. */
    QString language() const;
    /** Picks `language` (a file name) in the list; a name the list lacks is added, shown as it is. */
    void selectLanguage(const QString& language);

    /** The window's caption, the same in every language. */
    static QString caption();
    /** What OK shows once the dialog has closed. */
    static QString confirmationText();

protected:
    QWidget* build() override;

private:
    void fillLanguageList();
    void applyLanguage(const QString& language);
    void applyOptions();

    void rowScrollChange(const Row& row);
    void rowTextChange(const Row& row);
    void btnOkClick();

    Controls m_ui;
    // The source of the language names; it shows nothing, so it needs no window.
    forms::FileList fileLst;
    QPointer<Form> m_client;
};
