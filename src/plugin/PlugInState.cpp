/*
 * Holds the one shared state, built on the first call to process().
 */
#include "PlugInState.h"

PlugInState &PlugInState::process()
{
    static PlugInState state;
    return state;
}
