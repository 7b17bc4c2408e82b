#pragma once

// Checks a printf-style function's format against the C library the program links: on Windows that
// is mingw-w64's C99 printf (%zu, %lld), which GCC calls gnu_printf there, its plain printf being
// the old system library's.
#if defined(__MINGW32__)
#define PLATFORM_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define PLATFORM_PRINTF_FORMAT(format_index, first_argument) \
  __attribute__((format(printf, format_index, first_argument)))
#endif
