#include "store/userhome.h"

#include <QDir>

namespace store {

QString userHome()
{
    return QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE"));
}

} // namespace store
