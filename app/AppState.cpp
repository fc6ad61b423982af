/*
 * Builds the one AppState on first use, thread-safely, for all callers.
 */
#include "AppState.h"

AppState& AppState::Get()
{
    static AppState state;
    return state;
}
