// The middle library, which declares the lowest.
#pragma once

#include "Plain.h"
#include "low/Low.h"
