/* The client headers compile as strict C on their own. */
#include "vim.h"
#include "vimstatus.h"
#if defined(__has_include)
#if __has_include("smi.h")
#include "smi.h"
#endif
#endif

const char* clientHeadersCompile(void);

const char* clientHeadersCompile(void) { return vimStatusText(VIM_SUCCESS); }
