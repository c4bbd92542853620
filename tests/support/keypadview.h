#pragma once

// Reads the real keypad window from the outside: where its keys are on the screen and which digit
// each one shows, recognised from a screenshot against digits drawn the way the keys draw them.

#include "wait.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

namespace testsupport {

class KeypadView
{
public:
    /** `client` is the keypad window's client area in root coordinates (menu bar included). */
    explicit KeypadView(const QRect& client, bool directMode = false);

    /** The screen position of the centre of btnBtn(index), of btnReset (-1), or of a check box. */
    QPoint keyCentre(int index) const;
    QPoint onTopBoxCentre() const;
    QPoint directBoxCentre() const;
    /** The centre of the copy picture and of the clear picture (buffer mode). */
    QPoint copyCentre() const;
    QPoint clearCentre() const;
    /** The centre of the entry field and of the square of its check box (buffer mode). */
    QPoint fieldCentre() const;
    QPoint maskBoxCentre() const;

    /** The digit on every key, index 0 to 9, read from a grab of the screen; "?" for a key not recognised. */
    std::array<QString, 10> readDigits() const;
    /** The same, read from `client`: a grab of the keypad's client area. */
    std::array<QString, 10> readDigits(const QImage& client) const;
    /** Reads the screen until every key shows a different digit (the keypad is drawn), for up to `timeoutMs`. */
    std::array<QString, 10> waitForDigits(int timeoutMs = StateMs) const;

    /** The strip's colour while it tells a notice, under the palette that the program has too. */
    static QColor noticeColour();

    /** How many pixels of the title strip have `colour` now, from a grab of the screen. */
    int stripPixelsOf(const QColor& colour) const;
    /** The same in `client`, a grab of the keypad's client area. */
    int stripPixelsOf(const QColor& colour, const QImage& client) const;

    /**
     * Which of `texts` the title strip in `client` (a grab of the keypad's client area) shows, by
     * its outline against the strip's colour; -1 when none matches clearly better than the others.
     * `marked`: the strip leaves room for the mark at its right end.
     */
    int stripShows(const QImage& client, const QStringList& texts, bool marked) const;

private:
    std::array<QString, 10> readDigitsAt(const QImage& screen, const std::array<QImage, 10>& references,
                                         int shift) const;
    QRect keyRect(int index) const; // in client coordinates
    QPoint entryPanelPoint(const QRect& control) const; // `control` in the entry panel
    QRect stripRect() const; // in client coordinates

    QRect m_client;
    int m_menuHeight;
    bool m_direct;
};

} // namespace testsupport
