#pragma once

// Windows' headers give some of their functions macro names that pick the
// ANSI or the wide variant: FindText and ReplaceText (<commdlg.h>, which a
// full <windows.h> pulls in), and InternetOpen, InternetConnect,
// HttpOpenRequest, HttpSendRequest, HttpQueryInfo and InternetSetOption
// (<wininet.h>). Our functions of those names would quietly turn into
// FindTextA and the like. Those headers come in here, first, so that their
// include guards keep them from coming back after this, and the macros go.
#ifdef _WIN32
#include <windows.h>
#include <commdlg.h>
#include <wininet.h>
#undef FindText
#undef ReplaceText
#undef InternetOpen
#undef InternetConnect
#undef HttpOpenRequest
#undef HttpSendRequest
#undef HttpQueryInfo
#undef InternetSetOption
#endif
