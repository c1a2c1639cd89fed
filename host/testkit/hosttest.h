#pragma once
// The test hooks of every host library, in namespace hosttest.
#include "host/drdb/hooks.h"
