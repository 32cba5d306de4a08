// Precondition checks of the containers: a failed check is logged as
// "Assertion Failed: file <unit>, line <n>" and the caller goes on, so every
// use is written as "if (!AFX_CHECK(...)) <refuse safely>".
#pragma once

#include "RTXDebug.h"

#define AFX_CHECK(cond) ((cond) ? true : (AfxAssertFailedLine(__FILE_NAME__, __LINE__), false))
