#pragma once

#include "forms/controls/twips.h"
#include "forms/form.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace forms {
class Dialog;
}

/** The help page viewer: five pictures, one page at a time. */
class frmRead final : public Form
{
    Q_OBJECT

public:
    explicit frmRead(platform::Desktop& desktop)
        : Form(desktop)
    {
    }

    /**
     * The layout in twips: the client area where the window opens on the screen, the page, and
     * the bar along the bottom with its buttons. A resize stretches the page and the bar.
     */
    struct Layout
    {
        using Rect = forms::TwipRect;
        static constexpr Rect window{210, 600, 11325, 7740};
        static constexpr Rect imgVwr{75, 75, 9600, 7200};
        static constexpr Rect picNaveg{0, window.height - 540, window.width, 540};
        // In picNaveg. The note beside the buttons keeps this far from them and from the bar's end.
        static constexpr Rect btnLast{75, 75, 1215, 390};
        static constexpr Rect btnNext{1350, 75, 1215, 390};
        static constexpr int lblPicturesMargin = 75;
    };

    /** The window's controls, valid while the window is loaded; rebuilt at every Load. */
    struct Controls
    {
        forms::Dialog* window = nullptr;
        QWidget* picNaveg = nullptr;
        QPushButton* btnLast = nullptr;
        QPushButton* btnNext = nullptr;
        /** Beside the buttons in any language but English: the pictures show the English program. */
        QLabel* lblPictures = nullptr;
        /** The client area above the bar; it scrolls when the page is the larger. */
        QScrollArea* picPage = nullptr;
        /** What picPage scrolls: the page's size at least, the area's size when that is larger. */
        QWidget* picSheet = nullptr;
        QLabel* imgVwr = nullptr;
    };

    /** How many pages there are; the pages are the files 1 to PageCount of the docs folder. */
    static constexpr qint16 PageCount = 5;

    void setSettings(FormHost& host) override;

    /** The controls; touching them loads the window when it is not loaded. */
    const Controls& ui();
    /** The page shown, 1 to PageCount. */
    qint16 page() const { return m_page; }

    /**
     * The window's opening place and size: the layout's, in `available` (the screen's area free of
     * panels), the window shrunk so that it and its frame stay inside it.
     */
    static QRect openGeometry(const QRect& available);

    /**
     * Where a picture of `pictureSize` twips starts so that it is centred in `clientSize` twips:
     * the difference rounded to the nearest twip (a half to the even one), halved toward zero.
     * Negative when the picture is the larger. Sets `ok` false, leaving the result meaningless,
     * when the offset does not fit a position.
     */
    static int CentreOffset(double clientSize, double pictureSize, bool* ok = nullptr);

protected:
    QWidget* build() override;
    void load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(qint16 n);
    void formResize();
    void centrePage();
    void btnNextClick();
    void btnLastClick();

    Controls m_ui;
    qint16 m_page = 0;
};
