#pragma once

#include "app/appquilclass.h"
#include "platform/singleinstance.h"

#include <QString>

#include <memory>

namespace mainmod {

/** What a start made, kept for as long as the program runs. */
struct Run
{
    explicit Run(platform::InstanceClaim& claim) : instance(claim) {}

    platform::SingleInstance instance;
    appQuilClass registry;
};

/** The start-up title for a draw r, 0 <= r < 1: a whole number from 666 to 1331. */
int titleNumber(float r);

/** titleNumber as plain decimal digits. */
QString titleText(float r);

/**
 * The start-up procedure. Returns the run when it opened the keypad window and the event loop must
 * run; nullptr when another instance runs and the program ends.
 */
std::unique_ptr<Run> start();

} // namespace mainmod
