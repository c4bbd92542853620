#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace storewriter {

/** The keypad's five keys of section QuilPad with one of two sets of values (0 or 1), every value
    different between the sets. */
inline QList<QPair<QString, QString>> BatchValues(int set)
{
    const bool first = set == 0;
    return {
        {QStringLiteral("AlwaysOnTop"), first ? QStringLiteral("-1") : QStringLiteral("0")},
        {QStringLiteral("SetOverActiveWnd"), first ? QStringLiteral("0") : QStringLiteral("-1")},
        {QStringLiteral("timExec"), first ? QStringLiteral("1") : QString(180, u'é')},
        {QStringLiteral("timScanWnd"), first ? QStringLiteral("1000") : QStringLiteral("2000")},
        {QStringLiteral("timKbStrk"), first ? QStringLiteral("3000") : QStringLiteral("4000")},
    };
}

} // namespace storewriter
