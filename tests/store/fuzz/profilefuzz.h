#pragma once

#include <QByteArrayView>
#include <QString>

/**
 * One run over the profile layer: the input is "section NUL key NUL value NUL file bytes" (with
 * fewer NULs the whole input is the file and a fixed key is written). Reads, rewrites and reads
 * back; returns what went wrong, empty when every invariant held.
 */
QString fuzzProfileOnce(QByteArrayView input);
