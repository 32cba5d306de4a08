// A header of the lowest library, reached by plain name.
#pragma once
