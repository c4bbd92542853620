#pragma once

#include <QString>

namespace store {

/** The user's home folder: HOME, else the account's entry in the user database; empty when neither names one. */
QString userHome();

} // namespace store
