#pragma once

#include "base/operator_state.h"
#include "base/run_control.h"
#include "support/scripted_prompts.h"
#include "support/sim_link.h"

// The in-process printer for the windows and their handlers: with the state they are handed
// (answered prompts, the one-action control, the operator and passwords).
struct SimWindowLink : SimLink {
    ScriptedPrompts prompts;
    RunControl run;
    OperatorState operators;

    using SimLink::SimLink;
};
