// Lets the compiler check the arguments of the module's printf-style functions against their
// format, so that a wrong width or a missing argument is a build error rather than a bad trace.
#pragma once

#if defined(__GNUC__)
#define ZYRA_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ZYRA_PRINTF_FORMAT(fmt, args)
#endif
