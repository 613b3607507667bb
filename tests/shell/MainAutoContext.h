#pragma once

#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "guide/flow/AutoContext.h"
#include "shell/MainComponent.h"

namespace shelltest
{
    // The guided mode's context of a main component now, as its AUTO mode and assistant make it:
    // its model, the process's reference levels and microphone correction, and its running device.
    inline AutoFlow::Context contextOf (MainComponent& mc)
    {
        return AutoFlow::contextOf (mc.getSessionModel(), ReferenceLevels::instance(), MicCalibration::instance(), mc.runningDevice());
    }
}
