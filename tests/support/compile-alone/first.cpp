// Fixture of the alone-compile check's test: compiles alone.
#include "Provider.h"

Name First() { return Name{"first"}; }
