// A header of the lowest library.
#pragma once
