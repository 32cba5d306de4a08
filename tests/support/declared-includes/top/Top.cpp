// Its own header, the declared one and a host header pass; the lowest
// library's two do not.
#include "Top.h"

#include <vector>

#include "Plain.h"
#include "low/Low.h"
#include "mid/Mid.h"
