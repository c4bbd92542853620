#pragma once

#include <QString>

namespace store {

/** The application folder: the folder of the running executable, where config.ini, locale/ and docs/ lie. */
QString appFolder();

/** Puts the application folder elsewhere (tests); an empty path restores the executable's folder. */
void setAppFolder(const QString& folder);

/**
 * The file that a path relative to the application folder names: plain concatenation, as the
 * callers write it ("\config.ini", "\locale\en"), with every backslash read as a folder separator.
 */
QString resolvePath(const QString& relativePath);

} // namespace store
