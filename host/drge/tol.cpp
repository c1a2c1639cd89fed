/*
 * Gives the shared default tolerance its single definition.
 */
#include "host/drge/tol.h"

// Both limits are 1e-10 before any dynamic initialiser runs.
DrGeTol DrGeContext::gTol;
