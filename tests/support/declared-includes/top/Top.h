// The top library's own header.
#pragma once
