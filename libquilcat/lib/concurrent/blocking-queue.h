// The blocking queue lives with the other synchronisation primitives.
#pragma once

#include "libquilcat/lib/lock/blocking-queue.h"
