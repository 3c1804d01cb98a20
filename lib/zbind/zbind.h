/* The error state and the runtime start-up of the table call interface, for C and C++ callers
 * (c_tables.h includes it). */
#ifndef MIRN_ZBIND_H
#define MIRN_ZBIND_H

#ifdef __cplusplus
extern "C" {
#endif
/* The libraries are built with hidden visibility; these names are their interface. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- error state of the last call */
int c_iraferr(void); /* 0 after a successful call, else the error code */
const char* c_iraferrmsg(void); /* "" after a successful call, else the message (at most 255) */
/* Handlers called (without arguments) after each failing call; at most 32.  Push returns the new
 * number of handlers or -1 when 32 are pushed; pop returns the new number or -1 when none was. */
int c_pusherr(void (*handler)(void));
int c_poperr(void);

/* ---- start-up
 * Starts the runtime as a host task: exception handlers, environment (zzsetenv.def of the current
 * directory, else host$hlib/zzsetenv.def), standard streams, clean-up at exit.  Never reads the
 * standard input.  Call once, before the first table call. */
void c_irafinit(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
